// The output strip of the main window: the current output, its frames,
// labels and car-picture icon, gain, mute, phase invert, phase angle, the
// left/right joint, the output reset and the delay and mixer windows.
#include "quelmoaudio.h"
#include "linkbound.h"
#include "ui_quelmoaudio.h"

#include "appdata.h"
#include "appresources.h"
#include "editrules.h"
#include "widgets/bandeditor.h"
#include "widgets/bandrules.h"
#include "widgets/carpicture.h"
#include "widgets/channelframe.h"
#include "widgets/delaydlg.h"
#include "widgets/eqplot.h"
#include "widgets/mixerdlg.h"
#include "widgets/outputlinkdlg.h"
#include "widgets/outputresetdlg.h"
#include "writequeue.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVector>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPhaseStep = 5.625f;
constexpr float kPhaseMax = 354.375f;
const char kPhaseDisabledStyle[] = "QDoubleSpinBox:disabled { color: gray;  }";

// Puts new minimum widths in force at once, the title bar's own layout
// first and then the window's, rather than when the posted layout requests
// run: the window manager sees the new minimum before the window's next
// state change.
void activateLayouts(QLayout* titleBar, QLayout* window)
{
    titleBar->activate();
    window->activate();
}

// Keys and wheel of the phase box step the angle by whole processor steps.
class PhaseStepFilter : public QObject
{
public:
    PhaseStepFilter(QObject* parent, std::function<void(int)> step)
        : QObject(parent), stepBy(std::move(step)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down)
                return true;
            break;
        }
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up) {
                stepBy(1);
                return true;
            }
            if (key == Qt::Key_Down) {
                stepBy(-1);
                return true;
            }
            break;
        }
        case QEvent::Wheel:
            if (box && !box->isEnabled())
                return true;
            stepBy(static_cast<QWheelEvent*>(event)->angleDelta().y() / 120);
            return true;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(int)> stepBy;
};

// The widgets of class W that layout holds, in its order.
template <class W> QVector<W*> widgetsIn(const QLayout* layout)
{
    QVector<W*> found;
    for (int i = 0; i < layout->count(); ++i)
        if (auto* w = qobject_cast<W*>(layout->itemAt(i)->widget()))
            found.append(w);
    return found;
}

// The widget of class W in layout that stands for output channel.
template <class W> W* widgetOfChannel(const QLayout* layout, int channel)
{
    for (W* w : widgetsIn<W>(layout))
        if (w->channelIndex == channel)
            return w;
    return nullptr;
}

// Every output frame shows the speaker roles held; only the current output
// keeps the selected style.
void showHeldRoles(const QLayout* grid, int current, const QList<int>& positions, const QList<int>& bands)
{
    for (ChannelFrame* frame : widgetsIn<ChannelFrame>(grid)) {
        frame->applyAllTypes(positions, bands);
        if (frame->channelIndex != current)
            frame->setSelectedStyle(false);
    }
}

} // namespace

// --- Lookups --------------------------------------------------------------------

ChannelFrame* QuelmoAudio::channelFrame(int channel) const
{
    return widgetOfChannel<ChannelFrame>(ui->channelGridLay, channel);
}

ChannelLab* QuelmoAudio::channelLab(int channel) const
{
    return widgetOfChannel<ChannelLab>(ui->channelVLay, channel);
}

// The partner is the library's (AppData::partnerOutput): the frames show the
// roles the library holds, and the worker and the plot ask the same rule.
ChannelFrame* QuelmoAudio::partnerFrame(int channel) const
{
    const int partner = partnerChannel(channel);
    return partner < 0 ? nullptr : channelFrame(partner);
}

int QuelmoAudio::partnerChannel(int channel) const
{
    return AppData::partnerOutput(channel);
}

// --- Frames and labels per model --------------------------------------------------

