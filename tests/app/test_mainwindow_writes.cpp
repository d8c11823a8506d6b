// The main window's gesture writes through the worker, against the simulated
// processor behind the fake hidapi: a gesture never waits for the processor,
// and what was written reaches the processor (or the library's model) when
// the window closes or the link drops with writes still on their way.
#include "appdata.h"
#include "command_ids.h"
#include "quelmoaudio.h"
#include "widgets/bandeditor.h"
#include "widgets/channelframe.h"
#include "widgets/eqplot.h"
#include "widgets/hornlab.h"
#include "unsentwrites.h"
#include "writequeue.h"

#include "dsp_sim_state.h"
#include "fakehid.h"
#include "mainwindow_sim.h"
#include "writelog.h"
#include "xdsp_link_internal.h"

#include <QtTest>

#include <QAction>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// Step i of a gesture; every step changes the value.
using Step = std::function<void(QuelmoAudio*, int)>;

template <class T>
T* child(QuelmoAudio* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

// A held slider or a dragged handle, step by step.
void gainSlider(QuelmoAudio* w, int i)
{
    child<QSlider>(w, "channelVolumeHSlider")->setValue(-10 * (i + 1));
}

void masterSlider(QuelmoAudio* w, int i)
{
    child<QSlider>(w, "totalVlumeHSlider")->setValue(-10 * (i + 1));
}

void highPassDrag(QuelmoAudio* w, int i)
{
    emit child<CustomEqPlot>(w, "eqPlot")->si_xover_timer_changed(1, 1, 0, 100.0f + 10.0f * float(i), 3);
}

// Band 4 (id 3) of output 0 as its handle's transfer timer reports a drag.
void bandDrag(QuelmoAudio* w, int i)
{
    emit child<CustomEqPlot>(w, "eqPlot")->si_bqf_timer_changed(1, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.0f + 0.5f * float(i),
                                                                   1.414f);
}

// Band 4's editor slider held: a move, then the editor's 300 ms tick.
void editorSlider(QuelmoAudio* w, int i)
{
    EqCtrlWidget* editor = child<EqCtrlWidget>(w, "eqWidget4");
    QSlider* slider = editor->findChild<QSlider*>(QStringLiteral("verticalSlider"));
    if (i == 0)
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 5));
    slider->setValue(10 + 5 * i);
    QVERIFY(QMetaObject::invokeMethod(editor->gainTimer, "timeout", Qt::DirectConnection));
}

// A control by its object name, or "parent/child".
QWidget* control(QuelmoAudio* w, const QString& path)
{
    QWidget* at = w;
    for (const QString& name : path.split(QLatin1Char('/')))
        at = at->findChild<QWidget*>(name);
    return at;
}

// What the window shows of every output's role (each frame's role and the
// roles its menu offers, the car picture's icons) and of the current
// output's strip.
QStringList shownRolesAndStrip(QuelmoAudio* w)
{
    QStringList shown;
    for (int out = 0; out < AppData::outputCount(); ++out) {
        const ChannelFrame* frame = w->channelFrame(out);
        QString offered;
        for (const QAction* a : frame->findChildren<QAction*>())
            offered += a->isEnabled() ? QLatin1Char('+') : QLatin1Char('-');
        shown << QStringLiteral("output %1: %2/%3 %4")
                     .arg(out + 1)
                     .arg(frame->currentIndexType())
                     .arg(frame->currentSpeakerType())
                     .arg(offered);
    }
    QString icons;
    for (const HornLab* lab : w->findChildren<HornLab*>())
        icons += lab->assigned ? QLatin1Char('+') : QLatin1Char('-');
    shown << QStringLiteral("car picture ") + icons;
    shown << QStringLiteral("strip %1 dB, mute %2")
                 .arg(child<QDoubleSpinBox>(w, "channelGainDSB")->value())
                 .arg(child<QPushButton>(w, "channelMuteBtn")->isChecked());
    return shown;
}

}  // namespace

