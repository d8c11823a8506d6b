/*
 * Holds one output's delay as a whole number of sample periods (steps) and shows that step in
 * milliseconds, centimetres and inches. The slider, the spin boxes, the arrow keys and the wheel
 * all end in a step change: the delta reaches the group through si_StepChange first, then
 * refreshAndSend shows the step and writes it. The single-shot send timer throttles writes: the
 * first goes out at once and later values wait in pendingMs for its timeout. Writes go through the
 * main window's WriteQueue when there is one, otherwise straight to the library.
 */
#include "delaychild.h"
#include "ui_delaychild.h"

#include "appdata.h"
#include "editrules.h"
#include "writequeue.h"
#include "xdsp_product_v2.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Half up for the non-negative values used here.
long long r(double x)
{
    return static_cast<long long>(x + 0.5);
}

const char kGroupOn[] = "QPushButton{border: 1px solid red;}";
const char kGroupOff[] = "QPushButton{border: 1px solid #DCDCDC;}";

} // namespace

DelayChildWidget::DelayChildWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::DelayChildWidget)
    , sendTimer(new QTimer(this))
{
    ui->setupUi(this);
    setFixedSize(228, 257);
    sendTimer->setObjectName(QStringLiteral("sendTimer"));
    sendTimer->setSingleShot(true);
    // Single shot, restarted after each write that goes out; its timeout writes the waiting value
    // or lets the next change go out at once.
    sendTimer->setInterval(kSendIntervalMs);
    connect(sendTimer, &QTimer::timeout, this, &DelayChildWidget::sl_send_timeout);

    // The filter turns the spin boxes' and the slider's keys, wheel and focus loss into panel
    // steps before those widgets act; the panel's own events pass on to QWidget.
    installEventFilter(this);
    ui->delay_ms->installEventFilter(this);
    ui->delay_cm->installEventFilter(this);
    ui->delay_inch->installEventFilter(this);
    ui->horizontalSlider->installEventFilter(this);
    boundTypedValues(this);
}

DelayChildWidget::~DelayChildWidget()
{
    delete ui;
}

void DelayChildWidget::computeSteps()
{
    // At 48000 Hz one step is 0.0208333 ms, 0.720833 cm at 34.6 cm of sound path per millisecond,
    // and 0.283793 in.
    msPerStep = 1000.0 / sampleRate;
    cmPerStep = msPerStep * 34.6;
    inchPerStep = cmPerStep * 0.3937008;
}

void DelayChildWidget::readSpeakerAndDelay()
{
    int position = 0;
    int band = 0;
    if (xdsp_audio_output_speaker_get(index, &position, &band) != XDSP_OK) {
        position = 0;
        band = 0;
    }
    ui->label_position->setText(AppData::speakerName(position, band));

    float seconds = 0.0f;
    const bool haveDelay = heldDelay(&seconds);

    // The top step is 20 ms in whole periods, truncated: 960 at 48000 Hz, 1920 at 96000 Hz; it is
    // computed before the held delay is placed, since setDelaySeconds searches up to it.
    sampleRate = xdsp_get_srate();
    computeSteps();
    maxStep = static_cast<int>(20.0 / (1000.0 / sampleRate));
    {
        // setMaximum under the present value moves the slider; the blocker keeps that move from
        // being emitted to the group and written.
        const QSignalBlocker blocker(ui->horizontalSlider);
        ui->horizontalSlider->setMaximum(maxStep);
        ui->horizontalSlider->setSingleStep(1);
    }
    if (haveDelay)
        setDelaySeconds(seconds);
    else
        displayStep();
}

void DelayChildWidget::setDelayChannel(int i)
{
    index = i;
    ui->label_channel->setText(QStringLiteral("CH") + QString::number(i + 1));
    readSpeakerAndDelay();
    // The group comes from delayGroups, the table DelayDlg::groupOf reads too; an output outside
    // it gets group 0.
    selectGroup(i >= 0 && i < delayGroups.size() ? delayGroups.at(i) : 0);
}