void QuelmoAudio::applyChannelLayout()
{
    QList<int> positions;
    QList<int> bands;
    heldSpeakerLists(positions, bands);
    ui->channelWidget->applySpeakerMap(positions, bands);

    const int frames = AppData::outputsForModel(AppData::modelType.load());
    const int shownLabels = frames ? frames : 16;

    for (int out = 0; out < frames; ++out) {
        ChannelFrame* frame = nullptr;
        if (frames == 16) {
            frame = new ChannelFrame(nullptr, 0, out);
            ui->channelGridLay->addWidget(frame, out % 2, out / 2, Qt::AlignCenter);
        } else {
            frame = new ChannelFrame(nullptr, 1, out);
            ui->channelGridLay->addWidget(frame, 0, out, Qt::AlignCenter);
        }
        frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(frame, &ChannelFrame::si_channel_selecte, this, &QuelmoAudio::sl_channelFrame_pressed);
        connect(frame, &ChannelFrame::si_channel_type_change, this,
                &QuelmoAudio::sl_exclusive_channel_type_change);
        frame->applyAllTypes(positions, bands);
        frame->setFocusPolicy(Qt::ClickFocus);
    }

    // Labels past the model's outputs are hidden and the spacers after the
    // last shown label go, so the shown labels fill the column.
    QLayout* lay = ui->channelVLay;
    int labelNo = 0;
    for (int i = 0; i < lay->count();) {
        QLayoutItem* item = lay->itemAt(i);
        if (auto* lab = qobject_cast<ChannelLab*>(item->widget())) {
            lab->setChannel(labelNo);
            connect(lab, &ChannelLab::si_channelLab_pressed, this, &QuelmoAudio::sl_channelLab_pressed);
            lab->setVisible(labelNo < shownLabels);
            ++labelNo;
        } else if (item->spacerItem() && labelNo >= shownLabels) {
            delete lay->takeAt(i);
            continue;
        }
        ++i;
    }

    // Wiring of the strip's widgets that the form does not connect by name.
    connect(ui->channelWidget, &CarHornWidget::si_peaker_select, this, &QuelmoAudio::sl_channelHornLab_pressed,
            Qt::UniqueConnection);
    connect(ui->PhaseValue, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &QuelmoAudio::onPhaseValueChanged, Qt::UniqueConnection);
    ui->PhaseValue->installEventFilter(new PhaseStepFilter(ui->PhaseValue, [this](int steps) {
        float v = phaseValue + float(steps) * kPhaseStep;
        if (std::fabs(v - 360.0f) < 0.01f || v > kPhaseMax)
            v = kPhaseMax;
        if (v < 0.0f)
            v = 0.0f;
        phaseValue = v;
        ui->PhaseValue->setValue(double(v));
    }));
    ui->channelVolumeHSlider->setPageStep(1);
    connectEqControls();
    for (int i = 1; i <= AppData::kEqBandCount; ++i) {
        if (auto* editor = findChild<EqCtrlWidget*>(QStringLiteral("eqWidget%1").arg(i)))
            editor->setBandNumber(i - 1);
    }
}

void QuelmoAudio::applyMaximizedLayout()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen)
        applyMaximizedLayout(screen->availableGeometry().width());
}

void QuelmoAudio::applyMaximizedLayout(int availableWidth)
{
    // The frames of one grid row share what is left of the width once the
    // window's and the grid's side margins and the spacings between the
    // columns are taken off, so the row never needs more than the screen.
    const QMargins windowMargins = ui->appLay->contentsMargins();
    const QMargins gridMargins = ui->channelGridLay->contentsMargins();
    const int columns = ui->channelGridLay->columnCount();
    const int rowWidth = availableWidth - windowMargins.left() - windowMargins.right() - gridMargins.left()
                         - gridMargins.right() - (columns - 1) * std::max(0, ui->channelGridLay->horizontalSpacing());
    const int frameWidth = std::max(0, rowWidth / columns);
    for (int out = 0; out < AppData::outputCount(); ++out) {
        if (ChannelFrame* frame = channelFrame(out)) {
            frame->setMinimumWidth(frameWidth);
            frame->updateGeometry();
        }
    }

    // The title-bar spacer puts the logo near the middle of the screen. It
    // takes no more than the rest of the title bar leaves, and nothing on a
    // screen narrower than the window's own minimum.
    int spacer = 0;
    if (ui->titleHLay->count() > 0 && ui->titleHLay->itemAt(0)->spacerItem())
        spacer = ui->titleHLay->itemAt(0)->spacerItem()->sizeHint().width();
    const int centred = availableWidth / 2 - 3 * ui->sceneToolBtn->width() - 5 * spacer - ui->typeLab->width()
                        - ui->logoLab->width() / 2;
    const int besideSpacer = ui->titleWidgetLay->minimumSize().width() - ui->widget->minimumWidth()
                             + windowMargins.left() + windowMargins.right();
    ui->widget->setFixedWidth(std::max(0, std::min(centred, availableWidth - besideSpacer)));
    // Set first: the layouts grow the window to its maximised minimum, a
    // resize that reads as one of a normal window (QWidget::resize drops the
    // maximised flag meanwhile) and must not be kept as its normal size.
    maximisedLayout = true;
    activateLayouts(ui->titleWidgetLay, layout());
    if (deviceLocked)
        showLockOverlay();
}

