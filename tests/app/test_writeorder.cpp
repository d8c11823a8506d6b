// Every control of the main window that writes, against the simulated
// processor behind the fake hidapi, answering on time, late behind another
// write, or refusing: once the writes are through, what the processor holds
// (its own state, not the library's copy) is what the window shows, and a
// refusal was told exactly once.
#include "appdata.h"
#include "command_ids.h"
#include "quelmoaudio.h"
#include "widgets/channelframe.h"
#include "widgets/curveset.h"
#include "widgets/eqplot.h"
#include "widgets/outputlinkdlg.h"
#include "widgets/outputresetdlg.h"
#include "widgets/plothandle.h"
#include "widgets/reseteqpassdlg.h"
#include "widgets/restorebalancedlg.h"
#include "writequeue.h"

#include "dsp_sim_state.h"
#include "fakehid.h"
#include "mainwindow_sim.h"

#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using namespace dsp_sim;

using Edit = std::function<void(QuelmoAudio*)>;

template <class T>
T* child(QuelmoAudio* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

double wireGain(std::uint16_t wire)
{
    return wire / 10.0 - 60.0;
}

CustomEqPlot* plot(QuelmoAudio* w)
{
    return child<CustomEqPlot>(w, "eqPlot");
}

// A handle of the current output (band id, or a crossover's) dragged to
// (freq, gain) as the plot does it: selected, moved, and its transfer
// timer's tick.
void dragHandle(QuelmoAudio* w, int id, float freq, float gain)
{
    CustomEqPlot* p = plot(w);
    const int c = AppData::currentChannel.load();
    p->sl_bqfItem_selected(c, id);
    if (id == CustomEqPlot::kLowPassId || id == CustomEqPlot::kHighPassId)
        QMetaObject::invokeMethod(p, "sl_xoverItem_change", Qt::DirectConnection, Q_ARG(int, c), Q_ARG(int, id),
                                  Q_ARG(float, freq));
    else {
        // The handle's own move enables a band it moves off 0 dB.
        if (BqfItem* h = p->findBandItem(id, c))
            h->enable = std::fabs(gain) > 0.01f ? 1 : 0;
        QMetaObject::invokeMethod(p, "sl_bqfItem_change", Qt::DirectConnection, Q_ARG(int, c), Q_ARG(int, id),
                                  Q_ARG(float, freq), Q_ARG(float, gain));
    }
    QMetaObject::invokeMethod(p, "sl_data_update2dev", Qt::DirectConnection);
}

// Band 4 (id 3) at 1 kHz dragged to gain.
void dragBand(QuelmoAudio* w, float gain)
{
    dragHandle(w, 3, 1000.0f, gain);
}

// Where the processor's state and the window part, or empty.
QString mismatch(QuelmoAudio* w, const State& st, int c)
{
    const ChannelRecord& ch = st.outputs.at(std::size_t(c)).channel;
    QStringList out;
    auto expect = [&out](bool ok, const QString& what) {
        if (!ok)
            out << what;
    };
    const double gain = wireGain(wire::u16(ch, channel_rec::kGain));
    expect(std::fabs(child<QDoubleSpinBox>(w, "channelGainDSB")->value() - gain) < 0.05,
           QStringLiteral("gain box %1, processor %2").arg(child<QDoubleSpinBox>(w, "channelGainDSB")->value()).arg(gain));
    expect(child<QSlider>(w, "channelVolumeHSlider")->value() == int(std::lround(gain * 10)), QStringLiteral("gain slider"));
    expect(child<QPushButton>(w, "channelMuteBtn")->isChecked() == (ch[channel_rec::kMute] != 0), QStringLiteral("mute"));
    expect(child<QPushButton>(w, "phaseBtn")->isChecked() == (ch[channel_rec::kInvert] != 0), QStringLiteral("invert"));

    const int hp = wire::u16(ch, channel_rec::kHpFreq);
    const int lp = wire::u16(ch, channel_rec::kLpFreq);
    expect(child<QSpinBox>(w, "hFreqSpin")->value() == hp,
           QStringLiteral("high-pass box %1, processor %2").arg(child<QSpinBox>(w, "hFreqSpin")->value()).arg(hp));
    expect(child<QSpinBox>(w, "lFreqSpin")->value() == lp, QStringLiteral("low-pass box"));
    const BqfItem* hHandle = plot(w)->findBandItem(CustomEqPlot::kHighPassId, c);
    const BqfItem* lHandle = plot(w)->findBandItem(CustomEqPlot::kLowPassId, c);
    expect(hHandle && int(hHandle->freq) == hp,
           QStringLiteral("high-pass handle %1, processor %2").arg(hHandle ? hHandle->freq : -1).arg(hp));
    expect(lHandle && int(lHandle->freq) == lp, QStringLiteral("low-pass handle"));

    const bool eqOn = ch[channel_rec::kEqState] == channel_rec::kEqActive;
    bool anyActive = false;
    for (int b = 0; b < int(st.outputs.at(std::size_t(c)).bands.size()); ++b) {
        const BandRecord& r = st.outputs.at(std::size_t(c)).bands.at(std::size_t(b));
        const bool enabled = (r[band_rec::kTypeEnable] & 0x40) != 0;
        const double g = wireGain(wire::u16(r, band_rec::kGain));
        const bool active = enabled && std::fabs(g) > 0.01;
        anyActive = anyActive || active;
        const BqfItem* h = plot(w)->findBandItem(b, c);
        const double shown = eqOn && active ? g : 0.0;
        expect(h && std::fabs(h->position->coords().y() - shown) < 0.05,
               QStringLiteral("band %1 handle at %2, processor %3 (eq %4)")
                   .arg(b + 1)
                   .arg(h ? h->position->coords().y() : -99)
                   .arg(g)
                   .arg(eqOn ? "on" : "off"));
    }
    expect(child<QPushButton>(w, "balanceBtn2")->isChecked() == (eqOn && anyActive),
           QStringLiteral("EQ button %1, processor eq %2").arg(child<QPushButton>(w, "balanceBtn2")->isChecked()).arg(eqOn));
    expect(child<QPushButton>(w, "balanceBtn1")->isChecked() == (ch[channel_rec::kEqMode] == XDSP_EQ_PEQ),
           QStringLiteral("PEQ/GEQ button"));

    const double master = wireGain(wire::u16(st.master, master_rec::kGain));
    expect(std::fabs(child<QDoubleSpinBox>(w, "totalVolumeDSB")->value() - master) < 0.05, QStringLiteral("master box"));
    expect(child<QPushButton>(w, "totalMuteBtn")->isChecked() == (st.master[master_rec::kMute] != 0),
           QStringLiteral("master mute"));
    expect(child<QComboBox>(w, "audioSourceCom")->currentText() == AppData::sourceName(st.source[source_rec::kCurrent]),
           QStringLiteral("main source %1, processor %2")
               .arg(child<QComboBox>(w, "audioSourceCom")->currentText())
               .arg(st.source[source_rec::kCurrent]));
    expect(child<QComboBox>(w, "matrixSourceCom")->currentText() == AppData::sourceName(st.source[source_rec::kMix]),
           QStringLiteral("mix source"));
    expect(child<QPushButton>(w, "jointTestBtn")->isChecked() == (st.sys2[sys2_rec::kJoint] != 0), QStringLiteral("joint"));
    for (int o = 0; o < int(st.outputs.size()); ++o) {
        const std::uint16_t word = wire::u16(st.outputs.at(std::size_t(o)).channel, channel_rec::kSpeaker);
        const ChannelFrame* frame = w->channelFrame(o);
        expect(frame && frame->currentIndexType() == (word >> 10 & 0x3F) && frame->currentSpeakerType() == (word >> 4 & 0x3F),
               QStringLiteral("role of output %1").arg(o + 1));
    }
    return out.join(QStringLiteral("; "));
}

// Confirms the equaliser's bypass, restore and reset questions.
bool confirmEqDialogs(QWidget* w)
{
    if (auto* d = qobject_cast<RestoreBalance*>(w)) {
        QMetaObject::invokeMethod(d, "on_Confirm_clicked", Qt::QueuedConnection);
        return true;
    }
    if (auto* d = qobject_cast<ResetEqPassDlg*>(w)) {
        QMetaObject::invokeMethod(d, "on_sureBtn_clicked", Qt::QueuedConnection);
        return true;
    }
    return false;
}

enum class Answer { OnTime, Late, Refusing };

struct Row {
    const char* name;
    std::uint16_t command;  // what the edit's refused write is
    Edit prepare;           // made and written before the processor is late or refuses
    Edit edit;
};

Edit none()
{
    return [](QuelmoAudio*) {};
}

// Answers the output reset's question with its button name.
Edit outputReset(const char* button)
{
    return [button](QuelmoAudio* w) {
        QTimer::singleShot(0, [button] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (qobject_cast<OutResetDlg*>(top) && top->isVisible())
                    QMetaObject::invokeMethod(top->findChild<QPushButton*>(QLatin1String(button)), "click",
                                              Qt::QueuedConnection);
            }
        });
        child<QPushButton>(w, "outResetBtn")->click();
    };
}

