/*
 * Turns one band editor's controls into band writes, and shows the main window's values silently.
 * Each user edit sends the band's whole state (enable, type, frequency, Q, gain) for
 * AppData::currentChannel. While the mouse holds the slider, each move goes out as
 * si_ui_bqf_valueChanged and every 300 ms as si_bqf_timer_valueChanged; a release, a wheel step or
 * a box edit goes out as si_bqf_valueChanged. gainCommitted, sliderGestureEnded and
 * endingSliderGesture carry the slider gesture between eventFilter and the slots. The Q box moves
 * only along the Q step ladder, with qIndex holding its rung, and for gain-carrying types the
 * enable button follows the gain.
 */
#include "widgets/bandeditor.h"

#include "ui_bandeditor.h"

#include "appdata.h"
#include "editrules.h"
#include "widgets/bandrules.h"
#include "widgets/qsteptable.h"
#include "writequeue.h"

#include "xdsp_eq.h"

#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <iterator>

namespace {

const char kGrayDoubleBox[] = "QDoubleSpinBox:disabled { color: gray;  }";

// Combo entries: PEAK, AP1, AP2, LS1, HS1, then the second-order shelves.
constexpr int kTypeOfIndex[] = {XDSP_BQF_PEAK, XDSP_BQF_AP1, XDSP_BQF_AP2, XDSP_BQF_LS1,
                                XDSP_BQF_HS1,  XDSP_BQF_LS2, XDSP_BQF_HS2};

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Under the application's style sheet every setStyleSheet re-polishes the
// widget and matches its style rules again, even for the sheet it already
// has. The editors are shown again on each step of a drag and on each change
// of output, so a style is set only when it changes.
void applyStyle(QWidget* w, const QString& sheet)
{
    if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

// A spin box repaints itself on every setValue, even to the value it holds.
// Switching the equaliser on shows all 31 editors again, most of them
// unchanged, so a box is set only when its value changes. A box without
// focus always shows its value's text (the text is rewritten on each
// setValue and on leaving focus); a focused one may hold text being typed,
// which setValue replaces, so it is always set.
template <class Box, class Value>
void showValue(Box* box, Value v)
{
    if (box->value() != v || box->hasFocus()) box->setValue(v);
}

}  // namespace

EqCtrlWidget::EqCtrlWidget(QWidget* parent)
    : QWidget(parent),
      ui(new Ui::EqCtrlWidget)
{
    lastQ = 0.0;
    qIndex = -1;
    ui->setupUi(this);
    writeTypedValuesOnCommit(this);
    setMaximumWidth(32);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->label, ui->verticalSlider,
                                                      ui->gainDoublespin, ui->freqSpin,
                                                      ui->qDoublespin, ui->stateBtn, ui->comboBox})
        w->installEventFilter(this);
    ui->freqSpin->setMaximum(AppData::maxFrequency());
    bandIndex = 1;
    bandSelected = false;
    qEditable = true;
    // The timer runs only while the enabled slider is held. eventFilter starts it on a press, and
    // sliderReleased or endGesture stops it. Each timeout reports the slider's current gain.
    gainTimer = new QTimer(this);
    gainTimer->setInterval(300);
    connect(gainTimer, &QTimer::timeout, this, &EqCtrlWidget::sl_gainTimer_timeout);
    ui->comboBox->setView(new QListView(ui->comboBox));
}

EqCtrlWidget::~EqCtrlWidget()
{
    delete ui;
}

// ---- the Q step ladder

double EqCtrlWidget::snapQIndex(double q)
{
    // nearestQStepIndex gives a negative index for a q that is not a number. In that case 0.0
    // comes back and qIndex keeps the rung it had.
    const int i = nearestQStepIndex(q);
    if (i < 0) return 0.0;  // not a number: the index stays
    qIndex = i;
    return kQStepsD[i];
}

double EqCtrlWidget::stepQ(int direction)
{
    // Before the first snap the box's own value gives the starting rung.
    if (qIndex < 0 || qIndex >= kQStepCount) {
        const int i = nearestQStepIndex(ui->qDoublespin->value());
        qIndex = i < 0 ? nearestQStepIndex(double(4.32f)) : i;
    }
    // A direction of 1 or more moves to the previous index and anything else to the next. At index
    // 0 or kQStepCount - 1 the index stays, so the same Q comes back.
    if (direction >= 1) {
        if (qIndex > 0) --qIndex;
    } else if (qIndex < kQStepCount - 1) {
        ++qIndex;
    }
    return kQStepsD[qIndex];
}