Q_DECLARE_METATYPE(Step)

class MainWindowWritesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gestureNeverWaits_data();
    void gestureNeverWaits();
    void pendingWritesAtClose_data();
    void pendingWritesAtClose();
    void pendingWritesAtLinkLoss();
    void userEndsLinkWithoutWaiting_data();
    void userEndsLinkWithoutWaiting();
    void failedWriteIsToldWithTheLoss_data();
    void failedWriteIsToldWithTheLoss();
    void lossShowsWhatTheProcessorHolds();
    void writeInFlightIsToldApart_data();
    void writeInFlightIsToldApart();
    void systemCloseTellsWhatWasNotSent_data();
    void systemCloseTellsWhatWasNotSent();

private:
    void leaveWritesOnTheirWay();

    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QPointer<QuelmoAudio> window;
};

void MainWindowWritesTest::initTestCase()
{
    // No new link attempt after a loss while a case runs.
    mainwindowsim::initSuite(workDir, 60000, 50);
}

void MainWindowWritesTest::init()
{
    proc = mainwindowsim::plugIn("KRVA524", 0);
    window = mainwindowsim::showWindow();
    mainwindowsim::linkWindow(window);
    QVERIFY(proc->wait_idle());
    proc->clear_log();
}

void MainWindowWritesTest::cleanup()
{
    if (proc)
        proc->set_silent(false);
    xdsp_keepalive_manual(0);
    xdsp_link_set_reply_timeout_ms(4000);
    mainwindowsim::closeWindow(window, proc);
}

void MainWindowWritesTest::gestureNeverWaits_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("command");     // whose first answer the processor holds
    QTest::addColumn<QString>("control"); // shows the last step at once
    QTest::addColumn<double>("shown");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("gain slider") << Step(gainSlider) << int(cmd_id::kChannelRecord) << "channelGainDSB" << -20.0
                                 << QStringList{"out 0 -1.0 mute 0 inv 0", "out 0 -20.0 mute 0 inv 0"};
    QTest::newRow("master slider") << Step(masterSlider) << int(cmd_id::kMainVolume) << "totalVolumeDSB" << -20.0
                                   << QStringList{"master -1.0 mute 0", "master -20.0 mute 0"};
    QTest::newRow("crossover drag") << Step(highPassDrag) << int(cmd_id::kChannelRecord) << "hFreqSpin" << 290.0
                                    << QStringList{"hp 0 100", "hp 0 290"};
    QTest::newRow("band drag") << Step(bandDrag) << int(cmd_id::kBandEq) << "eqWidget4/gainDoublespin" << 10.5
                               << QStringList{"band 0/3 1.0", "band 0/3 10.5"};
    // The output's equaliser is off: the switch-on goes out first, and the
    // band held on the worker behind it.
    QTest::newRow("editor slider") << Step(editorSlider) << int(cmd_id::kBandEq) << "eqWidget4/gainDoublespin" << 10.5
                                   << QStringList{"eq 0 on", "band 0/3 1.0", "band 0/3 10.5"};
}

// The processor holds its answer to the first step: a step that waited for
// it would take the library's whole reply time-out (4 s).
void MainWindowWritesTest::gestureNeverWaits()
{
    QFETCH(Step, step);
    QFETCH(int, command);
    QFETCH(QString, control);
    QFETCH(double, shown);
    QFETCH(QStringList, sent);

    proc->add_fault(std::uint16_t(command), dsp_sim::Fault::hold(), 1);
    step(window, 0);
    QTRY_VERIFY(writelog::requests(*proc).size() >= 1);
    QTest::qWait(20);
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i < 20; ++i)
        step(window, i);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QCOMPARE(::control(window, control)->property("value").toDouble(), shown);
    const int before = command == cmd_id::kBandEq ? sent.size() - 2 : 0;
    QCOMPARE(writelog::requests(*proc).size(), before + 1);

    proc->release_held();
    QTRY_VERIFY(window->writeQueue()->idle());
    QVERIFY(proc->wait_idle());
    QCOMPARE(writelog::requests(*proc), sent);
    QCOMPARE(::control(window, control)->property("value").toDouble(), shown);
}