// Output 0's frame takes a free role from its menu: the processor gives
// the output the role's crossovers.
void chooseFreeRole(QuelmoAudio* w)
{
    ChannelFrame* frame = w->channelFrame(0);
    for (int p = 1; p <= 8; ++p) {
        for (int b = 1; b <= 6; ++b) {
            QAction* action = frame->actionFor(p, b);
            if (action && action->isEnabled() && action != frame->currentAction) {
                action->trigger();
                return;
            }
        }
    }
    QFAIL("no free role");
}

QList<Row> rows()
{
    // A tuned output 0: band 4 at +3 dB, so the equaliser is on.
    const Edit tuned = [](QuelmoAudio* w) { dragBand(w, 3.0f); };
    const Edit bypassed = [](QuelmoAudio* w) {
        dragBand(w, 3.0f);
        QTRY_VERIFY(w->writeQueue()->idle());
        child<QPushButton>(w, "balanceBtn2")->click();
    };
    return {
        {"gain slider", cmd_id::kChannelRecord, none(),
         [](QuelmoAudio* w) { child<QSlider>(w, "channelVolumeHSlider")->setValue(-123); }},
        {"gain box", cmd_id::kChannelRecord, none(),
         [](QuelmoAudio* w) { child<QDoubleSpinBox>(w, "channelGainDSB")->setValue(-7.5); }},
        {"mute", cmd_id::kChannelRecord, none(), [](QuelmoAudio* w) { child<QPushButton>(w, "channelMuteBtn")->click(); }},
        {"phase invert", cmd_id::kChannelRecord, none(), [](QuelmoAudio* w) { child<QPushButton>(w, "phaseBtn")->click(); }},
        {"master slider", cmd_id::kMainVolume, none(),
         [](QuelmoAudio* w) { child<QSlider>(w, "totalVlumeHSlider")->setValue(-218); }},
        {"master mute", cmd_id::kMainVolume, none(), [](QuelmoAudio* w) { child<QPushButton>(w, "totalMuteBtn")->click(); }},
        {"main source", cmd_id::kSource, none(),
         [](QuelmoAudio* w) {
             QComboBox* box = child<QComboBox>(w, "audioSourceCom");
             box->setCurrentIndex(box->currentIndex() == 0 ? 1 : 0);
         }},
        // The output is bypassed: the switch-on goes out first.
        {"band handle", cmd_id::kBandEq, none(), [](QuelmoAudio* w) { dragBand(w, 6.0f); }},
        {"band handle on", cmd_id::kBandEq, tuned, [](QuelmoAudio* w) { dragBand(w, -4.5f); }},
        {"EQ bypass", cmd_id::kChannelRecord, tuned, [](QuelmoAudio* w) { child<QPushButton>(w, "balanceBtn2")->click(); }},
        {"EQ restore", cmd_id::kChannelRecord, bypassed,
         [](QuelmoAudio* w) { child<QPushButton>(w, "balanceBtn2")->click(); }},
        {"EQ reset", cmd_id::kChannelRecord, tuned, [](QuelmoAudio* w) { child<QPushButton>(w, "balanceResetBtn")->click(); }},
        {"PEQ/GEQ", cmd_id::kChannelRecord, tuned, [](QuelmoAudio* w) { child<QPushButton>(w, "balanceBtn1")->click(); }},
        {"high-pass box", cmd_id::kChannelRecord, none(), [](QuelmoAudio* w) { child<QSpinBox>(w, "hFreqSpin")->setValue(150); }},
        {"high-pass slope", cmd_id::kChannelRecord, none(),
         [](QuelmoAudio* w) { child<QComboBox>(w, "hOctCom")->setCurrentIndex(5); }},
        {"high-pass type", cmd_id::kChannelRecord, none(),
         [](QuelmoAudio* w) {
             QComboBox* box = child<QComboBox>(w, "hTypeCom");
             box->setCurrentIndex(box->currentIndex() == 1 ? 0 : 1);
         }},
        {"low-pass box", cmd_id::kChannelRecord, none(), [](QuelmoAudio* w) { child<QSpinBox>(w, "lFreqSpin")->setValue(5000); }},
        {"crossover handle", cmd_id::kChannelRecord, none(),
         [](QuelmoAudio* w) { dragHandle(w, CustomEqPlot::kHighPassId, 180.0f, 0.0f); }},
        {"role from a frame", cmd_id::kChannelRecord, none(), chooseFreeRole},
        {"output reset, clear", cmd_id::kSystem2, none(), outputReset("clearBtn")},
        {"output reset, defaults", cmd_id::kSystem2,
         chooseFreeRole, outputReset("defaultBtn")},
    };
}

} // namespace

Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Answer)

