// The main window's equaliser and crossover controls: mode, bypass and
// reset buttons, the high- and low-pass boxes, and the window's side of the
// response plot and the band editors.
#include "quelmoaudio.h"
#include "ui_quelmoaudio.h"

#include "appdata.h"
#include "widgets/bandeditor.h"
#include "widgets/bandrules.h"
#include "widgets/eqplot.h"
#include "widgets/questiondialog.h"
#include "widgets/reseteqpassdlg.h"
#include "widgets/restorebalancedlg.h"
#include "widgets/xoverlab.h"
#include "writequeue.h"

#include <QKeyEvent>
#include <QListView>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int kFullOff = 8;
constexpr int kLrOff = 4;
const char kActiveStyle[] = "QPushButton:checked { background-color: red; }";

const QStringList& fullSlopes()
{
    static const QStringList list{"6dB/Oct", "12dB/Oct", "18dB/Oct", "24dB/Oct", "30dB/Oct",
                                  "36dB/Oct", "42dB/Oct", "48dB/Oct", "OFF"};
    return list;
}

const QStringList& lrSlopes()
{
    static const QStringList list{"12dB/Oct", "24dB/Oct", "36dB/Oct", "48dB/Oct", "OFF"};
    return list;
}

// Reads a slope entry by the rule of the list it belongs to.
void readSlope(int listType, int entry, int lastSlope, int* enable, int* slope)
{
    if (listType == 2) {
        *enable = (entry >= 0 && entry < kLrOff) ? 1 : 0;
        *slope = *enable ? 2 * entry + 1 : lastSlope;
    } else {
        *enable = (entry >= 0 && entry < kFullOff) ? 1 : 0;
        *slope = *enable ? entry : lastSlope;
    }
}

int slopeEntry(int listType, int enable, int slope)
{
    if (listType == 2)
        return (enable && slope % 2 == 1) ? slope / 2 : kLrOff;
    return enable ? slope : kFullOff;
}

void fillSlopeList(QComboBox* combo, int listType)
{
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(listType == 2 ? lrSlopes() : fullSlopes());
}

// Up/Down and the wheel move a crossover frequency by a twentieth of a decade.
class FrequencyStepFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QSpinBox*>(watched);
        if (!box)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            return key == Qt::Key_Up || key == Qt::Key_Down;
        }
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Up && key != Qt::Key_Down)
                return false;
            step(box, key == Qt::Key_Up ? 0.05 : -0.05);
            return true;
        }
        case QEvent::Wheel:
            step(box, static_cast<QWheelEvent*>(event)->angleDelta().y() >= 1 ? 0.05 : -0.05);
            return true;
        default:
            return false;
        }
    }

private:
    static void step(QSpinBox* box, double decades)
    {
        const int v = box->value();
        box->setValue(int(std::pow(10.0, std::log10(double(v)) + decades)));
    }
};

// The processor holds the band so already once the writes on their way are
// through (the last value sent, else the library's copy), so a write would
// change nothing, whatever asked for it (a handle, the Q arrows, Ctrl and
// the wheel, a held editor slider). The processor keeps whole hertz.
bool bandHeld(const WriteQueue& writes, int c, int band, int enable, int type, float freq, float gain, float q)
{
    const std::optional<BandWrite> held = writes.heldBand(c, band);
    return held && held->enable == enable && (type < 0 || held->type == type) && int(held->freq) == int(freq)
           && held->q == q && held->gain == gain;
}

// Every band of the output, as the processor holds it once the writes on
// their way are through, changes nothing.
bool heldBandsFlat(const WriteQueue& writes, int c)
{
    for (int band = 0; band < AppData::kEqBandCount; ++band) {
        const std::optional<BandWrite> b = writes.heldBand(c, band);
        if (b && bandChangesSound(b->enable != 0, b->type, b->gain))
            return false;
    }
    return true;
}

} // namespace

// --- Wiring -------------------------------------------------------------------------