void DelayChildWidget::readDelay()
{
    readSpeakerAndDelay();
}

void DelayChildWidget::setDelaySeconds(float seconds)
{
    computeSteps();
    // Compared in whole microseconds: d is the delay, e and f the edges of steps i and i+1 rounded
    // by r; the nearer edge wins and a tie goes down. At 48000 Hz step 24 spans 500 to 521 µs: 510
    // µs gives 24 (11 against 10), 511 µs gives 25.
    const double d = static_cast<double>(seconds) * 1000000.0;
    for (int i = 0; i <= maxStep; ++i) {
        const long long e = r(i * msPerStep * 1000);
        const long long f = r((i + 1) * msPerStep * 1000);
        if (e <= d && d < f) {
            currentStep = (f - d >= d - e) ? i : std::min(i + 1, maxStep);
            displayStep();
            return;
        }
    }
    // Longer than the panel can show (the processor keeps up to 65 ms): show
    // the longest delay rather than a stale one.
    if (d >= r((maxStep + 1) * msPerStep * 1000))
        currentStep = maxStep;
    displayStep();
}

void DelayChildWidget::displayStep()
{
    const int s = currentStep;
    // Milliseconds keep three decimals and centimetres two (r of the scaled value over the scale);
    // at the top step the inch box shows 273.0, not the computed figure.
    shownMs = r(s * msPerStep * 1000) / 1000.0;
    const double cm = r(s * cmPerStep * 100) / 100.0;
    const double inch = s == maxStep ? 273.0 : r(s * inchPerStep * 100) / 100.0;
    // Blocked so that filling the widgets fires no change signal; the slider's would emit and
    // write the same step again.
    const QSignalBlocker b1(ui->delay_ms);
    const QSignalBlocker b2(ui->delay_cm);
    const QSignalBlocker b3(ui->delay_inch);
    const QSignalBlocker b4(ui->horizontalSlider);
    ui->delay_ms->setValue(shownMs);
    ui->delay_cm->setValue(cm);
    ui->delay_inch->setValue(inch);
    ui->horizontalSlider->setValue(s);
}

void DelayChildWidget::stepFromValue(double value, double perStep, double k)
{
    // The value is rounded to the field's precision (k 1000 for milliseconds, 100 for centimetres
    // and inches) and placed by the same nearest-edge search, ties going down. At 48000 Hz 10.00
    // cm is 1000 hundredths; step 13 spans 937 to 1009, so step 14 wins (9 against 63) and shows
    // 10.09 cm. Nothing is written here; convertField writes.
    const double c = r(value * k) / k;
    if (c >= maxStep * perStep) {
        emit si_StepChange(index, maxStep - currentStep);
        currentStep = maxStep;
        return;
    }
    const double d = c * k;
    for (int i = 0; i <= maxStep; ++i) {
        const long long e = r(i * perStep * k);
        const long long f = r((i + 1) * perStep * k);
        if (e <= d && d < f) {
            const int next = (f - d >= d - e) ? i : i + 1;
            emit si_StepChange(index, next - currentStep);
            currentStep = next;
            return;
        }
    }
}

void DelayChildWidget::msToStep()
{
    stepFromValue(ui->delay_ms->value(), msPerStep, 1000);
}

void DelayChildWidget::cmToStep()
{
    stepFromValue(ui->delay_cm->value(), cmPerStep, 100);
}

void DelayChildWidget::inchToStep()
{
    stepFromValue(ui->delay_inch->value(), inchPerStep, 100);
}

void DelayChildWidget::applyStepDelta(int delta)
{
    // Clamped at 0 and maxStep, so a member near a limit moves less than the mover; lastGroupMs is
    // what DelayDlg::propagateGroupStep reads right after this call.
    currentStep = std::clamp(currentStep + delta, 0, maxStep);
    displayStep();
    lastGroupMs = shownMs;
    // A value of this panel still waiting for its timer must not take back
    // the group's move when it goes out.
    if (pendingMs >= 0.0)
        pendingMs = shownMs;
}

