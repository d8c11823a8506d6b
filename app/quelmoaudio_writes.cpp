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
        if (current)
            refreshGainStrip(c);
        break;
    case WriteTarget::MasterVolume:
        refreshMasterVolume();
        break;
    case WriteTarget::Crossover:
        // The handle's transfer timer would go on sending the refused value
        // behind the box.
        if (current)
            ui->eqPlot->endGesture();
        ui->eqPlot->reloadCrossover(target.output, target.index);
        break;
    case WriteTarget::Band:
        ui->eqPlot->showLibraryBand(target.output, target.index);
        if (current)
            endBandEditorGesture(target.index);
        break;
    case WriteTarget::EqSwitch:
    case WriteTarget::EqMode:
    case WriteTarget::EqReset:
        showEqOf(target.output);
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
        refreshJoint();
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
    }
    reportRefusedEdit(status);
    writes->resume(target);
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
    case WriteTarget::Joint:
        showJointCopies();
        break;
    default:
        break;
    }
}

// A joint switched on has copied each leading output (the left one from left
// to right, else the right one) over its partner: gain, crossovers and
// equaliser. The curves of other outputs are reloaded, and the current
// output's strip and plot when it is one of the outputs copied over.
void QuelmoAudio::showJointCopies()
{
    if (writes->latestOf<JointWrite>(WriteTarget::joint()))
        return;  // a newer joint is on its way: shown when it lands
    const int joint = heldJoint();
    if (joint != XDSP_JOINT_LEFT_TO_RIGHT && joint != XDSP_JOINT_RIGHT_TO_LEFT)
        return;
    const int c = AppData::currentChannel.load();
    ChannelFrame* own = channelFrame(c);
    const bool left = own && own->currentIndexType() % 2 == 1;
    if (own && partnerChannel(c) >= 0 && left == (joint == XDSP_JOINT_RIGHT_TO_LEFT)) {
        refreshGainStrip(c);
        showEqOf(c);
    } else {
        ui->eqPlot->refreshOtherChannels();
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
