// The table of every control of the main window that writes, with the
// processor answering on time, late behind another write, or refusing
// (writeorder_table.h), and the orders of writes that used to overtake each
// other: once the writes are through, the processor holds what the window
// shows.
#include "writeorder_table.h"
#include "widgets/carpicture.h"
#include "widgets/hornlab.h"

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
    void clickAfterQueuedDragLandsLast_data();
    void clickAfterQueuedDragLandsLast();
    void boxAfterDragLandsLast();
    void partnerWritesAreHeld();
    void editShownAfterSwitchingOutputs_data();
    void editShownAfterSwitchingOutputs();
    void refusalOfAnotherOutputIsShown();
    void choiceLandsAfterTheProcessorsOwnChange();
    void jointCopyIsShownWhileOnItsWay_data();
    void jointCopyIsShownWhileOnItsWay();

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

void WriteOrderTest::clickAfterQueuedDragLandsLast_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Held>("held");
    auto band4 = [](const State& st) { return wireGain(wire::u16(st.outputs[0].bands[3], band_rec::kGain)); };
    QTest::newRow("EQ bypass") << "balanceBtn2" << Held([](const State& st) {
        return st.outputs[0].channel[channel_rec::kEqState] == channel_rec::kEqBypassed ? QString()
                                                                                          : QStringLiteral("not bypassed");
    });
    QTest::newRow("EQ reset") << "balanceResetBtn" << Held([band4](const State& st) {
        return std::fabs(band4(st)) < 0.05 ? QString() : QStringLiteral("band 4 at %1 dB after the reset").arg(band4(st));
    });
    QTest::newRow("PEQ/GEQ") << "balanceBtn1" << Held();  // the mode switched: below
}

// A bypass, reset or mode switch clicked while the switch-on and the band of
// a drag still wait behind a write in flight goes out after them: the
// processor ends as the click leaves the output.
void WriteOrderTest::clickAfterQueuedDragLandsLast()
{
    QFETCH(QString, button);
    QFETCH(Held, held);
    open("KRVA615", 1);
    if (QTest::currentTestFailed())
        return;
    const bool peqBefore = child<QPushButton>(window, "balanceBtn1")->isChecked();
    proc->add_fault(cmd_id::kChannelRecord, Fault::hold(), 1);
    child<QPushButton>(window, "channelMuteBtn")->click();
    QTRY_COMPARE(proc->held_count(), std::size_t(1));
    dragBand(window, 3.6f);
    child<QPushButton>(window, button.toLatin1().constData())->click();
    QTRY_VERIFY(user->questions.isEmpty());
    if (button == QLatin1String("balanceBtn2"))
        QTRY_VERIFY(!child<QPushButton>(window, "balanceBtn2")->isChecked());  // shown bypassed at once
    proc->release_held();
    settle();
    const State st = proc->state();
    QString diff = held ? held(st) : QString();
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    if (button == QLatin1String("balanceBtn1"))
        QVERIFY((st.outputs[0].channel[channel_rec::kEqMode] == XDSP_EQ_PEQ) != peqBefore);
    diff = mismatch(window, st, 0);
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

namespace {

// Output 0 takes a subwoofer role from its frame's menu (a role whose
// phase can be set).
void takeSubwooferRole(QuelmoAudio* w)
{
    ChannelFrame* frame = w->channelFrame(0);
    for (int p : {3, 4, 6}) {  // left, right and front subwoofer
        QAction* action = frame->actionFor(p, 6);
        if (action && action->isEnabled() && action != frame->currentAction) {
            action->trigger();
            return;
        }
    }
    QFAIL("no free subwoofer role");
}

} // namespace

// What a view shows of an edit on its way, or empty.
using Shown = std::function<QString(QuelmoAudio*)>;
Q_DECLARE_METATYPE(Shown)

void WriteOrderTest::editShownAfterSwitchingOutputs_data()
{
    QTest::addColumn<Edit>("prepare");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<Shown>("shown");
    // Output 7's subwoofer gives up its role: every subwoofer role is free.
    const Edit freeSubwoofer = [](QuelmoAudio* w) {
        w->sl_channelFrame_pressed(6);
        w->channelFrame(6)->actionFor(0, 0)->trigger();  // no role
        w->sl_channelFrame_pressed(0);
    };
    QTest::newRow("crossover handle") << none() << Edit([](QuelmoAudio* w) { dragHandle(w, CustomEqPlot::kHighPassId, 180.0f, 0.0f); })
                                      << Shown([](QuelmoAudio* w) {
                                             const int box = child<QSpinBox>(w, "hFreqSpin")->value();
                                             const int handle = int(plot(w)->findBandItem(CustomEqPlot::kHighPassId, 0)->freq);
                                             return box == 180 && handle == 180
                                                        ? QString()
                                                        : QStringLiteral("high-pass box %1, handle %2").arg(box).arg(handle);
                                         });
    QTest::newRow("subwoofer role") << freeSubwoofer << Edit(takeSubwooferRole) << Shown([](QuelmoAudio* w) {
        const bool phase = child<QDoubleSpinBox>(w, "PhaseValue")->isEnabled();
        const ChannelFrame* frame = w->channelFrame(0);
        const HornLab* icon = w->findChild<CarHornWidget*>()->hornLabFor(frame->currentIndexType(), frame->currentSpeakerType());
        return phase && icon && icon->highlighted
                   ? QString()
                   : QStringLiteral("phase box %1, icon %2").arg(phase ? "on" : "off").arg(icon && icon->highlighted ? "lit" : "dark");
    });
}

// An edit made and the output left and shown again while the write is on its
// way: the output shows the edit, as the processor will hold it.
void WriteOrderTest::editShownAfterSwitchingOutputs()
{
    QFETCH(Edit, prepare);
    QFETCH(Edit, edit);
    QFETCH(Shown, shown);
    open("KRVA524", 0);
    if (QTest::currentTestFailed())
        return;
    prepare(window);
    if (QTest::currentTestFailed())
        return;
    settle();
    proc->set_latency(std::chrono::milliseconds(300));
    edit(window);
    if (QTest::currentTestFailed())
        return;
    window->sl_channelFrame_pressed(1);
    window->sl_channelFrame_pressed(0);
    QString diff = shown(window);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    settle();
    proc->set_latency(std::chrono::microseconds(0));
    diff = shown(window);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("once through: ") + diff));
    diff = mismatch(window, proc->state(), 0);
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