// ---- type mapping

int EqCtrlWidget::typeOfIndex(int index)
{
    // Index -1, which the combo reports when it has no current item, and any index past the table
    // both map to -1. isGainCarryingType treats -1 as a type without gain.
    if (index < 0 || index >= int(std::size(kTypeOfIndex))) return -1;
    return kTypeOfIndex[index];
}

int EqCtrlWidget::indexOfType(int type)
{
    for (int i = 0; i < int(std::size(kTypeOfIndex)); ++i)
        if (kTypeOfIndex[i] == type) return i;
    return -1;
}

int EqCtrlWidget::currentType() const
{
    return typeOfIndex(ui->comboBox->currentIndex());
}

bool EqCtrlWidget::currentTypeCarriesGain() const
{
    return isGainCarryingType(currentType());
}

// ---- methods of the main window

void EqCtrlWidget::setBandNumber(int band)
{
    bandIndex = qint16(band);
    ui->label->setText(QString::number(band + 1));
}

void EqCtrlWidget::setBandSelected(bool selected)
{
    bandSelected = selected;
    applyStyle(ui->label, selected ? QStringLiteral("QLabel{color:red;}")
                                   : QStringLiteral("QLabel{color:#DCDCDC;}"));
}

void EqCtrlWidget::setGraphicEqMode(bool graphic)
{
    ui->freqSpin->setEnabled(!graphic);
    ui->qDoublespin->setEnabled(!graphic);
    ui->comboBox->setEnabled(!graphic);
    if (graphic) {
        applyStyle(ui->freqSpin, QStringLiteral("QSpinBox:disabled{color: gray;  }"));
        applyStyle(ui->qDoublespin, QLatin1String(kGrayDoubleBox));
        applyStyle(ui->comboBox, QStringLiteral("QComboBox:disabled{color: gray;  }"));
    } else {
        applyStyle(ui->freqSpin, QString());
        applyStyle(ui->qDoublespin, QString());
        applyStyle(ui->comboBox, QString());
    }
    // With qEditable false, eventFilter and qBoxKey swallow the Q box's keys and wheel, so in
    // graphic mode only the gain and the enable button stay editable.
    qEditable = !graphic;
}

void EqCtrlWidget::setBand(int eqEnable, int channel, int band, int enable, int type, float freq,
                           float Q, float gain)
{
    Q_UNUSED(channel)
    Q_UNUSED(band)
    const bool shown = eqEnable != 0 && enable != 0;
    // The gain shows only when both the equaliser and the band are on. Otherwise the slider and
    // box read 0 and updateEnableFromGain turns the button off.
    setGainUi(shown ? gain : 0.0);
    {
        const QSignalBlocker block(ui->freqSpin);
        showValue(ui->freqSpin, int(freq));
    }
    {
        const QSignalBlocker block(ui->qDoublespin);
        showValue(ui->qDoublespin, snapQIndex(Q));
    }
    // The type is set before updateEnableFromGain, which reads both the combo and the gain box. A
    // type without gain also zeroes the gain shown.
    setTypeUi(type);
    updateEnableFromGain(shown);
}

void EqCtrlWidget::focusFreqSpin()
{
    ui->freqSpin->setFocus(Qt::OtherFocusReason);
    ui->freqSpin->selectAll();
}

// ---- helpers

void EqCtrlWidget::setGainUi(double gain)
{
    // Both are blocked so the slider and the box cannot set each other through their valueChanged
    // slots, which would send writes.
    const QSignalBlocker blockSlider(ui->verticalSlider);
    const QSignalBlocker blockBox(ui->gainDoublespin);
    ui->verticalSlider->setValue(gainTenths(gain));
    showValue(ui->gainDoublespin, gain);
}

void EqCtrlWidget::updateEnableFromGain(bool flag)
{
    const QSignalBlocker block(ui->stateBtn);
    // A gain-carrying band with a flat gain is shown off whatever flag says. For example, a PEAK
    // at 0.005 dB is off even when the band is enabled.
    if (currentTypeCarriesGain() && isFlatGain(ui->gainDoublespin->value()))
        ui->stateBtn->setChecked(false);
    else
        ui->stateBtn->setChecked(flag);
    bandEnabled = ui->stateBtn->isChecked();
}

