// The program's main window: a frameless window with its own title bar,
// the owner of the device link.
//
// Constructing the window opens the device library for the chosen model,
// starts the HID reading thread and the worker thread, and listens for the
// processor being plugged in or pulled out. Linking runs on the worker while
// the progress dialog polls the library; a failed link is tried again up to
// three attempts, 9 s apart. The link button shows the link state:
//   0 not linked  "未连接"   enabled
//   1 connecting  "正在连接" disabled  (HID open, link running or between attempts)
//   2 connected   "已连接"   enabled
// AppData::deviceLinked is true in states 1 and 2.
#ifndef TALVORINE_QUELMOAUDIO_H
#define TALVORINE_QUELMOAUDIO_H

#include "writequeue.h"
#include "xdsp_product_v2.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

Q_DECLARE_METATYPE(tSwcFuncResult)

// Traces of the window's link handling ("talvorine.window").
Q_DECLARE_LOGGING_CATEGORY(lcWindow)

class ChannelFrame;
class ChannelLab;
class JMScreenDlg;
class QAction;
class QMenu;
class EqCtrlWidget;
class DeviceNotifier;
class FailureBoxes;
class HidReadThread;
class LinkProcessDlg;
class MsgWorker;
class NoDevInfoDlg;
class QThread;
class QTimer;

namespace Ui {
class QuelmoAudioClass;
}

class QuelmoAudio : public QWidget
{
    Q_OBJECT

public:
    // The one window, constructed on the first call. The caller that ends
    // the program deletes it.
    static QuelmoAudio* getInstance();
    ~QuelmoAudio() override;

    // Link timings. setTimings applies to windows constructed afterwards.
    struct Timings {
        int retryMs = 9000;  // from a failed link to the next attempt
        int closeMs = 200;   // from the goodbye to closing the HID device
        int pollMs = 500;    // progress poll of the link dialog
        // From the link or close button to the goodbye at the latest, while
        // the writes of the last gestures are still on their way: a
        // processor that has not answered them by then is not waited for.
        int pendingWritesMs = 300;
        // A write that got no answer is told as a failure only if the link
        // is still up this long after (a silent processor is declared lost
        // within about a second of a request's time-out): else it is one of
        // the edits the lost link did not carry.
        int verdictMs = 1500;
    };
    static Timings timings();
    static void setTimings(const Timings& t);

    // Where device notices come from: by default the system's notifier
    // (DeviceNotifier::create). Applies to windows constructed afterwards.
    using NotifierFactory = std::function<DeviceNotifier*(QObject* parent)>;
    static void setNotifierFactory(NotifierFactory factory);

    static constexpr int kMaxLinkAttempts = 3;

    // The library's tDevReportCallback. Runs on the thread that fed the
    // received bytes (the reading thread): it never touches widgets, it only
    // emits queued signals on the window.
    static void onDeviceReport(int type, void* data);

    // Shows text in the window's modal error box: a failed file or device
    // operation, told until the user closes the box.
    void showErrorDialog(const QString& text);
    // The window's rule for what needs the processor: without a link the
    // user is told "未连接到设备！" and the caller stops (true). The edits
    // that go out on the write queue are refused by it while no link is up,
    // and told the same way (reportRefusedEdit).
    bool refuseWithoutLink();
    static QString notLinkedText();

    // Tells the user that the processor refused an edit; status is the
    // setter's result (0 does nothing). One box per gesture (FailureBoxes);
    // the caller shows the library's value again itself.
    void reportRefusedEdit(int status);
    bool refusalBoxPending() const;

    // Shows the library's values for the chosen model before any link.
    void initialRefresh();
    // The maximised layout for a screen whose available area is
    // availableWidth wide: the output frames share the width their row has
    // and the title-bar spacer takes no more than its row leaves.
    void applyMaximizedLayout(int availableWidth);