void QuelmoAudio::applyNormalLayout()
{
    for (int out = 0; out < AppData::outputCount(); ++out) {
        if (ChannelFrame* frame = channelFrame(out)) {
            frame->applyMinimumSize();
            frame->updateGeometry();
        }
    }
    ui->widget->setFixedWidth(115);
    activateLayouts(ui->titleWidgetLay, layout());
    maximisedLayout = false;
    if (deviceLocked)
        showLockOverlay();
}

// --- The current output -----------------------------------------------------------

void QuelmoAudio::setPartnerSelected(int channel, bool selected)
{
    if (ChannelFrame* partner = partnerFrame(channel))
        partner->setSelectedStyle(selected);
}

void QuelmoAudio::setCurrentOutput(int output)
{
    const int old = AppData::currentChannel.load();
    if (ChannelFrame* frame = channelFrame(old))
        frame->setSelectedStyle(false);
    if (ui->jointTestBtn->isChecked())
        setPartnerSelected(old, false);
    AppData::setCurrentChannel(output);
    if (ChannelFrame* frame = channelFrame(output))
        frame->setSelectedStyle(true);
    ui->channelWidget->linkedChannel = -1;
    if (ui->jointTestBtn->isChecked()) {
        if (ChannelFrame* partner = partnerFrame(output)) {
            partner->setSelectedStyle(true);
            ui->channelWidget->linkedChannel = partner->channelIndex;
        }
    }
    ui->channelWidget->highlightChannel(output);
}

void QuelmoAudio::highlightCurrentChannel()
{
    const int c = AppData::currentChannel.load();
    if (ChannelFrame* frame = channelFrame(c))
        frame->setSelectedStyle(true);
    if (ChannelLab* lab = channelLab(c))
        lab->setHighlighted(true);
    ui->channelWidget->highlightChannel(c);
}

void QuelmoAudio::showChannel(int channel)
{
    for (EqCtrlWidget* editor : findChildren<EqCtrlWidget*>()) {
        if (editor->bandSelected)
            editor->setBandSelected(false);
    }
    setCurrentOutput(channel);
    refreshGainStrip(channel);
    ui->eqPlot->selectChannel(channel, deviceLocked != 0);
    if (ChannelLab* lab = channelLab(channel))
        lab->setHighlighted(true);
}

void QuelmoAudio::sl_channelFrame_pressed(int channel_id)
{
    const int old = AppData::currentChannel.load();
    if (ChannelLab* lab = channelLab(old))
        lab->setHighlighted(false);
    ui->eqPlot->removeChannelGraph(old);
    ui->eqPlot->removeChannelItems(old);
    if (ChannelLab* lab = channelLab(old)) {
        if (lab->pressed)
            ui->eqPlot->ensureChannelGraph(old);
    }
    ui->eqPlot->removeChannelGraph(channel_id);
    ui->eqPlot->removeChannelItems(channel_id);
    showChannel(channel_id);
    ui->channelWidget->highlightChannel(channel_id);
    refreshPhase();
}