void EqCtrlWidget::setTypeUi(int type)
{
    {
        const QSignalBlocker block(ui->comboBox);
        ui->comboBox->setCurrentIndex(indexOfType(type));
    }
    const QSignalBlocker blockSlider(ui->verticalSlider);
    const QSignalBlocker blockBox(ui->gainDoublespin);
    if (isGainCarryingType(type)) {
        ui->gainDoublespin->setEnabled(true);
        ui->verticalSlider->setEnabled(true);
        applyStyle(ui->gainDoublespin, QString());
    } else {
        showValue(ui->gainDoublespin, 0.0);
        ui->verticalSlider->setValue(0);
        ui->gainDoublespin->setEnabled(false);
        ui->verticalSlider->setEnabled(false);
        applyStyle(ui->gainDoublespin, QLatin1String(kGrayDoubleBox));
    }
}

void EqCtrlWidget::selectBand()
{
    if (!bandSelected) emit si_bqf_selected(AppData::currentChannel, bandIndex);
}

void EqCtrlWidget::emitCommitted(int enable, int type, double freq, double Q, double gain)
{
    emit si_bqf_valueChanged(AppData::currentChannel, bandIndex, enable, type, float(freq),
                             float(Q), float(gain));
}

// ---- user edits

void EqCtrlWidget::on_freqSpin_valueChanged(int value)
{
    activateWindow();
    selectBand();
    emitCommitted(ui->stateBtn->isChecked() ? 1 : 0, currentType(), value,
                  ui->qDoublespin->value(), ui->gainDoublespin->value());
}

void EqCtrlWidget::sl_qDoublespin_valueChanged(double value)
{
    activateWindow();
    selectBand();
    {
        const QSignalBlocker block(ui->qDoublespin);
        // The box is set again with its signals blocked, so a stepped or snapped value reaches the
        // box without calling this slot a second time.
        ui->qDoublespin->setValue(value);
    }
    // A Q equal to the last one reported sends nothing, so a focus-out or Enter on an unchanged
    // box writes no band.
    if (value == lastQ) return;
    lastQ = value;
    emitCommitted(ui->stateBtn->isChecked() ? 1 : 0, currentType(), ui->freqSpin->value(), value,
                  ui->gainDoublespin->value());
}

void EqCtrlWidget::on_gainDoublespin_valueChanged(double value)
{
    activateWindow();
    if (ui->gainDoublespin->text() == QLatin1String("-0.0")) {
        const QSignalBlocker block(ui->gainDoublespin);
        ui->gainDoublespin->setValue(0.0);
    }
    selectBand();
    {
        const QSignalBlocker block(ui->verticalSlider);
        ui->verticalSlider->setValue(gainTenths(value));
    }
    bool enable = ui->stateBtn->isChecked();
    if (currentTypeCarriesGain()) {
        // For a gain-carrying type the enable sent follows the gain, not the button: typing 0
        // turns the band off, and typing 1.5 turns it on.
        enable = gainLightsLamp(value);
        updateEnableFromGain(enable);
    }
    emitCommitted(enable ? 1 : 0, currentType(), ui->freqSpin->value(), ui->qDoublespin->value(),
                  value);
}

void EqCtrlWidget::endGesture()
{
    // If the slider was being held (its timer running), the rest of that drag is ignored until it
    // is released. Otherwise no hold is pending.
    sliderGestureEnded = gainTimer->isActive();
    gainTimer->stop();
    gainCommitted = true;
    // lastQ takes the Q the box shows, so entering the refused Q again differs from it and is sent
    // once more.
    lastQ = ui->qDoublespin->value();
    // A press on the groove would go on stepping; the user's own release
    // still ends the gesture without a write.
    endingSliderGesture = true;
    endSliderGesture(ui->verticalSlider);
    endingSliderGesture = false;
}

bool EqCtrlWidget::takeSliderGain(int value)
{
    selectBand();
    {
        const QSignalBlocker block(ui->gainDoublespin);
        ui->gainDoublespin->setValue(value / 10.0);
    }
    // The slider holds tenths of a dB, so step 23 means 2.3 dB. A type without gain keeps the
    // button's state. A gain-carrying type is enabled exactly when the step is not 0, that is, at
    // least 0.1 dB either way.
    if (!currentTypeCarriesGain())
        return ui->stateBtn->isChecked();
    updateEnableFromGain(value != 0);
    return value != 0;
}

