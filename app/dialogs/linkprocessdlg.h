// The progress window of long device operations (link, preset load, scene
// loads and saves, factory reset). The operation runs on the message
// worker's thread; this window learns of its start and of its failure from
// the worker's signals, and of its completion by polling the library's
// progress every 500 ms. It reports the outcome through the result signal
// of its kind: 100 on success, -10 for a link whose progress stalls,
// otherwise the worker's status code.
#ifndef TALVORINE_LINKPROCESSDLG_H
#define TALVORINE_LINKPROCESSDLG_H

#include <QDialog>

class QTimer;

namespace Ui {
class LinkProcessDlgClass;
}

class LinkProcessDlg : public QDialog
{
    Q_OBJECT

public:
    // Kinds of operation.
    enum Kind {
        LoadPreset = 0,
        LoadClientScene = 1,
        SaveClientScene = 2,
        LoadWholeScene = 3,
        SaveWholeScene = 4,
        Link = 5,
        FactoryReset = 6,
    };

    // Percent of a finished operation, and the result of a successful one.
    static constexpr int kComplete = 100;
    static constexpr int kPollIntervalMs = 500;
    // Link polls in a row that may read the same percent before the link
    // counts as stalled.
    static constexpr int kStallPolls = 10;

    explicit LinkProcessDlg(QWidget* parent = nullptr);
    ~LinkProcessDlg() override;

    // Chooses the kind: its label text, its poll slot. Polling begins when
    // the worker announces the start (sl_query_start), for every kind. A kind
    // outside 0..6 is only stored; such a dialog emits nothing.
    void startProcess(int kind);
    void setProgress(int percent);
    // Time between two polls, kPollIntervalMs unless set.
    void setPollInterval(int ms);

    // The link stall rule's state. It belongs to the class, not to one
    // dialog: it carries over from one link dialog to the next.
    static int lastLinkPercent;  // last percent at which the link moved
    static int linkStallPolls;   // link polls since then that saw it again

public slots:
    void sl_error(int error);
    void sl_query_start();

signals:
    void si_xdsp_dev_link_ret(int ret);
    void si_load_preset_ret(int ret);
    void si_save_clineScene_ret(int ret);
    void si_load_clinetScene_ret(int ret);
    void si_load_wholeScene_ret(int ret);
    void si_save_WholeScene_ret(int ret);
    void si_factory_reset_ret(int ret);

protected:
    // Every key is swallowed: Escape does not close the window.
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void sl_update_link_process();
    void sl_load_preset_process();
    void sl_load_clientScene_process();
    void sl_save_clientScene_process();
    void sl_load_wholeScene_process();
    void sl_save_wholeScene_process();
    void sl_factory_reset_process();

private:
    void pollUntilDone();       // preset load, scene saves, factory reset
    void pollSceneLoad();       // done only in the device-read stage
    void finish(int ret);       // stops polling and emits the kind's result
    void emitResult(int ret);

    Ui::LinkProcessDlgClass* ui;
    QTimer* timer;
    int kind = -1;
};

#endif // TALVORINE_LINKPROCESSDLG_H