EqCtrlWidget* QuelmoAudio::bandEditor(int band) const
{
    if (band < 0 || band >= AppData::kEqBandCount)
        return nullptr;  // 31 and 32 are the crossover handles of the plot
    // The form's own members: looked up on every band shown, so no search of
    // the window's children by name.
    EqCtrlWidget* const editors[AppData::kEqBandCount] = {
        ui->eqWidget1,  ui->eqWidget2,  ui->eqWidget3,  ui->eqWidget4,  ui->eqWidget5,  ui->eqWidget6,
        ui->eqWidget7,  ui->eqWidget8,  ui->eqWidget9,  ui->eqWidget10, ui->eqWidget11, ui->eqWidget12,
        ui->eqWidget13, ui->eqWidget14, ui->eqWidget15, ui->eqWidget16, ui->eqWidget17, ui->eqWidget18,
        ui->eqWidget19, ui->eqWidget20, ui->eqWidget21, ui->eqWidget22, ui->eqWidget23, ui->eqWidget24,
        ui->eqWidget25, ui->eqWidget26, ui->eqWidget27, ui->eqWidget28, ui->eqWidget29, ui->eqWidget30,
        ui->eqWidget31};
    return editors[band];
}

void QuelmoAudio::connectEqControls()
{
    CustomEqPlot* plot = ui->eqPlot;
    connect(plot, &CustomEqPlot::si_bqf_selected, this, &QuelmoAudio::sl_bqf_selected);
    connect(plot, &CustomEqPlot::si_bqf_changed, this, &QuelmoAudio::sl_bqf_valueChange);
    connect(plot, &CustomEqPlot::si_xover_changed, this, &QuelmoAudio::sl_xover_valueChange);
    connect(plot, &CustomEqPlot::si_bqf_timer_changed, this, &QuelmoAudio::sl_bqf_timer_valueChange);
    connect(plot, &CustomEqPlot::si_xover_timer_changed, this, &QuelmoAudio::sl_xover_timer_valueChange);
    connect(plot, &CustomEqPlot::si_bqf_recovery, this, &QuelmoAudio::sl_bqf_recovery);
    connect(plot, &CustomEqPlot::si_update_channel_type, this, &QuelmoAudio::sl_set_eq_type);
    for (int band = 0; band < AppData::kEqBandCount; ++band) {
        EqCtrlWidget* editor = bandEditor(band);
        if (!editor)
            continue;
        connect(editor, &EqCtrlWidget::si_bqf_valueChanged, plot, &CustomEqPlot::sl_update_curv_bqf);
        connect(editor, &EqCtrlWidget::si_bqf_timer_valueChanged, this, &QuelmoAudio::sl_timer_update_eqPlot);
        connect(editor, &EqCtrlWidget::si_ui_bqf_valueChanged, plot, &CustomEqPlot::sl_ui_update_curv_bqf);
        connect(editor, &EqCtrlWidget::si_bqf_selected, plot, &CustomEqPlot::sl_bqfItem_selected);
        connect(editor, &EqCtrlWidget::si_EqCtrlWidget_gainDoublespin_Enter, this,
                &QuelmoAudio::sl_EqCtrlWidget_gainDoublespin_Enter);
    }
    auto* filter = new FrequencyStepFilter(this);
    ui->hFreqSpin->installEventFilter(filter);
    ui->lFreqSpin->installEventFilter(filter);
    ui->hFreqSpin->setMaximum(AppData::maxFrequency());
    ui->lFreqSpin->setMaximum(AppData::maxFrequency());
    for (QComboBox* combo : {ui->hOctCom, ui->hTypeCom, ui->lOctCom, ui->lTypeCom})
        combo->setView(new QListView(combo));
    ui->highPassLab->setCaption(tr("高通"));
    ui->highPassLab->setSlopeKind(0);
    ui->lowPassLab->setCaption(tr("低通"));
    ui->lowPassLab->setSlopeKind(1);
    eqActive = ui->balanceBtn2->isChecked();
}

// --- Mode, bypass, reset --------------------------------------------------------------

void QuelmoAudio::showEqActive(bool active)
{
    const QSignalBlocker block(ui->balanceBtn2);
    eqActive = active;
    ui->balanceBtn2->setChecked(active);
    ui->balanceBtn2->setText(active ? tr("直通均衡") : tr("恢复均衡"));
    // Shown on every step of a band drag: the style is set only when it
    // changes, since each setStyleSheet re-polishes under the program's sheet.
    const QString style = active ? QLatin1String(kActiveStyle) : QString();
    if (ui->balanceBtn2->styleSheet() != style)
        ui->balanceBtn2->setStyleSheet(style);
}