void QuelmoAudio::sl_channelHornLab_pressed(int idx, int type)
{
    if (idx == 0)
        return;
    for (ChannelFrame* frame : widgetsIn<ChannelFrame>(ui->channelGridLay)) {
        if (frame->currentIndexType() == idx && frame->currentSpeakerType() == type) {
            sl_channelFrame_pressed(frame->channelIndex);
            return;
        }
    }
}

void QuelmoAudio::sl_channelLab_pressed(int channel_id, bool isPressed)
{
    if (channel_id == AppData::currentChannel.load())
        return;
    if (isPressed)
        ui->eqPlot->ensureChannelGraph(channel_id);
    else
        ui->eqPlot->removeChannelGraph(channel_id);
}

// --- Gain, mute, phase invert ------------------------------------------------------

// Gain, mute and phase invert go to the processor through the worker: the
// strip shows the edit at once, and a refusal puts the strip back on the
// library's values (onWriteDone).
void QuelmoAudio::writeOutputState(bool gainToPartner)
{
    OutputStateWrite w;
    w.output = AppData::currentChannel.load();
    w.invert = ui->phaseBtn->isChecked() ? 1 : 0;
    w.gain = float(ui->channelGainDSB->value());
    w.mute = ui->channelMuteBtn->isChecked() ? 1 : 0;
    w.gainToPartner = gainToPartner;
    writes->post(w);
}

void QuelmoAudio::on_channelGainDSB_valueChanged(double gain)
{
    gain = dropNegativeZero(ui->channelGainDSB, gain);
    {
        const QSignalBlocker block(ui->channelVolumeHSlider);
        ui->channelVolumeHSlider->setValue(gainTenths(gain));
    }
    writeOutputState(true);
}

void QuelmoAudio::on_channelVolumeHSlider_valueChanged(int value)
{
    {
        const QSignalBlocker block(ui->channelGainDSB);
        ui->channelGainDSB->setValue(double(value) / 10.0);
    }
    writeOutputState(true);
}

void QuelmoAudio::on_channelMuteBtn_toggled(bool checked)
{
    ui->channelMuteBtn->setIcon(QIcon(AppResources::muteIconPath(checked)));
    writeOutputState(false);
}

void QuelmoAudio::on_phaseBtn_toggled(bool checked)
{
    ui->phaseBtn->setText(checked ? tr("反相") : tr("正相"));
    writeOutputState(false);
}

void QuelmoAudio::refreshGainStrip(int channel)
{
    // The writes still on their way are what the processor will hold.
    const std::optional<OutputStateWrite> held = writes->heldOutputState(channel);
    if (!held)
        return;
    const int invert = held->invert;
    const float gain = held->gain;
    const int mute = held->mute;
    const QSignalBlocker b1(ui->channelGainDSB);
    const QSignalBlocker b2(ui->channelVolumeHSlider);
    const QSignalBlocker b3(ui->phaseBtn);
    const QSignalBlocker b4(ui->channelMuteBtn);
    ui->channelGainDSB->setValue(double(gain));
    ui->channelVolumeHSlider->setValue(gainTenths(double(gain)));
    ui->phaseBtn->setChecked(invert != 0);
    ui->phaseBtn->setText(invert ? tr("反相") : tr("正相"));
    ui->channelMuteBtn->setIcon(QIcon(AppResources::muteIconPath(mute != 0)));
    ui->channelMuteBtn->setChecked(mute != 0);
}

// --- Phase angle ------------------------------------------------------------------

float QuelmoAudio::snapPhase(double degrees)
{
    const float v = float(degrees);
    float result = v;
    for (int i = 0; i < 64; ++i) {
        const float c = float(i) * kPhaseStep;
        const float d = float(i + 1) * kPhaseStep;
        if (c <= v && v < d) {
            result = (v - c >= d - v) ? d : c;
            break;
        }
    }
    if (std::fabs(result - 360.0f) < 0.01f)
        result = kPhaseMax;
    return result;
}

