// Learning the keys of the car's steering-wheel remote for seven functions,
// the remote's interface mode (SWC or SWI), clearing and saving the learned
// keys. Learning is asynchronous: a key click starts it, the processor's
// learning report (relayed by the main window, by value) ends it. While a
// key is being learned the dialog refuses other input, also for the objects
// it filters (the opener installs it on the main window). Learning also ends,
// as a failure, when the link is lost or no report came within
// kLearnTimeoutSeconds.
#ifndef TALVORINE_STEERINGWHEELCONTROLDLG_H
#define TALVORINE_STEERINGWHEELCONTROLDLG_H

#include "quelmoaudio.h"  // tSwcFuncResult as a meta type
#include "xdsp_product_v2.h"

#include "busydialog.h"
#include <QIcon>
#include <QList>
#include <QPoint>
#include <QVector>

class QLabel;
class QPushButton;
class QTimer;

namespace Ui {
class SteeringWheelControlDlgClass;
}

class SteeringWheelControlDlg : public BusyDialog
{
    Q_OBJECT

public:
    static constexpr int kKeyCount = 7;
    static constexpr int kLearnValue = 15;
    static constexpr int kLearnTimeoutSeconds = 60;

    explicit SteeringWheelControlDlg(QWidget* parent = nullptr);
    ~SteeringWheelControlDlg() override;

    // Device function id of a key (0..6), and the key of a function id (-1
    // for the functions without a key).
    static int functionOfKey(int key);
    static int keyOfFunction(int function);

    bool isLearning() const { return learning; }

signals:
    // Saving, clearing or the mode switch failed with status (refused, not
    // answered, no link): the dialog stays open and shows what the library
    // holds.
    void si_refused(int status);

public slots:
    void update_SteeringWheelControl(tSwcFuncResult result);

protected:
    bool inputBlocked() const override { return learning; }
    // A translucent top-level window does not paint its style-sheet
    // background by itself: the dialog draws it (the bottom bar has none of
    // its own).
    void paintEvent(QPaintEvent* event) override;

private slots:
    void on_ClearBtn_clicked();
    void on_SaveBtn_clicked();
    void on_pushButton_close_clicked();
    void on_pushButton_mode_clicked(bool checked);
    void on_pushButton_up_clicked();
    void on_pushButton_down_clicked();
    void on_pushButton_Play_clicked();
    void on_pushButton_mute_clicked();
    void on_pushButton_source_clicked();
    void on_pushButton_minus_clicked();
    void on_pushButton_add_clicked();
    void sl_pushButton_study(int itype);
    void sl_learn_watchdog();

private:
    void initLearnUi();
    void reloadLearnStates();
    void applyModeIcons();
    void setLearning(bool on);
    void readKeyStates();
    void showKeyState(int key);
    void showMode();
    void showKeyResult(int key, const QString& text, bool bright);

    Ui::SteeringWheelControlDlgClass* ui;
    bool learning = false;
    int learningFunc = 0;
    QVector<int> keyStates;
    QList<QIcon> normalIcons;
    QList<QIcon> studyIcons;
    QList<QIcon> disabledIcons;
    QVector<QPushButton*> keyButtons;
    QVector<QLabel*> nameLabels;
    QVector<QLabel*> stateLabels;
    int swcMode = XDSP_SWC_MODE_SWC;
    QTimer* learnWatchdog;
    int learnWaitSeconds = 0;
};

#endif // TALVORINE_STEERINGWHEELCONTROLDLG_H