void QuelmoAudio::on_balanceBtn1_toggled(bool checked)
{
    const int c = AppData::currentChannel.load();
    // Graphic mode puts every band on the fixed frequency and Q of its place
    // (other types become flat peaks): the parametric bands are gone, so it
    // asks first, as the equaliser reset does. No leaves the mode as it is.
    if (!checked && !askToReplaceParametricBands()) {
        const QSignalBlocker block(ui->balanceBtn1);
        ui->balanceBtn1->setChecked(true);
        return;
    }
    // The switch to graphic moves the bands to their fixed places: the plot
    // shows them once the processor has taken the mode (onWriteDone).
    writes->post(EqModeWrite{c, checked ? XDSP_EQ_PEQ : XDSP_EQ_GEQ});
    ui->balanceBtn1->setText(checked ? tr("参量均衡") : tr("图示均衡"));
    ui->eqPlot->setChannelEqMode(c, checked ? XDSP_EQ_PEQ : XDSP_EQ_GEQ);
    for (int band = 0; band < AppData::kEqBandCount; ++band) {
        if (EqCtrlWidget* editor = bandEditor(band))
            editor->setGraphicEqMode(!checked);
    }
}

bool QuelmoAudio::askToReplaceParametricBands()
{
    return questiondialog::ask(nullptr, QStringLiteral("EqModeQuestion"), tr("提示"),
                               tr("切换到图示均衡将替换当前输出的参量均衡频段，是否继续？"), tr("是"), tr("否"));
}

// The equaliser of an output was written (or refused): the plot and, for
// the current output, the mode button and the band editors show it as the
// processor holds it.
void QuelmoAudio::showEqOf(int output)
{
    if (output == AppData::currentChannel.load()) {
        rebuildCurrentPlot();
        bool anyEnabled = false;
        for (int band = 0; band < AppData::kEqBandCount; ++band) {
            if (EqCtrlWidget* editor = bandEditor(band))
                anyEnabled = anyEnabled || editor->bandEnabled;
        }
        showEqActive(anyEnabled && writes->heldEqOn(output));
    } else {
        ui->eqPlot->refreshOtherChannels();
    }
}

void QuelmoAudio::sl_set_eq_type(int type)
{
    {
        const QSignalBlocker block(ui->balanceBtn1);
        ui->balanceBtn1->setChecked(type == 0);
        ui->balanceBtn1->setText(type == 0 ? tr("参量均衡") : tr("图示均衡"));
    }
    for (int band = 0; band < AppData::kEqBandCount; ++band) {
        if (EqCtrlWidget* editor = bandEditor(band))
            editor->setGraphicEqMode(type != 0);
    }
}

void QuelmoAudio::on_balanceBtn2_toggled(bool checked)
{
    Q_UNUSED(checked);
    // The dialog deletes itself when it closes: its answer arrives only
    // through its signals.
    auto* dlg = new RestoreBalance(nullptr);
    if (eqActive) {
        dlg->setMode(1);
        connect(dlg, &RestoreBalance::restore_balance, this, [this] {
            showEqActive(false);
            const int c = AppData::currentChannel.load();
            writes->post(EqSwitchWrite{c, false, false});
            ui->eqPlot->setEqBypass(c, true);
        });
        showEqActive(true);
    } else {
        dlg->setMode(0);
        connect(dlg, &RestoreBalance::eq_banlance, this, [this] {
            showEqActive(true);
            if (heldBandsFlat(*writes, AppData::currentChannel.load())) {
                showEqActive(false);
                return;
            }
            const int c = AppData::currentChannel.load();
            writes->post(EqSwitchWrite{c, true, false});
            ui->eqPlot->setEqBypass(c, false);
        });
        showEqActive(false);
    }
    dlg->exec();
}

void QuelmoAudio::sl_bqf_recovery(bool recoveryed)
{
    showEqActive(recoveryed);
}

void QuelmoAudio::on_balanceResetBtn_clicked()
{
    if (refuseWithoutLink())
        return;
    auto* dlg = new ResetEqPassDlg(nullptr);  // deletes itself when it closes
    connect(dlg, &ResetEqPassDlg::si_reset_eq, this, [this] {
        const int c = AppData::currentChannel.load();
        // Shown at once as the reset leaves the bands; the bands' places come
        // from the processor once it has taken the reset (onWriteDone).
        writes->post(EqResetWrite{c});
        ui->eqPlot->reloadAfterEqReset(c);
    });
    dlg->exec();
}

// --- Crossovers ------------------------------------------------------------------------

// Posts a filter of the current output (the worker writes the partner's
// while joined); a refusal shows the processor's filter again (onWriteDone).
void QuelmoAudio::writeCrossover(bool highPass, int enable, int characteristic, int freq, int slope)
{
    const int c = AppData::currentChannel.load();
    writes->post(CrossoverWrite{c, highPass, enable, characteristic, float(freq), slope});
    ui->eqPlot->sl_update_curv_xover(c, highPass ? 1 : 0, enable, characteristic, float(freq), slope);
}