void QuelmoAudio::onPhaseValueChanged(double value)
{
    const float result = snapPhase(value);
    {
        const QSignalBlocker block(ui->PhaseValue);
        ui->PhaseValue->setValue(double(result));
    }
    phaseValue = result;
    // A refusal shows the processor's phase again (onWriteDone).
    writes->post(PhaseWrite{AppData::currentChannel.load(), result});
}

bool QuelmoAudio::phaseEligible(int band) const
{
    if (band == 6)
        return true;
    return AppData::isWideModel() && (band == 1 || band == 2);
}

void QuelmoAudio::showPhaseForBand(int channel, int band)
{
    const QSignalBlocker block(ui->PhaseValue);
    if (!phaseEligible(band)) {
        ui->PhaseValue->setValue(0.0);
        ui->PhaseValue->setEnabled(false);
        ui->PhaseValue->setStyleSheet(QLatin1String(kPhaseDisabledStyle));
        return;
    }
    float degrees = 0.0f;
    if (const auto w = writes->latestOf<PhaseWrite>(WriteTarget::phase(channel)))
        degrees = w->degrees;
    else
        xdsp_audio_output_phase_get(channel, &degrees);
    ui->PhaseValue->setEnabled(true);
    ui->PhaseValue->setValue(double(degrees));
    phaseValue = degrees;
}

void QuelmoAudio::refreshPhase()
{
    // The role on its way decides whether the output has a phase to set.
    const int c = AppData::currentChannel.load();
    const std::optional<SpeakerRoleWrite> role = writes->heldRole(c);
    showPhaseForBand(c, role ? role->band : 0);
}

// --- Speaker roles ----------------------------------------------------------------

void QuelmoAudio::sl_exclusive_channel_type_change(int indexType, int speakerType, int selected)
{
    const int c = AppData::currentChannel.load();
    for (ChannelFrame* frame : widgetsIn<ChannelFrame>(ui->channelGridLay)) {
        if (frame->channelIndex != c)
            frame->exclusiveTypeChange(indexType, speakerType, selected != 0);
    }
    // The role's crossovers are shown once the processor has taken it; a
    // refusal puts every frame, the car picture and the phase box back to
    // the roles the processor holds (onWriteDone).
    if (selected)
        writes->post(SpeakerRoleWrite{c, indexType, speakerType});
    ui->channelWidget->setSpeakerState(indexType, speakerType, selected != 0);
    showPhaseForBand(c, speakerType);
}

void QuelmoAudio::setRoleButtonsEnabled(bool enabled)
{
    for (int out = 0; out < AppData::outputCount(); ++out) {
        if (ChannelFrame* frame = channelFrame(out))
            frame->setSpeakerButtonEnabled(enabled);
    }
}

void QuelmoAudio::rebuildCurrentPlot()
{
    const int c = AppData::currentChannel.load();
    ui->eqPlot->removeChannelGraph(c);
    ui->eqPlot->removeChannelItems(c);
    ui->eqPlot->selectChannel(c, deviceLocked != 0);
    ui->eqPlot->refreshOtherChannels();
}

bool QuelmoAudio::refusedWhileLocked()
{
    if (!deviceLocked)
        return false;
    showErrorDialog(AppData::errorText(XDSP_ERR_ENCRYPTED));
    return true;
}

void QuelmoAudio::refreshSpeakerRoles()
{
    const int c = AppData::currentChannel.load();
    QList<int> positions;
    QList<int> bands;
    heldSpeakerLists(positions, bands);
    showHeldRoles(ui->channelGridLay, c, positions, bands);
    showPhaseForBand(c, c < bands.size() ? bands.at(c) : 0);
    ui->channelWidget->linkedChannel = -1;
    if (ui->jointTestBtn->isChecked()) {
        if (ChannelFrame* partner = partnerFrame(c)) {
            partner->setSelectedStyle(true);
            ui->channelWidget->linkedChannel = partner->channelIndex;
        }
    }
    ui->channelWidget->clearSpeakers();
    ui->channelWidget->applySpeakerMap(positions, bands);
    refreshGainStrip(c);
    rebuildCurrentPlot();
    if (ChannelLab* lab = channelLab(c))
        lab->setHighlighted(true);
    ui->channelWidget->highlightChannel(c);
}

