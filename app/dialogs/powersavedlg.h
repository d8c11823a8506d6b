// Power saving: on or off (the button's checked state means OFF) and the
// time-out, 10..600 seconds while on. Switching off keeps the last time-out
// so that switching on again restores it. Typed digits are applied only by
// Return or Enter; arrows and the wheel step and apply at once. The button
// is switched by the mouse only; Escape closes the dialog and Tab moves the
// focus wherever the focus is.
#ifndef TALVORINE_POWERSAVEDLG_H
#define TALVORINE_POWERSAVEDLG_H

#include <QDialog>

namespace Ui {
class PowerSaveDlgClass;
}

class PowerSaveDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMinTimeout = 10;
    static constexpr int kMaxTimeout = 600;

    explicit PowerSaveDlg(QWidget* parent = nullptr);
    ~PowerSaveDlg() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A write failed with status (refused, not answered, no link); the
    // dialog shows the library's value again.
    void si_refused(int status);

private slots:
    void on_horizontalSlider_valueChanged(int value);
    void on_pushButton_toggled(bool checked);

private:
    void readPowerSave();
    // Writes the spin box's value (power saving on) and moves the slider to it.
    void applySpinValue();
    void showOn(bool on, int timeout);
    // After a write: a failed one shows the library's setting and is told.
    void checkWrite(int status);

    Ui::PowerSaveDlgClass* ui;
    int lastTimeout = 0;
};

#endif // TALVORINE_POWERSAVEDLG_H