void MainWindowWritesTest::pendingWritesAtClose_data()
{
    QTest::addColumn<bool>("closeButton");  // else the window is closed by the system
    QTest::newRow("close button") << true;
    QTest::newRow("window closed") << false;
}

// The processor answers every request 20 ms late; the last value of every
// gesture reaches it before the goodbye, and nothing after.
void MainWindowWritesTest::pendingWritesAtClose()
{
    QFETCH(bool, closeButton);
    proc->set_timing(dsp_sim::Timing::fixed(std::chrono::milliseconds(20)));
    for (const Step& step : {Step(gainSlider), Step(masterSlider), Step(highPassDrag), Step(bandDrag)}) {
        for (int i = 0; i < 10; ++i)
            step(window, i);
    }
    QVERIFY(!window->writeQueue()->idle());
    if (closeButton) {
        child<QPushButton>(window, "closeBtn")->click();
        QTRY_VERIFY(!window->isVisible());
    } else {
        window->close();
    }
    QVERIFY(proc->wait_idle());
    const QStringList requests = writelog::requests(*proc);
    QCOMPARE(requests.count(QStringLiteral("goodbye")), 1);
    QCOMPARE(requests.last(), QStringLiteral("goodbye"));
    for (const char* last : {"out 0 -10.0 mute 0 inv 0", "master -10.0 mute 0", "hp 0 190", "band 0/3 5.5"})
        QVERIFY2(requests.contains(QLatin1String(last)), qPrintable(requests.join(QLatin1String(" | "))));
}

// What the processor, the library and the strip hold of output 0's gain,
// the master volume and band 4 of output 0.
struct Held {
    float gain = 0.0f;
    float master = 0.0f;
    float band = 0.0f;

    static Held library()
    {
        Held h;
        xdsp_audio_output_gain_get(0, nullptr, &h.gain, nullptr);
        xdsp_dev_sys_get_main_volume(&h.master, nullptr);
        xdsp_audio_output_eq_get_bqf(0, 3, nullptr, nullptr, nullptr, nullptr, &h.band);
        return h;
    }
    static Held processor(dsp_sim::Processor& proc)
    {
        Held h;
        proc.with_state([&h](dsp_sim::State& st) {
            auto dB = [](const std::uint8_t* p) { return float(dsp_sim::wire::u16(p)) / 10.0f - 60.0f; };
            h.gain = dB(&st.outputs[0].channel[dsp_sim::channel_rec::kGain]);
            h.master = dB(&st.master[dsp_sim::master_rec::kGain]);
            h.band = dB(&st.outputs[0].bands[3][dsp_sim::band_rec::kGain]);
        });
        return h;
    }
    static Held shown(QuelmoAudio* w)
    {
        Held h;
        h.gain = float(child<QDoubleSpinBox>(w, "channelGainDSB")->value());
        h.master = float(child<QDoubleSpinBox>(w, "totalVolumeDSB")->value());
        h.band = float(static_cast<QDoubleSpinBox*>(control(w, QStringLiteral("eqWidget4/gainDoublespin")))->value());
        return h;
    }
    void compare(const Held& o, const char* what) const
    {
        QVERIFY2(qRound(gain * 10) == qRound(o.gain * 10) && qRound(master * 10) == qRound(o.master * 10)
                     && qRound(band * 10) == qRound(o.band * 10),
                 qPrintable(QStringLiteral("%1: %2/%3/%4 against %5/%6/%7")
                                .arg(QLatin1String(what))
                                .arg(double(gain)).arg(double(master)).arg(double(band))
                                .arg(double(o.gain)).arg(double(o.master)).arg(double(o.band))));
    }
};