    // The link's state, in the values si_linkStateChanged carries.
    enum class LinkState { NotLinked = 0, Reading = 1, Linked = 2 };
    // For the tests, which watch the window from outside: the link, its
    // windows, the option menu and the lock.
    int currentLinkState() const { return static_cast<int>(linkState); }
    int currentLinkAttempts() const { return linkAttempts; }
    bool libraryIsOpen() const { return libraryOpen; }
    LinkProcessDlg* linkProgressDialog() const;
    // The error box last shown, while it is there.
    NoDevInfoDlg* errorBox() const;
    QMenu* optionMenuForTest() const { return optionMenu; }
    JMScreenDlg* lockOverlayWidget() const { return lockOverlay; }
    bool lockOverlayShown() const { return overlayShown; }
    int lockState() const { return deviceLocked; }

    // Output strip (quelmoaudio_strip.cpp). Lookups scan the form's layouts.
    ChannelFrame* channelFrame(int channel) const;
    ChannelLab* channelLab(int channel) const;
    ChannelFrame* partnerFrame(int channel) const;
    int partnerChannel(int channel) const;
    void showChannel(int channel);
    void refreshGainStrip(int channel);
    // Snaps a phase angle to the processor's 5.625 degree steps.
    static float snapPhase(double degrees);
    // For the tests: the window's threads, its link retry timer and the
    // writes of gestures, sent by the worker thread.
    HidReadThread* readingThread() const { return readThread; }
    QThread* workingThread() const { return workerThread; }
    QTimer* linkRetryTimer() const { return retryTimer; }
    WriteQueue* writeQueue() const { return writes; }

signals:
    void si_factory_reset();
    void si_dev_write(QByteArray ba);
    void si_load_local_preset(QString name);
    void si_save_local_preset();
    void si_load_wholescene_preset(QString name);
    void si_save_wholescene_preset();
    void si_xdsp_dev_link(int link);
    void si_sourceReport();
    void si_mainvolReport();
    // The learning result travels by value: the library's record may be
    // overwritten by the next report before the receiver reads it.
    void si_SteeringWheelControl(tSwcFuncResult result);
    void si_DelayReadData();
    // The keep-alive declared the link lost (raised on its thread, received
    // queued on the GUI thread).
    void si_disconnectReport();
    // The link state (0, 1, 2) changed.
    void si_linkStateChanged(int state);
    // The processor refused a delay or mixer write (a delay, a delay group,
    // a mixer cell): the window that made it shows the processor's values
    // again; the window has told the user.
    void si_writeRefused(int kind, int output, int index);

public slots:
    void sl_open_hid();
    void sl_hid_linkRes(bool res);
    void sl_xdsp_dev_link_ret(int ret);
    void sl_close_hid();
    // A HID device came or went (device notifier, or the reading thread
    // after the open device failed).
    void sl_device_notice(bool arrived, quint16 vendorId, quint16 productId);
    void onHidLinkResult(int ret);

    // Output strip: choosing the current output and its speaker role.
    void sl_channelFrame_pressed(int channel_id);
    void sl_exclusive_channel_type_change(int indexType, int speakerType, int selected);
    void sl_channelLab_pressed(int channel_id, bool isPressed);
    void sl_channelHornLab_pressed(int idx, int type);
    void sl_out_reset(int _choose);

    // Equaliser and crossover controls (quelmoaudio_eq.cpp).
    void sl_set_eq_type(int type);
    void sl_bqf_recovery(bool recoveryed);
    void sl_bqf_selected(int bqfId);
    void sl_bqf_valueChange(int eq_enable, int bqfID, int enable, int type, float freq, float gain, float Q);
    void sl_bqf_timer_valueChange(int eq_enable, int bqfID, int enable, int type, float freq, float gain,
                                  float Q);
    void sl_timer_update_eqPlot(int channel_id, int bqfID, int enable, int type, float freq, float Q,
                                float gain);
    void sl_EqCtrlWidget_gainDoublespin_Enter();
    void sl_xover_valueChange(int enable, int type, int function, float freq, int slope);
    void sl_xover_timer_valueChange(int enable, int type, int function, float freq, int slope);

