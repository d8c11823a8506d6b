/*
 * Builds one DelayChildWidget per output in a two-row grid and wires its signals to the group
 * handling. A panel's step delta moves the other members of its group through applyStepDelta;
 * after the panel's own write, sl_group_send gathers their shown delays into one group write,
 * through the main window's WriteQueue or straight to the library. Refusals, whether from a panel,
 * a direct group write or the queue, put the affected panels back on the held delays; the first
 * two also emit si_delay_refused.
 */
#include "delaydlg.h"
#include "ui_delaydlg.h"

#include "appdata.h"
#include "delaychild.h"
#include "writequeue.h"
#include "xdsp_product_v2.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

DelayDlg::DelayDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::DelayDlg)
{
    ui->setupUi(this);
    // Closing deletes the window, so the destructor's flush runs on every close.
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("延时"));
    buildDelayChannels();
}

DelayDlg::~DelayDlg()
{
    // A change made less than 300 ms before the window went is still waiting
    // for its panel's timer: write it now rather than lose it. Afterwards the
    // panels no longer reach this window, which is being destroyed.
    for (DelayChildWidget* panel : qAsConst(delayPanels))
        panel->closeDown();
    // Disconnected only after closeDown, so a value it flushes still brings its group write
    // through sl_group_send.
    for (DelayChildWidget* panel : qAsConst(delayPanels))
        panel->disconnect(this);
    delete ui;
}

void DelayDlg::buildDelayChannels()
{
    int inputs = 0;
    int outputs = 0;
    // Without a channel count the window stays empty.
    if (xdsp_get_product_mainChannels(&inputs, &outputs) < 0)
        return;
    delayPanels.clear();
    for (int i = 0; i < outputs; ++i) {
        QGroupBox* box = new QGroupBox(this);
        box->setMinimumSize(228, 257);
        box->setStyleSheet(QStringLiteral("QGroupBox{border:1px solid gray;}"));
        QVBoxLayout* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        DelayChildWidget* panel = new DelayChildWidget(box);
        boxLayout->addWidget(panel);
        panel->setDelayChannel(i);
        delayPanels.append(panel);
        // The first half of the outputs fill row 0 and the rest row 1: with 5 outputs, 0 and 1
        // above, 2 to 4 below.
        const int half = outputs / 2;
        if (i < half)
            ui->outSettingLay->addWidget(box, 0, i);
        else
            ui->outSettingLay->addWidget(box, 1, i - half);
        connect(panel, &DelayChildWidget::si_StepChange, this, &DelayDlg::propagateGroupStep);
        connect(panel, &DelayChildWidget::si_group_send, this, &DelayDlg::sl_group_send);
        connect(panel, &DelayChildWidget::si_refused, this, &DelayDlg::sl_refused);
    }
}

void DelayDlg::sl_DelayReadData()
{
    for (DelayChildWidget* panel : qAsConst(delayPanels))
        panel->readDelay();
}

int DelayDlg::groupOf(int index) const
{
    return index >= 0 && index < delayGroups.size() ? delayGroups.at(index) : 0;
}

void DelayDlg::propagateGroupStep(int index, int delta)
{
    // Group 0 is no group. Each other member moves by the delta, clamped at its own ends; the
    // lists kept here are rebuilt by sl_group_send before any write.
    const int group = groupOf(index);
    if (group == 0)
        return;
    QVector<int> outputs;
    QVector<float> seconds;
    for (int i = 0; i < delayPanels.size(); ++i) {
        if (i == index || groupOf(i) != group)
            continue;
        DelayChildWidget* member = delayPanels.at(i);
        member->applyStepDelta(delta);
        outputs.append(i);
        seconds.append(static_cast<float>(member->lastGroupDelayMs() / 1000.0));
    }
    groupOutputs = outputs;
    groupSeconds = seconds;
    groupCount = outputs.size();
}

void DelayDlg::sl_group_send(int index)
{
    const int group = groupOf(index);
    if (group == 0)
        return;
    // The members of the sender's own group as they stand now: a panel of
    // another group moved in between must not replace them.
    groupOutputs.clear();
    groupSeconds.clear();
    for (int i = 0; i < delayPanels.size(); ++i) {
        if (i == index || groupOf(i) != group)
            continue;
        groupOutputs.append(i);
        groupSeconds.append(static_cast<float>(delayPanels.at(i)->shownDelayMs() / 1000.0));
    }
    groupCount = groupOutputs.size();
    if (WriteQueue* queue = WriteQueue::windowQueue()) {
        queue->post(DelayGroupWrite{groupOutputs, groupSeconds});
        return;
    }
    int noOutput = 0;
    float noSeconds = 0.0f;
    // With no other member the count is 0 and the library still gets a valid pointer for each
    // array.
    const int status = xdsp_audio_output_delayGroup_set(groupCount ? groupOutputs.constData() : &noOutput,
                                                        groupCount ? groupSeconds.constData() : &noSeconds,
                                                        groupCount);
    if (status != XDSP_OK) {
        showGroupFromLibrary(index);
        // Sent from inside the sender's slider step: ended once it is done.
        if (index >= 0 && index < delayPanels.size()) {
            DelayChildWidget* sender = delayPanels.at(index);
            QTimer::singleShot(0, sender, [sender] { sender->endGesture(); });
        }
        emit si_delay_refused(status);
    }
}

void DelayDlg::sl_refused(int index, int status)
{
    // The refusing panel has already shown the library's delay itself.
    showGroupFromLibrary(index);
    emit si_delay_refused(status);
}

void DelayDlg::sl_write_refused(int kind, int output, int index)
{
    Q_UNUSED(index);
    if (kind == WriteTarget::Delay && output >= 0 && output < delayPanels.size()) {
        delayPanels.at(output)->endGesture();
        delayPanels.at(output)->showLibraryDelay();
        showGroupFromLibrary(output);
    } else if (kind == WriteTarget::DelayGroup) {
        // Written for whichever member moved.
        for (DelayChildWidget* panel : delayPanels) {
            panel->endGesture();
            panel->showLibraryDelay();
        }
    }
}

void DelayDlg::showGroupFromLibrary(int index)
{
    const int group = groupOf(index);
    if (group == 0)
        return;
    for (int i = 0; i < delayPanels.size(); ++i) {
        if (i != index && groupOf(i) == group)
            delayPanels.at(i)->showLibraryDelay();
    }
}

void DelayDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape closes; every other key is accepted and dropped, so Enter reaching the window does
    // not trigger QDialog's default-button handling.
    if (event->key() == Qt::Key_Escape)
        close();
    else
        event->accept();
}
