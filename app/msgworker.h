// The message worker: runs the device operations that take long or must not
// block the window (linking, preset and scene loads and saves, the factory
// reset) on the worker thread, and writes frames queued to it from other
// threads. The writes of gestures share the thread (WriteQueue).
//
// Progress contract with the progress dialog: si_process_start just before
// each long library call, si_process_error with the status when the
// operation failed. Success is never signalled; the dialog reads it from the
// library's progress. Both signals are emitted on the application's (GUI)
// thread, after the turn of its event loop that queued the request, so a
// dialog connected right after the request still receives them.
#ifndef TALVORINE_MSGWORKER_H
#define TALVORINE_MSGWORKER_H

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

// Traces of the worker ("talvorine.worker").
Q_DECLARE_LOGGING_CATEGORY(lcWorker)

class MsgWorker : public QObject
{
    Q_OBJECT

public:
    explicit MsgWorker(QObject* parent = nullptr);
    ~MsgWorker() override;

    // Largest scene file the format can carry: the 104-byte header, packet 0
    // (6-byte head and the 16-bit count) and 65535 packets of a 6-byte head
    // and at most 514 data bytes.
    static constexpr qint64 kMaxSceneFileSize = 104 + 8 + 65535LL * 520;

signals:
    void si_process_error(int errorid);
    void si_process_start();
    // sl_xdsp_dev_link's library call returned with result (emitted on the
    // worker thread, before a failure's si_process_error reaches the GUI
    // thread).
    void si_link_done(int result);

public slots:
    // Writes one frame through the HID link's writer; dropped when no device
    // is open.
    void sl_Hid_write(QByteArray array);

    void sl_xdsp_dev_link(int link);
    void sl_load_preset(int index);
    void sl_load_clientScene(QString fileName);
    void sl_save_clientScene();
    void sl_load_wholeScene(QString fileName);
    void sl_save_wholeScene();
    void sl_factory_reset();

private:
    // si_process_start / si_process_error, delivered through the GUI
    // thread's event loop.
    void reportStart();
    void reportError(int code);
    // Reads a scene file into memory and loads it into the processor. Only
    // a regular file is opened. A path that is anything else, a file that
    // cannot be read, is empty or larger than the format allows is reported
    // as si_process_error(XDSP_ERR_DATA); a file that is no scene for this
    // load as the library's status for it. Each keeps its SceneFileFailure,
    // and none of them sends anything to the processor.
    void loadScene(const QString& fileName, bool whole);
    // Reads the scene from the processor into saveSceneFileName. A target
    // that exists but is no regular file, or whose folder is missing, is
    // refused with XDSP_ERR_FAILED and its SceneFileFailure before the
    // processor is asked for anything.
    void saveScene(bool whole);
};

// A scene file that could not be loaded or saved: its path and what stood in
// the way. It is kept with the status that the operation reported
// (si_process_error), so that the window tells the user about the file, not
// about the processor.
struct SceneFileFailure {
    enum Cause {
        SystemError,  // the system refused; reason is its text
        Folder,       // the path is a folder
        NotRegular,   // a named pipe, a device or a socket
        Empty,
        TooLarge,     // larger than kMaxSceneFileSize
        NotScene,     // no scene file of this program
        OtherKind,    // a scene of the other kind than the load's
        OtherModel,   // a scene of the model named in model
        Damaged,      // the body does not match the header's digest
        BadPackets,   // the digest fits, the packets of the body do not
    };
    int status = 0;
    bool writing = false;  // a save; else a load
    bool whole = false;    // a whole-device scene command; else current settings
    Cause cause = SystemError;
    QString path;
    QString reason;
    QString model;
};

// Takes the file failure kept with status, if there is one (it is dropped
// either way, so it never explains a later failure). Called on the GUI
// thread by the result handler of a scene load or save.
bool takeSceneFileFailure(int status, SceneFileFailure* failure);

// The library's scene write callback: writes the finished file image to
// saveSceneFileName. The file is replaced only by a complete image (written
// to a temporary file and renamed over the target), so a failed save never
// leaves a damaged or emptied file. Returns length when the file has been
// committed, -1 otherwise (no target name, the target is no longer a
// regular file or missing, the file cannot be created, written or
// committed; the path and the reason are then kept as the SceneFileFailure
// of the save, with status XDSP_ERR_FAILED).
int onSceneWrite(const char* data, int length);

#endif // TALVORINE_MSGWORKER_H