class WriteOrderTest : public QObject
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
    void open(const std::string& model, int modelIndex);
    void settle();
    QVector<double> curveOf(int c) const;

    QTemporaryDir workDir;
    std::shared_ptr<Processor> proc;
    QPointer<QuelmoAudio> window;
    std::unique_ptr<UserStandIn> user;
};

void WriteOrderTest::initTestCase()
{
    mainwindowsim::initSuite(workDir, 60000, 50);
}

void WriteOrderTest::open(const std::string& model, int modelIndex)
{
    proc = mainwindowsim::plugIn(model, modelIndex);
    window = mainwindowsim::showWindow();
    user = std::make_unique<UserStandIn>();
    user->handler = confirmEqDialogs;
    mainwindowsim::linkWindow(window);
    QVERIFY(proc->wait_idle());
}

void WriteOrderTest::cleanup()
{
    user.reset();
    if (proc)
        proc->clear_faults();
    mainwindowsim::closeWindow(window, proc);
}

// Every write through, every answer in, every queued reload done (a reload
// may post writes of its own, such as the switch-off of a flattened output).
void WriteOrderTest::settle()
{
    mainwindowsim::waitForWrites(window);
    QVERIFY(proc->wait_idle());
}

void WriteOrderTest::viewsEqualProcessor_data()
{
    QTest::addColumn<Edit>("prepare");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("command");
    QTest::addColumn<Answer>("answer");
    for (const Row& row : rows()) {
        const std::pair<Answer, const char*> answers[] = {
            {Answer::OnTime, "on time"}, {Answer::Late, "late"}, {Answer::Refusing, "refusing"}};
        for (const auto& [answer, label] : answers) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(row.name), QLatin1String(label))))
                << row.prepare << row.edit << int(row.command) << answer;
        }
    }
}

