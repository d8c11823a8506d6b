// The main window's side of the write queue: the results of gesture writes,
// and the writes still waiting when the link is to be dropped.
#include "quelmoaudio.h"
#include "ui_quelmoaudio.h"

#include "appdata.h"
#include "widgets/eqplot.h"
#include "writequeue.h"

// A refused (or unanswered) write ends its gesture: the target's controls
// show what the library holds (its model is unchanged by a refused write,
// and the queue has dropped the target's newer values), the user is told
// once, and the target takes writes again.
void QuelmoAudio::onWriteDone(const WriteTarget& target, int status)
{
    if (status == XDSP_OK || shuttingDown)
        return;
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
        if (current) {
            // The handle's transfer timer would go on sending the refused
            // value behind the box.
            ui->eqPlot->endGesture();
            ui->eqPlot->reloadCrossover(c, target.index);
        }
        break;
    case WriteTarget::Band:
        if (current) {
            ui->eqPlot->showLibraryBand(c, target.index);
            endBandEditorGesture(target.index);
        }
        break;
    case WriteTarget::EqSwitch:
        if (current)
            rebuildCurrentPlot();
        break;
    }
    reportRefusedEdit(status);
    writes->resume(target);
}

// Waits a little for the writes of the last gestures (each waits for its
// reply), so that nothing the user set is cut off by the goodbye; a
// processor that has not answered them by then is not waited for.
void QuelmoAudio::sendPendingWrites()
{
    if (writes && !writes->drainFor(linkTimings.pendingWritesMs))
        writes->takeUnsent();
}