// The characteristic the processor holds for the current output's filter
// once the writes on their way are through. The type list names only some
// of the processor's characteristics, so frequency and slope edits keep this
// one rather than the list's entry.
int QuelmoAudio::heldCharacteristic(bool highPass) const
{
    const std::optional<CrossoverWrite> f = writes->heldCrossover(AppData::currentChannel.load(), highPass);
    if (!f)
        return qMax(0, (highPass ? ui->hTypeCom : ui->lTypeCom)->currentIndex());
    return f->characteristic;
}

void QuelmoAudio::crossoverFrequencyChanged(bool highPass, int value)
{
    QComboBox* oct = highPass ? ui->hOctCom : ui->lOctCom;
    const int listType = highPass ? prevHighPassType : prevLowPassType;
    int enable = 0;
    int slope = 0;
    readSlope(listType, oct->currentIndex(), highPass ? lastHighPassSlope : lastLowPassSlope, &enable, &slope);
    // The high-pass never lies above the low-pass. A value held at the other
    // filter's is said beside its box: a high-pass at its low-pass leaves
    // the driver next to nothing to play.
    QSpinBox* held = nullptr;
    QString heldText;
    if (highPass && ui->lFreqSpin->value() < value) {
        value = ui->lFreqSpin->value();
        const QSignalBlocker block(ui->hFreqSpin);
        ui->hFreqSpin->setValue(value);
        held = ui->hFreqSpin;
        heldText = tr("高通已限制在低通频率 %1 Hz").arg(value);
    } else if (!highPass && ui->hFreqSpin->value() > value) {
        value = ui->hFreqSpin->value();
        const QSignalBlocker block(ui->lFreqSpin);
        ui->lFreqSpin->setValue(value);
        held = ui->lFreqSpin;
        heldText = tr("低通已限制在高通频率 %1 Hz").arg(value);
    }
    if (held)
        QToolTip::showText(held->mapToGlobal(QPoint(0, held->height())), heldText, held);
    writeCrossover(highPass, enable, heldCharacteristic(highPass), value, slope);
}

void QuelmoAudio::crossoverSlopeChanged(bool highPass, int index)
{
    const int listType = highPass ? prevHighPassType : prevLowPassType;
    int& last = highPass ? lastHighPassSlope : lastLowPassSlope;
    int enable = 0;
    int slope = 0;
    readSlope(listType, index, last, &enable, &slope);
    QSpinBox* freq = highPass ? ui->hFreqSpin : ui->lFreqSpin;
    writeCrossover(highPass, enable, heldCharacteristic(highPass), freq->value(), slope);
    if (enable)
        last = slope;
}

void QuelmoAudio::crossoverTypeChanged(bool highPass, int type)
{
    if (type < 0)
        return;
    QComboBox* oct = highPass ? ui->hOctCom : ui->lOctCom;
    int& prev = highPass ? prevHighPassType : prevLowPassType;
    int enable = 0;
    int slope = 0;
    readSlope(prev, oct->currentIndex(), highPass ? lastHighPassSlope : lastLowPassSlope, &enable, &slope);
    if (type != prev) {
        const bool lr = type == 2;
        fillSlopeList(oct, lr ? 2 : 0);
        prev = type;
        int entry = slopeEntry(lr ? 2 : 0, enable, slope);
        if (lr && entry == kLrOff)
            enable = 0;
        // Signals on: the slope handler posts an entry other than the
        // first, with the characteristic held until now; the type follows
        // in the same target's place.
        oct->setCurrentIndex(entry);
    }
    QSpinBox* freq = highPass ? ui->hFreqSpin : ui->lFreqSpin;
    writeCrossover(highPass, enable, type, freq->value(), slope);
}

void QuelmoAudio::on_hFreqSpin_valueChanged(int value) { crossoverFrequencyChanged(true, value); }
void QuelmoAudio::on_lFreqSpin_valueChanged(int value) { crossoverFrequencyChanged(false, value); }
void QuelmoAudio::on_hOctCom_currentIndexChanged(int index) { crossoverSlopeChanged(true, index); }
void QuelmoAudio::on_lOctCom_currentIndexChanged(int index) { crossoverSlopeChanged(false, index); }
void QuelmoAudio::on_hTypeCom_currentIndexChanged(int index) { crossoverTypeChanged(true, index); }
void QuelmoAudio::on_lTypeCom_currentIndexChanged(int index) { crossoverTypeChanged(false, index); }

