// Application-wide state, shared texts and tables.
//
// AppData is never instantiated: it is the translation context "AppData" for
// the texts below and a holder of static functions and data. Every text is
// translated when it is asked for, so the translator installed at start-up
// (after static initialisation) applies to all of them.
#ifndef TALVORINE_APPDATA_H
#define TALVORINE_APPDATA_H

#include <QColor>
#include <QList>
#include <QLocale>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>

class AppData;

// One value of the process-wide state. Every thread may read it (it reads as
// its value, or through load()); only AppData's setters change it.
template <typename T>
class AppValue
{
public:
    constexpr explicit AppValue(T start)
        : value(start)
    {
    }
    AppValue(const AppValue&) = delete;
    AppValue& operator=(const AppValue&) = delete;

    T load() const { return value.load(); }
    operator T() const { return value.load(); }

private:
    friend class AppData;
    void store(T v) { value.store(v); }

    std::atomic<T> value;
};

class AppData : public QObject
{
    Q_OBJECT

public:
    AppData() = delete;

    // Process-wide state. The integers and the link flag are read from the
    // worker, reading and upgrade threads as well as the GUI thread, so they
    // are atomics; the integers change only through the setters below.
    // deviceLinked has one writer in the program, the main window's link
    // state setter (tests that drive a dialog without the window set it
    // for the link they open).
    static AppValue<int> currentChannel;      // output being edited
    static AppValue<int> modelType;           // index into modelName()
    static AppValue<int> audioSource;         // source shown in the main-source combo
    static AppValue<int> matrixSource;        // source shown in the mix-source combo
    static std::atomic<bool> deviceLinked;    // HID open until the link is dropped
    static const QString hidVendorId;         // "0x1234"
    static const QString hidProductId;        // "0x1000"

    // Texts and tables.
    static QString errorText(int code);
    static QString sourceName(int index);
    static int sourceIndex(const QString& name);
    static QString audioSourceName();
    static QString matrixSourceName();
    static QString speakerName(int position, int band);
    static QColor channelColor(int output);

    // Language of the user interface: 1 Simplified Chinese (zh_CN, zh_SG),
    // 2 Traditional Chinese (zh_TW, zh_HK), 0 other Chinese locales,
    // 4 Russian, 3 any other language.
    static int uiLanguage();
    static int uiLanguage(const QLocale& locale);

    // Model and output helpers.
    // The mirrored position of the library's left/right pairs 1-2, 3-4, 7-8,
    // 9-10 and 11-12, or -1.
    static int partnerPosition(int position);
    // The output that plays the mirrored position of output's speaker role
    // with the same band (the lowest such output), or -1. The one partner
    // rule of the program: writes, highlights and the joint all ask it. Reads
    // the library's model only, so any thread may ask.
    static int partnerOutput(int output);
    // Whether the output at position leads under joint (XDSP_JOINT): its
    // settings are copied over its partner's when the joint is switched on.
    // From left to right the left output (odd position) leads, from right to
    // left the right one; with the joint off none does.
    static bool leadsJoint(int position, int joint);
    static int outputCount();
    // Outputs the window lays out for a model index (0 for an unknown one).
    static int outputsForModel(int model);
    // Models 2 and those past the known list run at 48 kHz: their equaliser
    // ends at 20 kHz, and their tweeter and midrange outputs take a phase.
    static bool isWideModel(int model);
    static bool isWideModel();
    static QString modelName(int index);
    static QString currentModelName();
    static int maxFrequency();
    // Equaliser bands of every output.
    static constexpr int kEqBandCount = 31;
    static int eqBandCount();
    // Speaker role (position, band) of every output, in output order; 0, 0
    // where the library cannot say.
    static void readSpeakerLists(QList<int>& positions, QList<int>& bands);
    // No enabled band of the current output changes the sound.
    static bool isEqFlat();

    static void setCurrentChannel(int channel);
    static void setModelType(int type);
    static void setAudioSource(int source);
    static void setMatrixSource(int source);
};

// Hand-off state between the GUI thread, the worker thread and the HID
// reading thread.
struct hid_device_;
extern struct hid_device_* hidDevice;   // open HID device; cleared by the reading thread
extern QMutex hidMutex;                  // guards hidDevice, HID reads and writes

// Target file of the scene being saved, read by the worker's scene callback.
// setSaveSceneFileName is its one writer: the window's scene save calls it on
// the GUI thread with the name its file dialog gave (empty when cancelled)
// before the save request is queued to the worker.
extern const QString& saveSceneFileName;
void setSaveSceneFileName(const QString& fileName);


// Delay group per output (0 none, 1..5), sized by the main window.
extern QVector<int> delayGroups;

#endif // TALVORINE_APPDATA_H