void EqCtrlWidget::on_verticalSlider_valueChanged(int value)
{
    // After endGesture, moves of the still-held slider are undone rather than sent, until the
    // user's release clears the flag.
    if (sliderGestureEnded) {
        // The mouse still drags the slider: it stays on the shown gain.
        setGainUi(ui->gainDoublespin->value());
        return;
    }
    const bool enable = takeSliderGain(value);
    const double gain = value / 10.0;
    const int channel = AppData::currentChannel;
    const int type = currentType();
    const float freq = float(ui->freqSpin->value());
    const float q = float(ui->qDoublespin->value());
    // While the mouse holds the slider, each move goes out as si_ui_bqf_valueChanged. A wheel step
    // or keyboard move, with gainCommitted true, goes out as si_bqf_valueChanged.
    if (gainCommitted)
        emit si_bqf_valueChanged(channel, bandIndex, enable ? 1 : 0, type, freq, q, float(gain));
    else
        emit si_ui_bqf_valueChanged(channel, bandIndex, enable ? 1 : 0, type, freq, q, float(gain));
}

void EqCtrlWidget::sl_gainTimer_timeout()
{
    const int value = ui->verticalSlider->value();
    const double gain = value / 10.0;
    {
        // Each move of the held slider has shown its gain in the box already.
        const QSignalBlocker block(ui->gainDoublespin);
        showValue(ui->gainDoublespin, gain);
    }
    if (currentTypeCarriesGain()) updateEnableFromGain(value != 0);
    // The enable sent here is whether the step is non-zero, whatever the type. The timer starts
    // only for an enabled slider, and this editor disables the slider for types without gain.
    emit si_bqf_timer_valueChanged(AppData::currentChannel, bandIndex, value != 0 ? 1 : 0,
                                   currentType(), float(ui->freqSpin->value()),
                                   float(ui->qDoublespin->value()), float(gain));
}

void EqCtrlWidget::on_comboBox_activated(int index)
{
    const int type = typeOfIndex(index);
    selectBand();
    int enable;
    double gain;
    {
        const QSignalBlocker blockSlider(ui->verticalSlider);
        const QSignalBlocker blockBox(ui->gainDoublespin);
        if (isGainCarryingType(type)) {
            enable = ui->stateBtn->isChecked() ? 1 : 0;
            ui->gainDoublespin->setEnabled(true);
            ui->verticalSlider->setEnabled(true);
            applyStyle(ui->gainDoublespin, QString());
            gain = ui->gainDoublespin->value();
        } else {
            ui->gainDoublespin->setValue(0.0);
            ui->verticalSlider->setValue(0);
            ui->gainDoublespin->setEnabled(false);
            ui->verticalSlider->setEnabled(false);
            applyStyle(ui->gainDoublespin, QLatin1String(kGrayDoubleBox));
            // A type without gain is always sent enabled with 0 dB, whatever the button showed.
            enable = 1;
            gain = 0.0;
        }
    }
    // This runs after the combo already holds the new type. For example, switching a PEAK at 0 dB
    // to AP1 sends enable 1 and checks the button.
    updateEnableFromGain(enable != 0);
    emitCommitted(enable, type, ui->freqSpin->value(), ui->qDoublespin->value(), gain);
}

void EqCtrlWidget::on_stateBtn_toggled(bool checked)
{
    selectBand();
    int enable = 0;
    int type = currentType();
    float freq = float(ui->freqSpin->value());
    float q = float(ui->qDoublespin->value());
    float gain = float(ui->gainDoublespin->value());
    // The band as the processor holds it once the writes on their way are
    // through (a gain just typed may not have reached the library yet); the
    // editor's own values when the library cannot give it.
    if (const WriteQueue* queue = WriteQueue::windowQueue()) {
        if (const std::optional<BandWrite> held = queue->heldBand(AppData::currentChannel, bandIndex)) {
            enable = held->enable;
            type = held->type;
            freq = held->freq;
            q = held->q;
            gain = held->gain;
        }
    } else {
        xdsp_audio_output_eq_get_bqf(AppData::currentChannel, bandIndex, &enable, &type, &freq, &q, &gain);
    }
    // A gain-carrying band with a flat gain cannot be switched on: the button is put back off
    // silently and nothing is sent.
    if (isFlatGain(gain) && currentTypeCarriesGain()) {
        const QSignalBlocker block(ui->stateBtn);
        ui->stateBtn->setChecked(false);
        bandEnabled = false;
        return;
    }
    bandEnabled = checked;
    // Switching off shows 0 dB but still sends the held gain with enable 0; switching on shows and
    // sends that gain.
    setGainUi(checked ? gain : 0.0);
    emitCommitted(checked ? 1 : 0, type, freq, q, gain);
}

