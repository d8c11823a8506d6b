// The delay panel of one output: the delay in whole sample periods (0 to
// 20 ms), shown in milliseconds, centimetres and inches of sound path, and
// the output's delay group. Each panel writes its delay at most once per
// 300 ms; its last value always follows within 300 ms of the last change. A
// write the processor refuses puts the panel back on the library's delay,
// leaves nothing to follow and lets the next change go out at once.
#ifndef TALVORINE_DELAYCHILD_H
#define TALVORINE_DELAYCHILD_H

#include <QWidget>

class QDoubleSpinBox;
class QTimer;

namespace Ui {
class DelayChildWidget;
}

class DelayChildWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSendIntervalMs = 300;

    explicit DelayChildWidget(QWidget* parent = nullptr);
    ~DelayChildWidget() override;

    void setDelayChannel(int index);
    void readDelay();
    void setDelaySeconds(float seconds);
    // Moved by another member of the group: display only, nothing is sent.
    void applyStepDelta(int delta);
    void refreshAndSend();
    void msToStep();
    void cmToStep();
    void inchToStep();
    // Writes a value still waiting for the send timer.
    void flushPending();
    // The window is going: writes what waits and stops reacting to its
    // fields (they lose focus while they are destroyed).
    void closeDown();
    // Shows the delay the library holds again (after a refused write) and
    // forgets a value waiting for the send timer.
    void showLibraryDelay();
    // A write of the panel failed: the slider's drag or the stepping of a
    // press on its groove ends, as at a release of the button.
    void endGesture();

    int channel() const { return index; }
    int step() const { return currentStep; }
    int topStep() const { return maxStep; }
    double shownDelayMs() const { return shownMs; }
    double lastGroupDelayMs() const { return lastGroupMs; }
    bool hasPending() const { return pendingMs >= 0.0; }

signals:
    void si_StepChange(int iChannelID, int iStep);
    void si_group_send(int iChannelID);
    // The processor refused this panel's own write (status is the setter's
    // result); the panel shows the library's delay again already.
    void si_refused(int iChannelID, int status);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_Group0_clicked();
    void on_Group1_clicked();
    void on_Group2_clicked();
    void on_Group3_clicked();
    void on_Group4_clicked();
    void on_Group5_clicked();
    void on_horizontalSlider_valueChanged(int value);
    void sl_send_timeout();

private:
    void computeSteps();
    void readSpeakerAndDelay();
    // The output's delay as the processor holds it once the main window's
    // writes on their way are through (its own, and its group's when another
    // panel of the group moved); false when nothing can give it.
    bool heldDelay(float* seconds) const;
    void displayStep();
    void stepFromValue(double value, double perStep, double scale);
    bool stepBy(int delta);   // one step up or down, emitted and sent
    // False when the processor refused the write.
    bool sendNow(double ms);
    void selectGroup(int group);
    bool isSpinBox(QObject* watched) const;
    void convertField(QObject* field);
    // Whether step is the delay the processor holds once the panel's writes
    // are through (its value waiting for the timer, else the last one
    // posted, else the library's).
    bool holdsStep(int step) const;

    Ui::DelayChildWidget* ui;
    double lastGroupMs = 0.0;
    int sampleRate = 48000;
    int index = 0;
    int currentStep = 0;
    int maxStep = 960;
    double msPerStep = 1000.0 / 48000;
    double cmPerStep = msPerStep * 34.6;
    double inchPerStep = cmPerStep * 0.3937008;
    double pendingMs = -1.0;
    bool sendReady = true;
    QTimer* sendTimer;
    double shownMs = 0.0;
};

#endif // TALVORINE_DELAYCHILD_H