bool DelayChildWidget::sendNow(double ms)
{
    // Through the main window's queue when there is one: a refusal comes back
    // to the delay window (DelayDlg::sl_write_refused).
    if (WriteQueue* queue = WriteQueue::windowQueue()) {
        // Sent in seconds; pendingMs is cleared because this value is now on its way.
        queue->post(DelayWrite{index, static_cast<float>(ms / 1000.0)});
        pendingMs = -1.0;
        emit si_group_send(index);
        return true;
    }
    const int status = xdsp_audio_output_delay_set(index, static_cast<float>(ms / 1000.0));
    pendingMs = -1.0;
    if (status != XDSP_OK) {
        // The library keeps the delay it had; the group is not written
        // either, so its members go back to what the library holds too.
        // Nothing is left waiting for the timer: the rest of the gesture is
        // written (and refused) at once, before its one box opens, never
        // after the box has gone.
        sendTimer->stop();
        sendReady = true;
        showLibraryDelay();
        // Refused inside the slider's own step: ended once the step is done.
        endSliderGestureLater(ui->horizontalSlider);
        emit si_refused(index, status);
        return false;
    }
    emit si_group_send(index);
    return true;
}

bool DelayChildWidget::heldDelay(float* seconds) const
{
    // While the main window's queue exists it alone answers, even when it holds nothing for this
    // output; the library is read only without a queue.
    if (const WriteQueue* queue = WriteQueue::windowQueue()) {
        const std::optional<float> held = queue->heldDelay(index);
        if (held)
            *seconds = *held;
        return held.has_value();
    }
    return xdsp_audio_output_delay_get(index, seconds) == XDSP_OK;
}

void DelayChildWidget::showLibraryDelay()
{
    pendingMs = -1.0;
    float seconds = 0.0f;
    if (heldDelay(&seconds))
        setDelaySeconds(seconds);
    else
        displayStep();
}

void DelayChildWidget::endGesture()
{
    endSliderGesture(ui->horizontalSlider);
}

void DelayChildWidget::refreshAndSend()
{
    displayStep();
    pendingMs = shownMs;
    // While the timer runs only pendingMs changes. With changes at 0, 100 and 200 ms, the first is
    // written at once, the 200 ms value at the 300 ms timeout, and a timeout at 600 ms with
    // nothing waiting lets the next change go out at once.
    if (!sendReady)
        return;
    if (!sendNow(pendingMs))
        return;
    sendReady = false;
    sendTimer->start();
}

void DelayChildWidget::sl_send_timeout()
{
    if (pendingMs >= 0.0) {
        // A refused send has already stopped the timer and set sendReady, so only a write that
        // went out restarts it.
        if (sendNow(pendingMs))
            sendTimer->start();
    } else {
        sendReady = true;
    }
}

void DelayChildWidget::flushPending()
{
    sendTimer->stop();
    if (pendingMs >= 0.0)
        sendNow(pendingMs);
    sendReady = true;
}

void DelayChildWidget::closeDown()
{
    flushPending();
    removeEventFilter(this);
    ui->delay_ms->removeEventFilter(this);
    ui->delay_cm->removeEventFilter(this);
    ui->delay_inch->removeEventFilter(this);
    ui->horizontalSlider->removeEventFilter(this);
}

void DelayChildWidget::selectGroup(int group)
{
    // A negative index records nothing but still redraws the buttons; group n lights button Group
    // n, and 0 is the value DelayDlg treats as no group.
    if (index >= 0) {
        if (index >= delayGroups.size())
            delayGroups.resize(index + 1);
        delayGroups[index] = group;
    }
    QPushButton* const buttons[] = {ui->Group0, ui->Group1, ui->Group2,
                                    ui->Group3, ui->Group4, ui->Group5};
    for (int n = 0; n < 6; ++n)
        buttons[n]->setStyleSheet(QLatin1String(n == group ? kGroupOn : kGroupOff));
}

