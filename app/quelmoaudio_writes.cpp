// The main window's side of the write queue: the results of gesture writes,
// and the writes still waiting when the link is to be dropped or the window
// closes.
#include "quelmoaudio.h"
#include "ui_quelmoaudio.h"

#include "appdata.h"
#include "failureboxes.h"
#include "widgets/channelframe.h"
#include "widgets/eqplot.h"
#include "writequeue.h"

// A refused (or unanswered) write ends its gesture: the target's views show
// what the processor holds (the library's model is unchanged by a refused
// write, and the queue has dropped the target's newer values), for the
// current output or any other, the user is told once, and the target takes
// writes again.
void QuelmoAudio::onWriteDone(const WriteTarget& target, int status)
{
    if (shuttingDown())
        return;
    if (status == XDSP_OK) {
        showAcceptedWrite(target);
        return;
    }
    // A write that failed because the link is going is told with the loss.
    if (awaitLinkVerdict(target, status))
        return;
    qCDebug(lcWindow).noquote() << "write refused:" << status;
    const int c = AppData::currentChannel.load();
    const bool current = target.output == c;
    switch (target.kind) {
    case WriteTarget::OutputState:
    case WriteTarget::Crossover:
    case WriteTarget::Band:
    case WriteTarget::EqSwitch:
    case WriteTarget::EqMode:
    case WriteTarget::EqReset:
        showRefusedOutputWrite(target, target.output);
        // Joined (or about to be), the partner showed the value as well.
        if (heldJoint() != XDSP_JOINT_OFF) {
            if (const int partner = partnerChannel(target.output); partner >= 0)
                showRefusedOutputWrite(target, partner);
        }
        break;
    case WriteTarget::MasterVolume:
        refreshMasterVolume();
        break;
    case WriteTarget::Phase:
        if (current)
            refreshPhase();
        break;
    case WriteTarget::SpeakerRole:
    case WriteTarget::OutputReset:
    case WriteTarget::JointCopy:
        refreshSpeakerRoles();
        break;
    case WriteTarget::Joint:
        // The outputs the joint would have copied over showed the copy.
        refreshJoint();
        refreshGainStrip(c);
        rebuildCurrentPlot();
        break;
    case WriteTarget::Source:
        refreshSources(false);
        break;
    case WriteTarget::Delay:
    case WriteTarget::DelayGroup:
    case WriteTarget::Matrix:
        emit si_writeRefused(int(target.kind), target.output, target.index);
        break;
    case WriteTarget::Setting:
        // The Option menu's entries, and its dialog that made the write.
        refreshOptionMenus();
        emit si_writeRefused(int(target.kind), target.output, target.index);
        break;
    }
    reportRefusedEdit(status);
    writes->resume(target);
}

// The views of one output that showed a refused gain, filter or equaliser
// write show what the processor holds.
void QuelmoAudio::showRefusedOutputWrite(const WriteTarget& target, int output)
{
    const bool current = output == AppData::currentChannel.load();
    switch (target.kind) {
    case WriteTarget::OutputState:
        if (current)
            refreshGainStrip(output);
        break;
    case WriteTarget::Crossover:
        // The handle's transfer timer would go on sending the refused value
        // behind the box.
        if (current)
            ui->eqPlot->endGesture();
        ui->eqPlot->reloadCrossover(output, target.index);
        break;
    case WriteTarget::Band:
        ui->eqPlot->showLibraryBand(output, target.index);
        if (current)
            endBandEditorGesture(target.index);
        break;
    default:  // the equaliser's switch, mode or reset
        showEqOf(output);
        break;
    }
}

void QuelmoAudio::showAcceptedWrite(const WriteTarget& target)
{
    switch (target.kind) {
    case WriteTarget::EqMode:
    case WriteTarget::EqReset:
        showEqOf(target.output);
        break;
    case WriteTarget::SpeakerRole:
        ui->eqPlot->reloadCrossover(target.output, 0);
        ui->eqPlot->reloadCrossover(target.output, 1);
        break;
    case WriteTarget::OutputReset:
        if (const auto w = writes->latestOf<OutputResetWrite>(target); !w)
            sl_out_reset(lastOutputResetClear ? 0 : 1);
        break;
    case WriteTarget::JointCopy:
        ui->eqPlot->refreshOtherChannels();
        break;
    default:
        break;
    }
}

// Waits a little for the writes of the last gestures (each waits for its
// reply), so that nothing the user set is cut off by the goodbye; a
// processor that has not answered them by then is not waited for.
QVector<DeviceWrite> QuelmoAudio::sendPendingWrites()
{
    if (!writes)
        return {};
    writes->drainFor(linkTimings.pendingWritesMs);
    return takeUncarriedWrites();
}

void QuelmoAudio::logUnsentWrites(const QString& text)
{
    qCWarning(lcWindow).noquote() << text;
}

void QuelmoAudio::showUnsentWritesBox(const QString& text)
{
    // Not the window's box: the window is going.
    FailureBoxes::open(FailureBoxes::errorTitle(), text);
}
