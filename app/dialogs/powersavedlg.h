// Power saving: on or off (the button's checked state means OFF) and the
// time-out, 10..600 seconds while on. Switching off keeps the last time-out
// so that switching on again restores it. Typed digits are applied only by
// Return or Enter; arrows and the wheel step and apply at once. The button
// is switched by the mouse only; Escape closes the dialog and Tab moves the
// focus wherever the focus is.
#ifndef TALVORINE_POWERSAVEDLG_H
#define TALVORINE_POWERSAVEDLG_H

#include <QDialog>

class WriteQueue;

namespace Ui {
class PowerSaveDlgClass;
}

class PowerSaveDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMinTimeout = 10;
    static constexpr int kMaxTimeout = 600;

    // queue: the window's write queue; none writes through the library at once.
    explicit PowerSaveDlg(QWidget* parent = nullptr, WriteQueue* queue = nullptr);
    ~PowerSaveDlg() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A write failed with status (refused, not answered, no link); the
    // dialog shows the library's value again.
    void si_refused(int status);

public slots:
    // A write of the window's queue failed (QuelmoAudio::si_writeRefused):
    // a write of this dialog's shows the library's value again and ends the
    // gesture that made it.
    void sl_write_refused(int kind, int output, int index);

private slots:
    void on_horizontalSlider_valueChanged(int value);
    void on_pushButton_toggled(bool checked);

private:
    // The library's setting (held: the one on its way to the processor,
    // when there is one).
    void readPowerSave(bool held = false);
    // Writes power saving on or off with its time-out: the status.
    int writePowerSave(int on, int seconds);
    // Writes the spin box's value (power saving on) and moves the slider to it.
    void applySpinValue();
    void showOn(bool on, int timeout);
    // After a write: a failed one shows the library's setting and is told.
    void checkWrite(int status);

    Ui::PowerSaveDlgClass* ui;
    WriteQueue* writes;
    int lastTimeout = 0;
};

#endif // TALVORINE_POWERSAVEDLG_H