    // Option menu commands (quelmoaudio_menus.cpp).
    void sl_dynamicBass();
    void sl_noisegate_show();
    void sl_Steering_Wheel_Control();
    void sl_reset_show();
    void sl_inputVol_show();
    void sl_boot_default_rs_show();
    void sl_master_attenution_show();
    void sl_on_off_show();
    void sl_powersave_show();
    void sl_upgrade();
    void sl_about_show();
    void sl_update_path(QString pathName);
    // Lock overlay (quelmoaudio_lock.cpp).
    void sl_JMValue_show();
    // Scene and preset commands (quelmoaudio_scenes.cpp).
    void sl_load_dev_preset_scene();
    void sl_saveas_dev_preset_scene();
    void sl_load_local_preset_scene();
    void sl_saveas_local_preset_scene();
    void sl_load_total_preset_scene();
    void sl_saveas_total_preset_scene();

private slots:
    void on_linkBtn_clicked();
    void on_closeBtn_clicked();
    void on_minBtn_clicked();
    void on_maxBtn_clicked();
    void on_channelGainDSB_valueChanged(double gain);
    void on_channelVolumeHSlider_valueChanged(int value);
    void on_channelMuteBtn_toggled(bool checked);
    void on_phaseBtn_toggled(bool checked);
    void on_jointTestBtn_toggled(bool checked);
    void on_outResetBtn_clicked();
    void on_DelayBtn_clicked();
    void on_matrixBtn_clicked();
    void on_audioSourceCom_currentTextChanged(const QString& strtype);
    void on_matrixSourceCom_currentTextChanged(const QString& strtype);
    void on_totalVolumeDSB_valueChanged(double gain);
    void on_totalVlumeHSlider_valueChanged(int value);
    void on_totalMuteBtn_toggled(bool checked);
    void on_balanceBtn1_toggled(bool checked);
    void on_balanceBtn2_toggled(bool checked);
    void on_balanceResetBtn_clicked();
    void on_hFreqSpin_valueChanged(int value);
    void on_hTypeCom_currentIndexChanged(int index);
    void on_hOctCom_currentIndexChanged(int index);
    void on_lFreqSpin_valueChanged(int value);
    void on_lTypeCom_currentIndexChanged(int index);
    void on_lOctCom_currentIndexChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The layout follows every change of the window state, the program's
    // own and the window manager's.
    void changeEvent(QEvent* event) override;

private:
    explicit QuelmoAudio(QWidget* parent = nullptr);

    // The only writer of linkState, AppData::deviceLinked, the link button
    // and si_linkStateChanged. changeDue keeps the button disabled while
    // the state stays: a goodbye or an open is on its way.
    void setLinkState(LinkState state, bool changeDue = false);
    void toggleMaximized();
    // The keep-alive lost the processor: long operations report their
    // failure, then the link is dropped as for a removal and an open attempt
    // follows after the retry delay.
    void onLinkLost();
    void dropLostLink();
    // The worker's link call has returned with result: an attempt the
    // progress window's stall rule ended ends with it (a link it completed
    // is kept), and an open put off for it runs now.
    void onLinkCallDone(int result);
    // Drops the link for good: timers stopped, dialogs hidden, the writes on
    // their way given Timings::pendingWritesMs, goodbye sent and the HID
    // device closed. Used when the window closes. Returns the message that
    // names what the link did not carry (empty when nothing): the caller
    // tells it, in a box or on standard error.
    QString shutdownLink();

