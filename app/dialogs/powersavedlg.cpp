#include "powersavedlg.h"
#include "ui_powersavedlg.h"

#include "editrules.h"
#include "settingwrite.h"
#include "xdsp_product_v2.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <QtGlobal>

PowerSaveDlg::PowerSaveDlg(QWidget* parent, WriteQueue* queue)
    : QDialog(parent)
    , ui(new Ui::PowerSaveDlgClass)
    , writes(queue)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("省电模式"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(300, 120);
    // Not the dialog's default button either: Return in the spin box or on
    // the slider does not switch power saving.
    ui->pushButton->setAutoDefault(false);
    ui->pushButton->setDefault(false);
    ui->spinBox->installEventFilter(this);
    ui->pushButton->installEventFilter(this);
    ui->horizontalSlider->installEventFilter(this);
    readPowerSave(true);
}

PowerSaveDlg::~PowerSaveDlg()
{
    delete ui;
}

// Shows on (enabled, minimum 10, the time-out) or off (disabled, minimum
// 0, at 0). The caller blocks the controls' signals.
void PowerSaveDlg::showOn(bool on, int timeout)
{
    ui->pushButton->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    ui->horizontalSlider->setEnabled(on);
    ui->spinBox->setEnabled(on);
    const int minimum = on ? kMinTimeout : 0;
    ui->horizontalSlider->setMinimum(minimum);
    ui->spinBox->setMinimum(minimum);
    ui->horizontalSlider->setValue(on ? timeout : 0);
    ui->spinBox->setValue(on ? timeout : 0);
}

void PowerSaveDlg::readPowerSave(bool held)
{
    int on = 1;
    int timeout = 0;
    xdsp_dev_sys_get_powersave(&on, &timeout);
    if (const auto w = settingOnItsWay(held ? writes : nullptr, SettingWrite::PowerSave)) {
        on = w->on;
        timeout = w->value;
    }
    lastTimeout = timeout;
    const QSignalBlocker blockSpin(ui->spinBox);
    const QSignalBlocker blockSlider(ui->horizontalSlider);
    const QSignalBlocker blockButton(ui->pushButton);
    ui->pushButton->setChecked(on == 0);
    showOn(on != 0, timeout);
}

void PowerSaveDlg::on_horizontalSlider_valueChanged(int value)
{
    {
        const QSignalBlocker block(ui->spinBox);
        ui->spinBox->setValue(value);
    }
    checkWrite(writePowerSave(1, value));
}

void PowerSaveDlg::checkWrite(int status)
{
    if (status == XDSP_OK)
        return;
    readPowerSave();
    // A held slider would go on writing refused steps behind the box.
    endSliderGestureLater(ui->horizontalSlider);
    emit si_refused(status);
}

void PowerSaveDlg::on_pushButton_toggled(bool checked)
{
    const QSignalBlocker blockSpin(ui->spinBox);
    const QSignalBlocker blockSlider(ui->horizontalSlider);
    if (checked) {
        lastTimeout = ui->horizontalSlider->value();
        showOn(false, lastTimeout);
        checkWrite(writePowerSave(0, lastTimeout));
    } else {
        // The processor may hold a time-out below 10 s (or 0 while off); the
        // box shows it as 10, and that is what switching on writes.
        lastTimeout = qBound(kMinTimeout, lastTimeout, kMaxTimeout);
        showOn(true, lastTimeout);
        checkWrite(writePowerSave(1, lastTimeout));
    }
}

void PowerSaveDlg::applySpinValue()
{
    const int value = qBound(kMinTimeout, ui->spinBox->value(), kMaxTimeout);
    {
        const QSignalBlocker block(ui->horizontalSlider);
        ui->horizontalSlider->setValue(value);
    }
    checkWrite(writePowerSave(1, value));
}

bool PowerSaveDlg::eventFilter(QObject* watched, QEvent* event)
{
    const bool keyPress = event->type() == QEvent::KeyPress;
    const int key = keyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
    const bool enterKey = key == Qt::Key_Return || key == Qt::Key_Enter;

    if (watched == ui->spinBox) {
        // While power saving is off the box is disabled at 0: a wheel or key
        // reaching it through this filter must not switch power saving on.
        if (!ui->spinBox->isEnabled() || ui->pushButton->isChecked())
            return event->type() == QEvent::Wheel || keyPress;
        bool up = false;
        bool down = false;
        if (keyPress) {
            up = key == Qt::Key_Up;
            down = key == Qt::Key_Down;
        } else if (event->type() == QEvent::Wheel) {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            up = delta > 0;
            down = !up;
        }
        const int value = ui->spinBox->value();
        if (up) {
            if (value >= kMaxTimeout) return false;
            ui->spinBox->setValue(value + 1);
            applySpinValue();
            return true;
        }
        if (down) {
            if (value <= kMinTimeout) return false;
            ui->spinBox->setValue(value - 1);
            applySpinValue();
            return true;
        }
        if (enterKey) {
            if (value < kMinTimeout || value > kMaxTimeout) return false;
            applySpinValue();
            ui->pushButton->setFocus();
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            // A time-out typed and left is written as Enter writes it, not
            // left shown while the processor keeps the one before (the
            // slider shows that one).
            ui->spinBox->interpretText();
            if (ui->spinBox->value() != ui->horizontalSlider->value()) applySpinValue();
        }
        return false;
    }
    if (watched == ui->pushButton) {
        // Not toggled from the keyboard: the keys that click a focused
        // button go nowhere; Escape and Tab go on to the dialog.
        if (!keyPress && event->type() != QEvent::KeyRelease) return false;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Space:
        case Qt::Key_Select:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            return false;
        }
    }
    if (watched == ui->horizontalSlider) return enterKey;
    return QDialog::eventFilter(watched, event);
}

int PowerSaveDlg::writePowerSave(int on, int seconds)
{
    return writeSetting(writes, SettingWrite{SettingWrite::PowerSave, 0, on, seconds});
}

void PowerSaveDlg::sl_write_refused(int kind, int output, int index)
{
    Q_UNUSED(output);
    if (!isSettingRefusal(kind, index, SettingWrite::PowerSave))
        return;
    endSliderGesture(ui->horizontalSlider);
    readPowerSave();
}
