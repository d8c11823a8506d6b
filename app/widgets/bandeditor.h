// Editor of one equaliser band of the current output: band number, gain
// slider, frequency, Q and gain boxes, filter type and enable button. Every
// user edit leaves as a signal carrying (output, band, enable, type,
// frequency, Q, gain); values shown by the main window are set silently.
#ifndef TALVORINE_BANDEDITOR_H
#define TALVORINE_BANDEDITOR_H

#include <QWidget>

class QTimer;

namespace Ui {
class EqCtrlWidget;
}

class EqCtrlWidget : public QWidget
{
    Q_OBJECT

public:
    explicit EqCtrlWidget(QWidget* parent = nullptr);
    ~EqCtrlWidget() override;

    bool qEditable = true;          // false in graphic mode
    qint16 bandIndex = 1;           // band 0..30 of this editor
    bool bandSelected = false;
    bool gainCommitted = true;      // false while the slider is held with the mouse
    bool bandEnabled = false;       // the enable button's state as last set
    QTimer* gainTimer = nullptr;    // 300 ms while the slider is held
    double lastQ = 0.0;             // last Q reported from the Q box
    int qIndex = -1;                // the Q box's rung on the Q step ladder
    bool sliderGestureEnded = false; // until the held slider is let go
    bool endingSliderGesture = false; // a release sent by endGesture, not the user's

    void setBandNumber(int band);
    void setBandSelected(bool selected);
    void setGraphicEqMode(bool graphic);
    // Shows a band without emitting; channel and band are not used.
    void setBand(int eqEnable, int channel, int band, int enable, int type, float freq, float Q,
                 float gain);
    void focusFreqSpin();
    // A write of this band was refused and the editor shows the processor's
    // band again: a slider still held stays there and writes nothing more
    // until it is let go, and the refused Q may be entered once more.
    void endGesture();

    // Combo index -> XDSP_BQF_TYPE (5 and 6 for the second-order shelves), -1 otherwise.
    static int typeOfIndex(int index);
    // The rung nearest to q; remembers its index.
    double snapQIndex(double q);
    // One rung up (direction >= 1, larger Q) or down; stays at the ends.
    double stepQ(int direction);

signals:
    void si_bqf_valueChanged(int channel_id, int bqfID, int enable, int type, float freq, float Q,
                             float gain);
    void si_ui_bqf_valueChanged(int channel_id, int bqfID, int enable, int type, float freq,
                                float Q, float gain);
    void si_bqf_timer_valueChanged(int channel_id, int bqfID, int enable, int type, float freq,
                                   float Q, float gain);
    void si_bqf_selected(int channelId, int bqfID);
    void si_EqCtrlWidget_gainDoublespin_Enter();

public slots:
    void on_freqSpin_valueChanged(int value);
    void on_verticalSlider_valueChanged(int value);
    void sl_qDoublespin_valueChanged(double value);
    void on_gainDoublespin_valueChanged(double value);
    void on_comboBox_activated(int index);
    void on_stateBtn_toggled(bool checked);
    void sl_gainTimer_timeout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Ui::EqCtrlWidget* ui;
    static int indexOfType(int type);
    void setGainUi(double gain);
    void updateEnableFromGain(bool flag);
    void setTypeUi(int type);
    void selectBand();
    int currentType() const;
    bool currentTypeCarriesGain() const;
    void emitCommitted(int enable, int type, double freq, double Q, double gain);
    void sliderReleased();
    // The slider's value (gain x 10) taken as the band's gain: the band is
    // selected and its gain box shows the gain; returns whether the band is
    // enabled with it.
    bool takeSliderGain(int value);
    bool qBoxKey(QKeyEvent* key);
};

#endif // TALVORINE_BANDEDITOR_H