    // Window content; filled as the controls are built.
    void applyChannelLayout();
    void applyMaximizedLayout();
    void applyNormalLayout();
    void buildMenus();
    // Runs a settings dialog of the Option menu (app/quelmoaudio_menus.cpp).
    template <class Dialog>
    void execSettingsDialog(Dialog* dialog);
    void refreshPhase();
    void highlightCurrentChannel();
    void setCurrentOutput(int output);
    void fillAudioSources();
    void refreshSources(bool refill);
    void refreshMasterVolume();
    void refreshJoint();
    void refreshSpeakerRoles();
    void refreshOptionMenus();
    void showCarbackVolume();
    void showVoiceEnhanceLevel();
    void showLockOverlay();
    void hideLockOverlay();
    // Output strip helpers (quelmoaudio_strip.cpp).
    void onPhaseValueChanged(double value);
    bool phaseEligible(int band) const;
    void showPhaseForBand(int channel, int band);
    // Posts the current output's gain, phase invert and mute as the strip
    // shows them; with gainToPartner the joint partner takes the gain too.
    void writeOutputState(bool gainToPartner);
    void setPartnerSelected(int channel, bool selected);
    void setRoleButtonsEnabled(bool enabled);
    void rebuildCurrentPlot();
    // While the tuning data are locked: tells so with the status text of
    // encrypted data and returns true.
    bool refusedWhileLocked();
    // Sources and master volume (quelmoaudio_sources.cpp).
    void fillMixSources(int mainSource);
    void writeMasterVolume(float gain, bool mute);
    void showHeldMixSource();
    int heldSource(bool mix) const;
    // The refusal text when source cannot be chosen now, else empty.
    QString sourceRefusal(int source) const;
    const unsigned* sourceTable = nullptr;
    QList<int> audioSources;
    QList<int> mixSources;
    // Equaliser and crossover controls (quelmoaudio_eq.cpp).
    void connectEqControls();
    EqCtrlWidget* bandEditor(int band) const;
    void showEqActive(bool active);
    void writeCrossover(bool highPass, int enable, int characteristic, int freq, int slope);
    int heldCharacteristic(bool highPass) const;
    int heldJoint() const;
    // The roles of every output once the writes on their way are through.
    void heldSpeakerLists(QList<int>& positions, QList<int>& bands) const;
    // A write the processor took whose effect only it knows (a reset, a
    // role's crossovers, the graphic mode's band places): its views are
    // shown again.
    void showAcceptedWrite(const WriteTarget& target);
    void showRefusedOutputWrite(const WriteTarget& target, int output);
    bool lastOutputResetClear = false;
    void showEqOf(int output);
    // Whether the user lets the switch to graphic mode replace the current
    // output's parametric bands.
    bool askToReplaceParametricBands();
    void crossoverFrequencyChanged(bool highPass, int value);
    void crossoverSlopeChanged(bool highPass, int index);
    void crossoverTypeChanged(bool highPass, int type);
    void showCrossover(int enable, int kind, int characteristic, float freq, int slope);
    bool eqActive = false;
    int prevHighPassType = 0;
    int prevLowPassType = 0;
    int lastHighPassSlope = 3;
    int lastLowPassSlope = 3;
    // Menus of the title bar (quelmoaudio_menus.cpp).
    void runFactoryResetProgress();
    void onFactoryResetResult(int ret);
    QMenu* sceneMenu = nullptr;
    QMenu* optionMenu = nullptr;
    QMenu* carbackMenu = nullptr;
    QMenu* voiceMenu = nullptr;
    QList<QAction*> carbackActions;
    QList<QAction*> voiceActions;
    QAction* lockAction = nullptr;
    // Lock overlay (quelmoaudio_lock.cpp).
    void toggleLock();
    void clearLockedData();
    void placeLockOverlay();
    JMScreenDlg* lockOverlay = nullptr;
    bool overlayShown = false;
    int overlayTop = 64;
    // Scene files (quelmoaudio_scenes.cpp): kind is the progress kind; the
    // result is the progress window's (100 when done).
    int runSceneProgress(int kind, const QString& fileName);
    // The two file commands of each direction; lastPath is the command's
    // remembered start path.
    void loadSceneFile(int kind, const QString& title, const QString& filter, QString& lastPath);
    void saveSceneFile(int kind, const QString& title, const QString& filter, const QString& suffix,
                       QString& lastPath);

    Ui::QuelmoAudioClass* ui;