// The gain slider's first step in flight and never answered, then the
// slider, the master volume box (-21.8 dB) and a band drag waiting behind
// it: the writes the silent processor leaves on their way.
void MainWindowWritesTest::leaveWritesOnTheirWay()
{
    proc->set_silent(true);
    gainSlider(window, 0);
    QTRY_COMPARE(writelog::requests(*proc).size(), 1);  // unanswered
    for (int i = 1; i < 5; ++i)
        gainSlider(window, i);
    child<QDoubleSpinBox>(window, "totalVolumeDSB")->setValue(-21.8);
    for (int i = 0; i < 5; ++i)
        bandDrag(window, i);
}

// What those writes set last, in the order they were first posted.
static QVector<DeviceWrite> writesLeft()
{
    return {OutputStateWrite{0, 0, -5.0f, 0, true}, MasterVolumeWrite{-21.8f, 0},
            BandWrite{0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 3.0f}};
}

// The processor falls silent with writes on their way and the keep-alive
// gives it up: none of them becomes an edit of the library's model alone,
// one box names each as the user last set it, and once the processor
// answers and the link is read again the controls show what it holds.
void MainWindowWritesTest::pendingWritesAtLinkLoss()
{
    const Held before = Held::library();
    xdsp_link_set_reply_timeout_ms(2000);
    mainwindowsim::BoxWatcher boxes;
    leaveWritesOnTheirWay();

    xdsp_keepalive_manual(1);
    xdsp_keepalive_step(60);  // more than 5 s without a byte
    QTRY_COMPARE(window->currentLinkState(), 0);
    QTRY_COMPARE(boxes.texts.size(), 1);
    QCOMPARE(boxes.texts[0], unsentMessage(writesLeft(), UnsentCause::LinkLost));
    QVERIFY(!boxes.texts[0].contains(QStringLiteral("\u22121.0 dB")));  // the value overtaken in flight
    // The unanswered request ends with its time-out: it was told already.
    QTest::qWait(2300);
    QCOMPARE(boxes.texts.size(), 1);
    Held::library().compare(before, "library after the loss");
    Held::shown(window).compare(before, "shown after the loss");
    QCOMPARE(writelog::requests(*proc), (QStringList{"out 0 -1.0 mute 0 inv 0", "goodbye"}));

    xdsp_keepalive_manual(0);
    proc->set_silent(false);
    mainwindowsim::linkWindow(window);
    QTRY_VERIFY(window->writeQueue()->idle());
    QVERIFY(proc->wait_idle());
    Held::shown(window).compare(Held::processor(*proc), "shown after the relink");
    QCOMPARE(boxes.texts.size(), 1);
}

void MainWindowWritesTest::userEndsLinkWithoutWaiting_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("link button") << "linkBtn";
    QTest::newRow("close button") << "closeBtn";
}