void WriteOrderTest::viewsEqualProcessor()
{
    QFETCH(Edit, prepare);
    QFETCH(Edit, edit);
    QFETCH(int, command);
    QFETCH(Answer, answer);
    open("KRVA524", 0);
    if (QTest::currentTestFailed())
        return;
    prepare(window);
    settle();
    const int boxesBefore = user->boxes.size();

    if (answer == Answer::Late) {
        // Output 1's mute is in flight, answered 300 ms late, when the edit is made.
        proc->add_fault(cmd_id::kChannelRecord, Fault::delay_by(std::chrono::milliseconds(300)), 1);
        AppData::setCurrentChannel(1);
        window->writeQueue()->post(OutputStateWrite{1, 0, 0.0f, 1, false});
        AppData::setCurrentChannel(0);
        QTRY_VERIFY(!proc->requests().empty());
    } else if (answer == Answer::Refusing) {
        proc->add_fault(std::uint16_t(command), Fault::answer(status::kRefused));
    }
    edit(window);
    settle();
    proc->clear_faults();

    const QString diff = mismatch(window, proc->state(), 0);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    if (answer == Answer::Refusing)
        QTRY_VERIFY(user->boxes.size() > boxesBefore);
    QTest::qWait(30);  // a second box would be open by now
    QCOMPARE(user->boxes.size() - boxesBefore, answer == Answer::Refusing ? 1 : 0);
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