// ---- events of the watched controls

void EqCtrlWidget::sliderReleased()
{
    gainTimer->stop();
    gainCommitted = true;
    const int value = ui->verticalSlider->value();
    const bool enable = takeSliderGain(value);
    emitCommitted(enable ? 1 : 0, currentType(), ui->freqSpin->value(), ui->qDoublespin->value(),
                  value / 10.0);
}

// Keys on the Q box; true when the key is taken.
bool EqCtrlWidget::qBoxKey(QKeyEvent* key)
{
    // In graphic mode every key event on the Q box, press or release, is swallowed.
    if (!qEditable) return true;
    if (key->type() != QEvent::KeyPress) return false;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        sl_qDoublespin_valueChanged(stepQ(key->key() == Qt::Key_Up ? 1 : -1));
        ui->qDoublespin->selectAll();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ui->qDoublespin->interpretText();
        sl_qDoublespin_valueChanged(snapQIndex(ui->qDoublespin->value()));
        ui->gainDoublespin->setFocus(Qt::OtherFocusReason);
        ui->gainDoublespin->selectAll();
        return true;
    default:
        return false;
    }
}

bool EqCtrlWidget::eventFilter(QObject* watched, QEvent* event)
{
    QSlider* slider = ui->verticalSlider;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        emit si_bqf_selected(AppData::currentChannel, bandIndex);
        // A press on the enabled slider starts a hold. Until release, writes go out as
        // si_ui_bqf_valueChanged plus the 300 ms timer writes.
        if (watched == slider && slider->isEnabled()) {
            gainTimer->start();
            gainCommitted = false;
            sliderGestureEnded = false;
        }
        return false;
    case QEvent::MouseButtonRelease:
        // A release produced during endGesture is passed on untouched, so it neither sends a write
        // nor clears sliderGestureEnded.
        if (endingSliderGesture)
            return false;
        if (watched == slider && slider->isEnabled()) {
            // The user's first release after endGesture only clears the flag; any other release
            // commits the slider's value.
            if (sliderGestureEnded)
                sliderGestureEnded = false;
            else
                sliderReleased();
        }
        return false;
    case QEvent::Wheel:
        if (watched == slider && slider->isEnabled()) {
            // A wheel step on the slider is committed at once: the slider handles the event
            // itself, and its valueChanged then sends si_bqf_valueChanged.
            gainCommitted = true;
            return false;
        }
        if (watched == ui->qDoublespin) {
            if (!qEditable) return true;
            const QWheelEvent* wheel = static_cast<QWheelEvent*>(event);
            // The Q box's own wheel step is replaced by one ladder rung. A vertical delta of 0 or
            // below, such as from a sideways wheel, steps with -1.
            sl_qDoublespin_valueChanged(stepQ(wheel->angleDelta().y() > 0 ? 1 : -1));
            ui->qDoublespin->selectAll();
            return true;
        }
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        QKeyEvent* key = static_cast<QKeyEvent*>(event);
        if (watched == ui->qDoublespin) return qBoxKey(key);
        if (event->type() != QEvent::KeyPress || !isEnterKey(key->key())) return false;
        if (watched == ui->freqSpin) {
            ui->qDoublespin->setFocus(Qt::OtherFocusReason);
            ui->qDoublespin->selectAll();
            return true;
        }
        if (watched == ui->gainDoublespin) {
            emit si_EqCtrlWidget_gainDoublespin_Enter();
            return true;
        }
        return true;  // label, slider, enable button, combo
    }
    case QEvent::FocusIn:
        if (watched == ui->freqSpin || watched == ui->qDoublespin || watched == ui->gainDoublespin)
            emit si_bqf_selected(AppData::currentChannel, bandIndex);
        return false;
    case QEvent::FocusOut:
        if (watched == ui->qDoublespin) {
            // Leaving the Q box takes its typed text, snaps it to a rung, and sends it if it
            // differs from lastQ.
            ui->qDoublespin->interpretText();
            sl_qDoublespin_valueChanged(snapQIndex(ui->qDoublespin->value()));
            ui->qDoublespin->selectAll();
        }
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}