// The user ends the link while the silent processor leaves writes on their
// way: the window goes on answering (a 20 ms ping never waits 0.5 s), the
// link ends, the writes are told as not sent in one box, and the time-out
// of the request in flight adds none.
void MainWindowWritesTest::userEndsLinkWithoutWaiting()
{
    QFETCH(QString, button);
    // A window that waited for the writes one by one would stand still a
    // second per write.
    xdsp_link_set_reply_timeout_ms(1000);
    mainwindowsim::BoxWatcher boxes;
    leaveWritesOnTheirWay();

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    QTimer ping;
    ping.setInterval(20);
    connect(&ping, &QTimer::timeout, this, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    auto* pressed = child<QPushButton>(window, button.toLatin1().constData());
    clock.start();
    ping.start();
    QTimer::singleShot(100, pressed, &QPushButton::click);
    QTRY_VERIFY(clock.elapsed() > 100 && window->currentLinkState() == 0 && !AppData::deviceLinked);
    if (button == QLatin1String("closeBtn"))
        QTRY_VERIFY(!window->isVisible());
    QTRY_COMPARE(boxes.texts.size(), 1);
    QTest::qWait(1300);  // the request in flight has timed out meanwhile
    ping.stop();
    QVERIFY2(worst < 500, qPrintable(QStringLiteral("the window stood still %1 ms").arg(worst)));
    QCOMPARE(boxes.texts, QStringList{unsentMessage(writesLeft(), UnsentCause::LinkClosedEarly)});
    QCOMPARE(writelog::requests(*proc).count(QStringLiteral("goodbye")), 1);
    QCOMPARE(writelog::requests(*proc).size(), 2);
}

void MainWindowWritesTest::failedWriteIsToldWithTheLoss_data()
{
    QTest::addColumn<bool>("unplug");  // else it falls silent, and the request times out before the loss
    QTest::newRow("pulled out") << true;
    QTest::newRow("timed out, then lost") << false;
}

// A gain box edit fails because the processor is gone: the failure is not
// told as a refusal or a time-out of its own but as an edit the lost link
// did not carry, with the value the user set last (when the processor falls
// silent, a second edit waits behind the unanswered one and is dropped with
// it).
void MainWindowWritesTest::failedWriteIsToldWithTheLoss()
{
    QFETCH(bool, unplug);
    mainwindowsim::BoxWatcher boxes;
    auto* box = child<QDoubleSpinBox>(window, "channelGainDSB");
    if (unplug) {
        fakehid::unplug();
        box->setValue(-9.0);
    } else {
        xdsp_link_set_reply_timeout_ms(300);
        proc->set_silent(true);
        box->setValue(-7.5);
        QTRY_COMPARE(writelog::requests(*proc).size(), 1);  // in flight, unanswered
        box->setValue(-9.0);
        QTRY_VERIFY(window->writeQueue()->idle());  // timed out
        QTest::qWait(200);
        QVERIFY(boxes.texts.isEmpty());  // the link's fate is not known yet
        xdsp_keepalive_manual(1);
        xdsp_keepalive_step(60);
    }
    QTRY_COMPARE(window->currentLinkState(), 0);
    QTRY_COMPARE(boxes.texts.size(), 1);
    QCOMPARE(boxes.texts[0], unsentMessage({OutputStateWrite{0, 0, -9.0f, 0, true}}, UnsentCause::LinkLost));
    QTest::qWait(QuelmoAudio::timings().verdictMs + 200);
    QCOMPARE(boxes.texts.size(), 1);
}

// A mute the processor took, then a gain edit it never answers and a role
// change waiting behind it, and the keep-alive gives the processor up: the
// message names what was not carried (the gain and the role, not the mute
// the processor holds), and before any relink every output's frame, the car
// picture and the strip show what the processor holds again.
void MainWindowWritesTest::lossShowsWhatTheProcessorHolds()
{
    xdsp_link_set_reply_timeout_ms(2000);
    mainwindowsim::BoxWatcher boxes;
    child<QPushButton>(window, "channelMuteBtn")->click();
    mainwindowsim::waitForWrites(window);
    QVERIFY(proc->wait_idle());
    proc->clear_log();
    const QStringList held = shownRolesAndStrip(window);

    proc->set_silent(true);
    gainSlider(window, 0);
    QTRY_COMPARE(writelog::requests(*proc).size(), 1);  // unanswered
    for (int i = 1; i < 5; ++i)
        gainSlider(window, i);
    const std::optional<SpeakerRoleWrite> role = mainwindowsim::takeFreeRole(window, 0);
    QVERIFY(role);
    QVERIFY(shownRolesAndStrip(window) != held);

    xdsp_keepalive_manual(1);
    xdsp_keepalive_step(60);  // more than 5 s without a byte
    QTRY_COMPARE(window->currentLinkState(), 0);
    QTRY_COMPARE(boxes.texts.size(), 1);
    QCOMPARE(shownRolesAndStrip(window), held);
    QCOMPARE(boxes.texts[0], unsentMessage({OutputStateWrite{0, 0, -5.0f, 0, true}, *role}, UnsentCause::LinkLost));
}

void MainWindowWritesTest::writeInFlightIsToldApart_data()
{
    QTest::addColumn<bool>("lost");  // else the user presses the link button
    QTest::newRow("link button") << false;
    QTest::newRow("link lost") << true;
}

// A mute in flight, never answered, and a band drag waiting behind it when
// the link ends: the processor may have applied the mute, so the box tells
// it as one that may not have reached the processor, and the band as not
// sent.
void MainWindowWritesTest::writeInFlightIsToldApart()
{
    QFETCH(bool, lost);
    xdsp_link_set_reply_timeout_ms(lost ? 2000 : 1000);
    mainwindowsim::BoxWatcher boxes;
    OutputStateWrite mute{0};
    QCOMPARE(xdsp_audio_output_gain_get(0, &mute.invert, &mute.gain, &mute.mute), 0);
    QCOMPARE(mute.mute, 0);
    mute.mute = 1;
    proc->set_silent(true);
    child<QPushButton>(window, "channelMuteBtn")->click();
    QTRY_COMPARE(writelog::requests(*proc).size(), 1);  // in flight, unanswered
    bandDrag(window, 4);
    if (lost) {
        xdsp_keepalive_manual(1);
        xdsp_keepalive_step(60);
        xdsp_keepalive_manual(0);
    } else {
        child<QPushButton>(window, "linkBtn")->click();
    }
    QTRY_COMPARE(window->currentLinkState(), 0);
    QTRY_COMPARE(boxes.texts.size(), 1);
    const DeviceWrite inFlight = mute;
    const DeviceWrite band = BandWrite{0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 3.0f};
    QCOMPARE(boxes.texts[0], unsentMessage({inFlight, band}, lost ? UnsentCause::LinkLost : UnsentCause::LinkClosedEarly,
                                           QStringList(), libraryHeldValue,
                                           [inFlight](const DeviceWrite& w) { return w == inFlight; }));
    QVERIFY(boxes.texts[0] != unsentMessage({inFlight, band}, lost ? UnsentCause::LinkLost : UnsentCause::LinkClosedEarly,
                                            QStringList(), libraryHeldValue));
}

void MainWindowWritesTest::systemCloseTellsWhatWasNotSent_data()
{
    QTest::addColumn<bool>("programEnds");  // else the window is closed while the program goes on
    QTest::newRow("window closed") << false;
    QTest::newRow("program ends") << true;
}

// The window goes otherwise than by its close button (the window manager
// closes it, or the program ends and main deletes it) while the silent
// processor leaves writes on their way: they are told as not sent, in a box
// of its own that outlives the window, or on standard error once no box can
// be read.
void MainWindowWritesTest::systemCloseTellsWhatWasNotSent()
{
    QFETCH(bool, programEnds);
    xdsp_link_set_reply_timeout_ms(1000);
    mainwindowsim::BoxWatcher boxes;
    leaveWritesOnTheirWay();
    const QString text = unsentMessage(writesLeft(), UnsentCause::LinkClosedEarly);
    if (programEnds) {
        QTest::ignoreMessage(QtWarningMsg, qPrintable(text));
        delete window.data();
        QTest::qWait(100);
        QVERIFY(boxes.texts.isEmpty());
        return;
    }
    window->close();
    QVERIFY(!window->isVisible());
    QTRY_COMPARE(boxes.texts, QStringList{text});
    QCOMPARE(writelog::requests(*proc).count(QStringLiteral("goodbye")), 1);
}

QTEST_MAIN(MainWindowWritesTest)
#include "test_mainwindow_writes.moc"