// A source chosen while the processor's own source button is pressed: the
// processor's report (with a beat's reply) comes while the choice still
// waits behind another write, and the choice, landing after it, is what the
// combo keeps.
void WriteOrderTest::choiceLandsAfterTheProcessorsOwnChange()
{
    open("KRVA524", 0);
    if (QTest::currentTestFailed())
        return;
    QComboBox* box = child<QComboBox>(window, "audioSourceCom");
    QVERIFY(box->count() >= 3);
    const int chosen = box->currentIndex() == 0 ? 1 : 0;
    const int pressed = 3 - box->currentIndex() - chosen;  // neither the shown nor the chosen one
    QVERIFY(pressed >= 0 && pressed < box->count());
    const QString chosenName = box->itemText(chosen);
    proc->add_fault(cmd_id::kMainVolume, Fault::hold(), 1);
    child<QPushButton>(window, "totalMuteBtn")->click();
    QTRY_COMPARE(proc->held_count(), std::size_t(1));
    box->setCurrentIndex(chosen);
    proc->press_source_button(std::uint8_t(AppData::sourceIndex(box->itemText(pressed))));
    xdsp_link_clock_advance(5.0);  // the beat is due
    QCOMPARE(xdsp_dev_set_beat(), 0);
    QTRY_VERIFY(AppData::sourceName([] {
                    int source = 0;
                    xdsp_dev_sys_get_input_source(&source);
                    return source;
                }()) == box->itemText(pressed));  // the library took the report
    QTest::qWait(50);  // the window handles it
    QCOMPARE(box->currentText(), chosenName);
    proc->release_held();
    settle();
    QCOMPARE(AppData::sourceName(proc->state().source[source_rec::kCurrent]), chosenName);
    const QString diff = mismatch(window, proc->state(), 0);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void WriteOrderTest::jointCopyIsShownWhileOnItsWay_data()
{
    QTest::addColumn<int>("joint");
    QTest::addColumn<bool>("shownFirst");  // the output copied over is current when Link Output is clicked
    QTest::addColumn<bool>("editBehind");  // the leading output edited while the joint is on its way
    QTest::addColumn<int>("refused");      // the command the processor refuses, or none
    const int l2r = XDSP_JOINT_LEFT_TO_RIGHT;
    QTest::newRow("left to right, copied-over output shown") << l2r << true << false << 0;
    QTest::newRow("right to left, copied-over output shown") << int(XDSP_JOINT_RIGHT_TO_LEFT) << true << false << 0;
    QTest::newRow("left to right, switched to while on its way") << l2r << false << false << 0;
    QTest::newRow("left to right, leader edited behind it") << l2r << false << true << 0;
    QTest::newRow("joint refused, copied-over output shown") << l2r << true << false << int(cmd_id::kSystem2);
    QTest::newRow("joint refused, leader edited behind it") << l2r << false << true << int(cmd_id::kSystem2);
    QTest::newRow("leader's band behind it refused") << l2r << false << true << int(cmd_id::kBandEq);
}

// Link Output on while the processor has not answered yet: the output the
// joint copies over shows the copy at once (and the leader's edits made
// behind the joint, which reach it too), not the settings the copy replaces;
// after the answer, or a refusal of the joint or of an edit behind it, every
// view of both outputs is what the processor holds.
void WriteOrderTest::jointCopyIsShownWhileOnItsWay()
{
    QFETCH(int, joint);
    QFETCH(bool, shownFirst);
    QFETCH(bool, editBehind);
    QFETCH(int, refused);
    const bool jointRefused = refused == cmd_id::kSystem2;
    open("KRVA615", 1);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(window->partnerChannel(0), 1);  // output 0 the left, output 1 the right one
    const int leader = joint == XDSP_JOINT_LEFT_TO_RIGHT ? 0 : 1;
    const int copied = 1 - leader;
    // Output 0 tuned (gain, band 4, high-pass), output 1 muted, which the
    // copy leaves as it is.
    dragBand(window, 3.0f);
    child<QDoubleSpinBox>(window, "channelGainDSB")->setValue(-4.0);
    child<QSpinBox>(window, "hFreqSpin")->setValue(180);
    window->sl_channelFrame_pressed(1);
    child<QPushButton>(window, "channelMuteBtn")->click();
    settle();
    const State before = proc->state();
    QCOMPARE(partnerMismatch(before, 0, 1), QStringLiteral("partner 2 differs: gain, filters, equaliser, band 4"));

    user->handler = [joint](QWidget* w) {
        auto* d = qobject_cast<OutLinkedDlg*>(w);
        if (d)
            QTimer::singleShot(0, d, [d, joint] { emit d->si_sure(joint); });
        return d != nullptr;
    };
    // The processor takes the joint (or refuses it) at once and answers when released.
    proc->add_fault(cmd_id::kSystem2, Fault::hold(), 1);
    if (refused)
        proc->add_fault(std::uint16_t(refused), Fault::answer(status::kRefused), 1);
    window->sl_channelFrame_pressed(shownFirst ? copied : leader);
    const int boxesBefore = user->boxes.size();
    child<QPushButton>(window, "jointTestBtn")->click();
    QTRY_COMPARE(proc->held_count(), std::size_t(1));
    if (editBehind) {
        child<QDoubleSpinBox>(window, "channelGainDSB")->setValue(-5.5);
        dragHandle(window, 5, 2000.0f, 2.0f);
    }
    if (!shownFirst)
        window->sl_channelFrame_pressed(copied);
    QCOMPARE(AppData::currentChannel.load(), copied);
    if (!jointRefused) {
        // What the processor will hold unless it refuses an edit: the copy
        // made, and the edits behind it on both outputs.
        State expected = proc->state();
        if (editBehind) {
            for (const std::size_t out : {0u, 1u}) {
                Output& o = expected.outputs.at(out);
                wire::put_u16(o.channel, channel_rec::kGain, 600 - 55);
                BandRecord& b = o.bands.at(5);
                wire::put_u16(b, band_rec::kFreq, 2000);
                wire::put_u16(b, band_rec::kGain, 600 + 20);
                b[band_rec::kTypeEnable] |= 0x40;
            }
        }
        const QString diff = mismatch(window, expected, copied);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("on its way: ") + diff));
    }

    proc->release_held();
    settle();
    const State st = proc->state();
    QString diff = mismatch(window, st, copied);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    if (jointRefused)
        QCOMPARE(st.outputs.at(std::size_t(copied)), before.outputs.at(std::size_t(copied)));
    else
        QCOMPARE(partnerMismatch(st, leader, copied), QString());
    window->sl_channelFrame_pressed(leader);
    settle();
    diff = mismatch(window, proc->state(), leader);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("leader shown: ") + diff));
    if (refused)
        QTRY_VERIFY(user->boxes.size() > boxesBefore);
    QTest::qWait(30);  // a second box would be open by now
    QCOMPARE(user->boxes.size() - boxesBefore, refused ? 1 : 0);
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