// --- Output joint -----------------------------------------------------------------

void QuelmoAudio::on_jointTestBtn_toggled(bool checked)
{
    const int c = AppData::currentChannel.load();
    if (deviceLocked) {
        const QSignalBlocker block(ui->jointTestBtn);
        ui->jointTestBtn->setChecked(!checked);
    }
    if (refusedWhileLocked())
        return;
    if (!checked) {
        // A refusal shows the processor's joint again (onWriteDone).
        writes->post(JointWrite{XDSP_JOINT_OFF});
        setRoleButtonsEnabled(true);
        setPartnerSelected(c, false);
        ui->channelWidget->linkedChannel = -1;
        ui->channelWidget->highlightChannel(c);
        return;
    }

    bool pairFound = false;
    for (int out = 0; out < AppData::outputCount() && !pairFound; ++out)
        pairFound = channelFrame(out) && partnerFrame(out);
    if (!pairFound) {
        {
            const QSignalBlocker block(ui->jointTestBtn);
            ui->jointTestBtn->setChecked(false);
        }
        writes->post(JointWrite{XDSP_JOINT_OFF});
        showErrorDialog(tr("没有可联调声道"));
        return;
    }

    // Ok accepts the dialog, so the button stays checked; Cancel, Escape and
    // the close button reject it, which leaves the joint as it was (off) and
    // the button unchecked. The dialog is disposed of once exec() returns.
    auto* dlg = new OutLinkedDlg(this);
    QPointer<OutLinkedDlg> guard(dlg);
    connect(dlg, &OutLinkedDlg::si_sure, this, [this, dlg](int flag) {
        if (flag == 0) {  // no direction chosen: nothing to link
            dlg->reject();
            return;
        }
        writes->post(JointWrite{flag});
        dlg->accept();
        const int cur = AppData::currentChannel.load();
        ChannelFrame* partner = partnerFrame(cur);
        if (partner)
            partner->setSelectedStyle(true);
        ui->channelWidget->linkedChannel = partner ? partner->channelIndex : -1;
        setRoleButtonsEnabled(false);
        rebuildCurrentPlot();
        refreshGainStrip(cur);
    });
    connect(dlg, &OutLinkedDlg::si_cancel, dlg, &QDialog::reject);
    connect(dlg, &QDialog::rejected, this, [this] {
        {
            const QSignalBlocker block(ui->jointTestBtn);
            ui->jointTestBtn->setChecked(false);
        }
        ui->channelWidget->linkedChannel = -1;
    });
    dlg->exec();
    delete guard.data();
    ui->channelWidget->highlightChannel(AppData::currentChannel.load());
}

void QuelmoAudio::refreshJoint()
{
    const int c = AppData::currentChannel.load();
    const int joint = heldJoint();
    {
        const QSignalBlocker block(ui->jointTestBtn);
        ui->jointTestBtn->setChecked(joint != XDSP_JOINT_OFF);
    }
    ChannelFrame* partner = partnerFrame(c);
    if (joint != XDSP_JOINT_OFF) {
        if (partner)
            partner->setSelectedStyle(true);
        ui->channelWidget->linkedChannel = partner ? partner->channelIndex : -1;
        setRoleButtonsEnabled(false);
    } else {
        ui->channelWidget->linkedChannel = -1;
        if (partner)
            partner->setSelectedStyle(false);
        setRoleButtonsEnabled(true);
    }
    ui->channelWidget->highlightChannel(c);
}

// --- Output reset -----------------------------------------------------------------

void QuelmoAudio::on_outResetBtn_clicked()
{
    if (refusedWhileLocked() || refuseWithoutLink())
        return;
    // The dialog deletes itself when it closes; exec() hands back nothing
    // that is read afterwards.
    // The window shows the roles once the processor has taken the reset
    // (onWriteDone calls sl_out_reset).
    auto* dlg = new OutResetDlg(nullptr);
    connect(dlg, &OutResetDlg::si_out_reset, this,
            [this](int choose) {
                lastOutputResetClear = choose == 0;
                writes->post(OutputResetWrite{choose == 0});
            });
    dlg->exec();
}