void DelayChildWidget::on_Group0_clicked() { selectGroup(0); }
void DelayChildWidget::on_Group1_clicked() { selectGroup(1); }
void DelayChildWidget::on_Group2_clicked() { selectGroup(2); }
void DelayChildWidget::on_Group3_clicked() { selectGroup(3); }
void DelayChildWidget::on_Group4_clicked() { selectGroup(4); }
void DelayChildWidget::on_Group5_clicked() { selectGroup(5); }

void DelayChildWidget::on_horizontalSlider_valueChanged(int value)
{
    // The delta is emitted against the old step, so the members move before this panel's write,
    // whose si_group_send then collects their new delays.
    emit si_StepChange(index, value - currentStep);
    currentStep = value;
    refreshAndSend();
}

bool DelayChildWidget::stepBy(int delta)
{
    const int next = currentStep + delta;
    if (next < 0 || next > maxStep)
        return false;
    currentStep = next;
    emit si_StepChange(index, delta);
    refreshAndSend();
    return true;
}

bool DelayChildWidget::isSpinBox(QObject* watched) const
{
    return watched == ui->delay_ms || watched == ui->delay_cm || watched == ui->delay_inch;
}

void DelayChildWidget::convertField(QObject* field)
{
    const int before = currentStep;
    if (field == ui->delay_ms)
        msToStep();
    else if (field == ui->delay_cm)
        cmToStep();
    else
        inchToStep();
    // A commit that leaves the step as it was, which the processor holds or
    // is about to (the focus leaving the box after Enter), writes nothing
    // again: the fields only show the step in their units once more.
    if (currentStep == before && holdsStep(currentStep)) {
        displayStep();
        return;
    }
    refreshAndSend();
}

bool DelayChildWidget::holdsStep(int step) const
{
    double heldMs = pendingMs;
    if (heldMs < 0.0) {
        float seconds = 0.0f;
        if (!heldDelay(&seconds))
            return false;
        heldMs = double(seconds) * 1000.0;
    }
    // Both sides in whole microseconds: llround of the held delay against the step as displayStep
    // rounds it.
    return std::llround(heldMs * 1000.0) == r(step * msPerStep * 1000);
}

bool DelayChildWidget::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (isSpinBox(watched)) {
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Up/Down presses are swallowed so the spin box does not step in its own units; the
            // release takes one panel step instead.
            if (key == Qt::Key_Up || key == Qt::Key_Down)
                return true;
            if (key == Qt::Key_Tab) {
                QDoubleSpinBox* next = watched == ui->delay_ms   ? ui->delay_cm
                                       : watched == ui->delay_cm ? ui->delay_inch
                                                                 : ui->delay_ms;
                next->setFocus(Qt::TabFocusReason);
                return true;
            }
        } else if (type == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up) {
                stepBy(+1);
                return true;
            }
            if (key == Qt::Key_Down) {
                stepBy(-1);
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                convertField(watched);
                return true;
            }
        } else if (type == QEvent::FocusOut) {
            convertField(watched);
            return false;
        } else if (type == QEvent::Wheel) {
            // One step per wheel event whatever its size: up for a positive vertical delta, down
            // otherwise.
            stepBy(static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 ? +1 : -1);
            return true;
        }
        return false;
    }
    if (watched == ui->horizontalSlider) {
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Arrow presses are swallowed so QSlider does not step by itself; the release steps
            // instead, Left/Down down and Up/Right up.
            return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
        }
        if (type == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Left || key == Qt::Key_Down) {
                stepBy(-1);
                return true;
            }
            if (key == Qt::Key_Up || key == Qt::Key_Right) {
                stepBy(+1);
                return true;
            }
        } else if (type == QEvent::Wheel) {
            stepBy(static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 ? +1 : -1);
            return true;
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}
