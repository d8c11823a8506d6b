// The table of every control of the main window that writes, with the
// processor answering on time, late behind another write, or refusing
// (writeorder_table.h), and the orders of writes that used to overtake each
// other: once the writes are through, the processor holds what the window
// shows.
#include "writeorder_table.h"

#include <QtTest>

using namespace dsp_sim;
using namespace writeorder;


class WriteOrderTest : public QObject, public Bench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void viewsEqualProcessor_data();
    void viewsEqualProcessor();
    void bypassAfterQueuedSwitchOnLandsLast();
    void boxAfterDragLandsLast();
    void partnerWritesAreHeld();
    void crossoverShownAfterSwitchingOutputs();
    void refusalOfAnotherOutputIsShown();

private:
    QVector<double> curveOf(int c) const;

    QTemporaryDir workDir;
};

void WriteOrderTest::initTestCase()
{
    mainwindowsim::initSuite(workDir, 60000, 50);
}

void WriteOrderTest::cleanup()
{
    close();
}

void WriteOrderTest::viewsEqualProcessor_data()
{
    addRows({Answer::OnTime, Answer::Late, Answer::Refusing});
}

void WriteOrderTest::viewsEqualProcessor()
{
    runRow();
}

// A bypass clicked while the switch-on and the band of a drag still wait
// behind a write in flight goes out after them: the processor ends bypassed.
void WriteOrderTest::bypassAfterQueuedSwitchOnLandsLast()
{
    open("KRVA615", 1);
    if (QTest::currentTestFailed())
        return;
    proc->add_fault(cmd_id::kChannelRecord, Fault::hold(), 1);
    child<QPushButton>(window, "channelMuteBtn")->click();
    QTRY_COMPARE(proc->held_count(), std::size_t(1));
    dragBand(window, 3.6f);
    child<QPushButton>(window, "balanceBtn2")->click();
    QTRY_VERIFY(user->questions.isEmpty());
    QTRY_VERIFY(!child<QPushButton>(window, "balanceBtn2")->isChecked());
    proc->release_held();
    settle();
    const State st = proc->state();
    QCOMPARE(int(st.outputs[0].channel[channel_rec::kEqState]), int(channel_rec::kEqBypassed));
    const QString diff = mismatch(window, st, 0);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// A crossover box set right after a drag of its handle: the box's value is
// the last to reach the processor.
void WriteOrderTest::boxAfterDragLandsLast()
{
    open("KRVA524", 0);
    if (QTest::currentTestFailed())
        return;
    proc->set_latency(std::chrono::milliseconds(100));
    for (int i = 0; i < 5; ++i)
        dragHandle(window, CustomEqPlot::kHighPassId, 150.0f + 5.0f * float(i), 0.0f);
    child<QSpinBox>(window, "hFreqSpin")->setValue(187);
    settle();
    proc->set_latency(std::chrono::microseconds(0));
    QCOMPARE(int(wire::u16(proc->state().outputs[0].channel, channel_rec::kHpFreq)), 187);
    const QString diff = mismatch(window, proc->state(), 0);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// Joined outputs: the partner's band edit still on its way is what the
// output shows and keeps; switching to it raises another band without
// flattening the first.
void WriteOrderTest::partnerWritesAreHeld()
{
    open("KRVA615", 1);
    if (QTest::currentTestFailed())
        return;
    const int partner = window->partnerChannel(0);
    if (partner < 0)
        QSKIP("output 0 has no partner on this model");
    user->handler = [](QWidget* w) {
        auto* d = qobject_cast<OutLinkedDlg*>(w);
        if (d)
            QTimer::singleShot(0, d, [d] { emit d->si_sure(XDSP_JOINT_LEFT_TO_RIGHT); });
        return d != nullptr;
    };
    child<QPushButton>(window, "jointTestBtn")->click();
    settle();
    QVERIFY(child<QPushButton>(window, "jointTestBtn")->isChecked());
    proc->set_latency(std::chrono::milliseconds(300));
    window->sl_channelFrame_pressed(partner);
    dragHandle(window, 3, 1000.0f, 6.0f);
    window->sl_channelFrame_pressed(0);
    const BqfItem* shown = plot(window)->findBandItem(3, 0);
    QVERIFY(shown);
    QCOMPARE(shown->gain, 6.0f);
    dragHandle(window, 5, 2000.0f, 2.0f);
    settle();
    proc->set_latency(std::chrono::microseconds(0));
    const State st = proc->state();
    for (int out : {0, partner}) {
        QCOMPARE(wireGain(wire::u16(st.outputs[std::size_t(out)].bands[3], band_rec::kGain)), 6.0);
        QCOMPARE(wireGain(wire::u16(st.outputs[std::size_t(out)].bands[5], band_rec::kGain)), 2.0);
    }
    const QString diff = mismatch(window, st, 0);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// A crossover dragged and the output left and shown again while the write is
// on its way shows the dragged value, as the processor will hold it.
void WriteOrderTest::crossoverShownAfterSwitchingOutputs()
{
    open("KRVA524", 0);
    if (QTest::currentTestFailed())
        return;
    proc->set_latency(std::chrono::milliseconds(300));
    dragHandle(window, CustomEqPlot::kHighPassId, 180.0f, 0.0f);
    window->sl_channelFrame_pressed(1);
    window->sl_channelFrame_pressed(0);
    QCOMPARE(child<QSpinBox>(window, "hFreqSpin")->value(), 180);
    QCOMPARE(int(plot(window)->findBandItem(CustomEqPlot::kHighPassId, 0)->freq), 180);
    settle();
    proc->set_latency(std::chrono::microseconds(0));
    const QString diff = mismatch(window, proc->state(), 0);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// A band refused after its output is no longer current: the output's curve
// and equaliser go back to what the processor holds, with one box.
void WriteOrderTest::refusalOfAnotherOutputIsShown()
{
    open("KRVA524", 0);
    if (QTest::currentTestFailed())
        return;
    const QVector<double> flat = curveOf(0);
    proc->add_fault(cmd_id::kBandEq, Fault::answer(status::kRefused), 1);
    proc->add_fault(cmd_id::kBandEq, Fault::hold(), 1);
    dragBand(window, 6.0f);
    QTRY_COMPARE(proc->held_count(), std::size_t(1));
    // Output 0's label held down: its curve stays drawn beside the current one.
    window->channelLab(0)->pressed = true;
    window->sl_channelFrame_pressed(1);
    QVERIFY(!curveOf(0).isEmpty());
    QVERIFY(curveOf(0) != flat);
    proc->release_held();
    settle();
    QCOMPARE(curveOf(0), flat);
    QCOMPARE(int(proc->state().outputs[0].channel[channel_rec::kEqState]), int(channel_rec::kEqBypassed));
    QTRY_COMPARE(user->boxes.size(), 1);
    window->sl_channelFrame_pressed(0);
    settle();
    const QString diff = mismatch(window, proc->state(), 0);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// The values of the curve drawn for an output.
QVector<double> WriteOrderTest::curveOf(int c) const
{
    QVector<double> values;
    if (ChannelGraph* g = plot(window)->findChannelGraph(c)) {
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            values << std::round(it->value * 100.0) / 100.0;
    }
    return values;
}

QTEST_MAIN(WriteOrderTest)
#include "test_writeorder.moc"