void QuelmoAudio::heldSpeakerLists(QList<int>& positions, QList<int>& bands) const
{
    const int n = AppData::outputCount();
    for (int i = 0; i < n; ++i) {
        const std::optional<SpeakerRoleWrite> role = writes->heldRole(i);
        positions.insert(i, role ? role->position : 0);
        bands.insert(i, role ? role->band : 0);
    }
}

// The joint once the writes on their way are through.
int QuelmoAudio::heldJoint() const
{
    return writes->heldJoint();
}

void QuelmoAudio::sl_out_reset(int _choose)
{
    const int c = AppData::currentChannel.load();
    QList<int> positions;
    QList<int> bands;
    heldSpeakerLists(positions, bands);
    showHeldRoles(ui->channelGridLay, c, positions, bands);

    if (_choose == 1 && ui->jointTestBtn->isChecked()) {
        const int joint = heldJoint();
        ChannelFrame* partner = partnerFrame(c);
        if (partner)
            partner->setSelectedStyle(true);
        ui->channelWidget->linkedChannel = partner ? partner->channelIndex : -1;
        bool pair = false;
        for (int out = 0; out < AppData::outputCount(); ++out) {
            ChannelFrame* own = channelFrame(out);
            ChannelFrame* other = own ? partnerFrame(out) : nullptr;
            if (!other)
                continue;
            pair = true;
            if (AppData::leadsJoint(own->currentIndexType(), joint))
                writes->post(JointCopyWrite{out, other->channelIndex});
        }
        if (pair) {
            setRoleButtonsEnabled(false);
            rebuildCurrentPlot();
        } else {
            {
                const QSignalBlocker block(ui->jointTestBtn);
                ui->jointTestBtn->setChecked(false);
            }
            ui->channelWidget->linkedChannel = -1;
            writes->post(JointWrite{XDSP_JOINT_OFF});
        }
    } else if (_choose == 0 && ui->jointTestBtn->isChecked()) {
        for (ChannelFrame* frame : widgetsIn<ChannelFrame>(ui->channelGridLay)) {
            if (frame->channelIndex != c)
                frame->setSelectedStyle(false);
        }
        ui->channelWidget->linkedChannel = -1;
    }

    ui->channelWidget->clearSpeakers();
    ui->channelWidget->applySpeakerMap(positions, bands);
    refreshGainStrip(c);
    rebuildCurrentPlot();
    if (ChannelLab* lab = channelLab(c))
        lab->setHighlighted(true);
    ui->channelWidget->highlightChannel(c);
    refreshPhase();
}

// --- Delay and mixer windows --------------------------------------------------------

void QuelmoAudio::on_DelayBtn_clicked()
{
    if (refusedWhileLocked())
        return;
    auto* dlg = linkbound::track(new DelayDlg(this));
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowModality(Qt::WindowModal);
    connect(this, &QuelmoAudio::si_DelayReadData, dlg, &DelayDlg::sl_DelayReadData);
    connect(dlg, &DelayDlg::si_delay_refused, this, &QuelmoAudio::reportRefusedEdit);
    connect(this, &QuelmoAudio::si_writeRefused, dlg, &DelayDlg::sl_write_refused);
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    dlg->move(origin.x() + (width() - dlg->width()) / 2, origin.y() + (height() - dlg->height()) / 2);
    dlg->show();
}

void QuelmoAudio::on_matrixBtn_clicked()
{
    if (refusedWhileLocked())
        return;
    auto* dlg = linkbound::track(new MatrixSettingDlg(this));
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QuelmoAudio::si_writeRefused, dlg, &MatrixSettingDlg::sl_write_refused);
    dlg->setWindowModality(Qt::WindowModal);
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    dlg->move(origin.x() + (width() - dlg->width()) / 2, origin.y() + (height() - dlg->height()) / 2 - 15);
    dlg->show();
}

// --- Start-up refresh ---------------------------------------------------------------

void QuelmoAudio::initialRefresh()
{
    refreshSources(false);
    refreshMasterVolume();
    refreshJoint();
    showChannel(0);
}