void QuelmoAudio::showCrossover(int enable, int kind, int characteristic, float freq, int slope)
{
    const bool highPass = kind != 0;
    QSpinBox* freqBox = highPass ? ui->hFreqSpin : ui->lFreqSpin;
    QComboBox* typeCom = highPass ? ui->hTypeCom : ui->lTypeCom;
    QComboBox* oct = highPass ? ui->hOctCom : ui->lOctCom;
    int& prev = highPass ? prevHighPassType : prevLowPassType;
    const QSignalBlocker b1(freqBox);
    const QSignalBlocker b2(typeCom);
    const QSignalBlocker b3(oct);
    freqBox->setValue(int(freq));
    typeCom->setCurrentIndex(characteristic);
    (highPass ? lastHighPassSlope : lastLowPassSlope) = slope;
    if (characteristic != prev) {
        fillSlopeList(oct, characteristic == 2 ? 2 : 0);
        prev = characteristic;
    }
    oct->setCurrentIndex(slopeEntry(prev == 2 ? 2 : 0, enable, slope));
}

void QuelmoAudio::sl_xover_valueChange(int enable, int type, int function, float freq, int slope)
{
    showCrossover(enable, type, function, freq, slope);
}

void QuelmoAudio::sl_xover_timer_valueChange(int enable, int type, int function, float freq, int slope)
{
    showCrossover(enable, type, function, freq, slope);
    writes->post(CrossoverWrite{AppData::currentChannel.load(), type != 0, enable, function, freq, slope});
}

// --- Bands -------------------------------------------------------------------------------

// A band write was refused: the band's editor, which shows the processor's
// band again, ends its gesture (a slider still held would write the refused
// gain again every 300 ms, behind the box that reports it).
void QuelmoAudio::endBandEditorGesture(int band)
{
    if (EqCtrlWidget* editor = bandEditor(band))
        editor->endGesture();
}

void QuelmoAudio::sl_bqf_selected(int bqfId)
{
    for (EqCtrlWidget* editor : findChildren<EqCtrlWidget*>()) {
        if (editor->bandSelected)
            editor->setBandSelected(false);
    }
    if (EqCtrlWidget* editor = bandEditor(bqfId))
        editor->setBandSelected(true);
}

void QuelmoAudio::sl_bqf_valueChange(int eq_enable, int bqfID, int enable, int type, float freq, float gain, float Q)
{
    if (EqCtrlWidget* editor = bandEditor(bqfID))
        editor->setBand(eq_enable, AppData::currentChannel.load(), bqfID, enable, type, freq, Q, gain);
}

void QuelmoAudio::sl_bqf_timer_valueChange(int eq_enable, int bqfID, int enable, int type, float freq, float gain,
                                           float Q)
{
    const int c = AppData::currentChannel.load();
    // Only a change goes out: a handle clicked or held still writes nothing.
    if (bandHeld(*writes, c, bqfID, enable, type, freq, gain, Q))
        return;
    sl_bqf_valueChange(eq_enable, bqfID, enable, type, freq, gain, Q);
    // The worker writes the band and the joint partner's; a refusal comes
    // back to onWriteDone.
    writes->post(BandWrite{c, bqfID, enable, type, freq, Q, gain});
}

void QuelmoAudio::sl_timer_update_eqPlot(int channel_id, int bqfID, int enable, int type, float freq, float Q,
                                         float gain)
{
    // A slider held still writes nothing more; the plot shows every value
    // as it comes (si_ui_bqf_valueChanged).
    if (bandHeld(*writes, channel_id, bqfID, enable, type, freq, gain, Q))
        return;
    ui->eqPlot->sl_update_curv_bqf(channel_id, bqfID, enable, type, freq, Q, gain);
}

void QuelmoAudio::sl_EqCtrlWidget_gainDoublespin_Enter()
{
    int selected = -1;
    for (int band = 0; band < AppData::kEqBandCount; ++band) {
        EqCtrlWidget* editor = bandEditor(band);
        if (editor && editor->bandSelected) {
            selected = band;
            editor->setBandSelected(false);
        }
    }
    if (selected < 0)
        return;
    if (EqCtrlWidget* next = bandEditor((selected + 1) % AppData::kEqBandCount)) {
        next->focusFreqSpin();
        next->setBandSelected(true);
    }
}