    int linkAttempts = 0;
    // The worker's link call runs (from the request to si_link_done): a
    // stalled attempt waits for it, and no attempt starts beside it.
    bool linkCallRunning = false;
    bool stalledAttemptWaits = false;
    bool openWhenLinkCallEnds = false;
    int deviceLocked = 0;
    bool windowNormal = true;
    // The maximised layout is in force; the size of the normal window.
    bool maximisedLayout = false;
    QSize normalSize;
    bool fillsAvailableArea() const;
    QPoint pressPos;
    bool dragging = false;
    HidReadThread* readThread = nullptr;
    LinkState linkState = LinkState::NotLinked;
    float phaseValue = 0.0f;
    QPointer<LinkProcessDlg> linkProgressDlg;
    MsgWorker* worker = nullptr;
    // The worker's write queue (quelmoaudio_writes.cpp): a refused write
    // shows the processor's value of its target again, and the writes still
    // waiting go out before the goodbye.
    WriteQueue* writes = nullptr;
    void onWriteDone(const WriteTarget& target, int status);
    // A failed write that may have failed because the link is going: held
    // (true) until the link's fate is known.
    bool awaitLinkVerdict(const WriteTarget& target, int status);
    // reportRefusedEdit for a settings dialog's write; a time-out waits for
    // the link's fate like the queue's writes do, and a loss that follows
    // tells the dialog's end instead.
    void reportSettingsRefusal(int status);
    void giveLinkVerdict();
    // The link is lost: the writes that did not reach the processor are
    // taken back, to be told once the link is down.
    void takeBackUnsentWrites();
    // The one box of a lost link: what was not sent, which windows closed.
    void tellLinkLoss();
    // Ends a link the user closes (link or close button): the writes still
    // on their way get Timings::pendingWritesMs, then then() sends the
    // goodbye; what was not answered by then is told as not sent.
    void finishWritesThen(std::function<void()> then);
    void finishWrites();
    // Every view of every output, the sources, the master volume and the
    // joint as the processor will hold them: the library's copy with the
    // writes still on their way.
    void showHeldState();
    // The writes the link has not carried: the failures held for its
    // verdict and whatever the queue takes back.
    QVector<DeviceWrite> takeUncarriedWrites();
    // What a closing window did not send: on standard error as a warning,
    // or in a box of its own that outlives the window.
    void logUnsentWrites(const QString& text);
    void showUnsentWritesBox(const QString& text);
    // The writes and windows a lost or closed link leaves to be told of
    // (quelmoaudio.cpp).
    struct LinkEnd;
    std::unique_ptr<LinkEnd> linkEnd;
    void endBandEditorGesture(int band);
    QVector<DeviceWrite> sendPendingWrites();
    QThread* workerThread = nullptr;
    QTimer* retryTimer = nullptr;
    QTimer* closeTimer = nullptr;
    // The error box held, the link box or operation box, and the refusals.
    FailureBoxes* boxes = nullptr;
    DeviceNotifier* notifier = nullptr;
    bool libraryOpen = false;
    // What the end of the link under way leads to: an open attempt once the
    // HID device has been closed (a lost link), the window closing (the
    // close button), or nothing more (the window is shut down). A shutdown
    // overrides a close, and a close overrides a relink.
    enum class LinkEndReason { None, Relink, CloseWindow, Shutdown };
    LinkEndReason linkEndReason = LinkEndReason::None;
    bool shuttingDown() const { return linkEndReason == LinkEndReason::Shutdown; }
    bool closing() const { return linkEndReason == LinkEndReason::CloseWindow; }
    bool relinkAfterClose() const { return linkEndReason == LinkEndReason::Relink; }
    void cancelRelink();
    Timings linkTimings;

    // The window that device reports go to; cleared under reportMutex before
    // the window goes away, so a report never emits on a dying window.
    static std::atomic<QuelmoAudio*> reportTarget;
    static QMutex reportMutex;
};

#endif // TALVORINE_QUELMOAUDIO_H
