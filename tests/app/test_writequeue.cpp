// The write queue on a thread of its own, with the device library on the
// simulated processor through the fake hidapi and the program's HID link.
// Each case reads what the processor was asked to write.
#include "appdata.h"
#include "command_ids.h"
#include "hidlink.h"
#include "writequeue.h"

#include "dsp_sim.h"
#include "fakehid.h"
#include "writelog.h"
#include "xdsp_link_internal.h"
#include "xdsp_product_v2.h"

#include <hidapi.h>

#include <QtTest>

#include <QSignalSpy>
#include <QThread>

#include <memory>
#include <vector>

Q_DECLARE_METATYPE(DeviceWrite)
Q_DECLARE_METATYPE(std::vector<DeviceWrite>)

namespace {

OutputStateWrite gainEdit(int output, float gain)
{
    return OutputStateWrite{output, 0, gain, 0, true};
}

BandWrite bandEdit(int output, int band, float gain)
{
    return BandWrite{output, band, 1, XDSP_BQF_PEAK, 1000.0f, 1.0f, gain};
}

CrossoverWrite highPass(int output, float freq)
{
    return CrossoverWrite{output, true, 1, 0, freq, 3};
}

const EqSwitchWrite kSwitchOn{0, true, true};

}  // namespace

// The queue's results as the test thread receives them. QSignalSpy records on
// the thread that emits, and the queue emits on its own, while the test reads
// the spy: the spy listens to this relay on the test thread instead.
class WrittenRelay : public QObject
{
    Q_OBJECT

public:
    explicit WrittenRelay(WriteQueue* queue)
    {
        connect(queue, &WriteQueue::si_written, this, &WrittenRelay::si_written);
    }

signals:
    void si_written(WriteTarget target, int status);
};

class TestWriteQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void writeAndPartner_data();
    void writeAndPartner();
    void orderAndLatest_data();
    void orderAndLatest();
    void latestIsWhatTheProcessorWillHold();
    void heldViewsFollowThePartner();
    void heldViewsFollowAJointCopy_data();
    void heldViewsFollowAJointCopy();
    void refusalDropsTheTargetsWaitingValue_data();
    void refusalDropsTheTargetsWaitingValue();

private:
    // Posts first, waits until it has reached the processor, then posts the
    // rest: all of them wait behind the first, whose answer the processor
    // holds (hold) or never gives.
    void postBehindFirst(const DeviceWrite& first, const std::vector<DeviceWrite>& rest, bool hold = true);
    // Every held value of outputs 0 and 1, one line each.
    QStringList heldViews() const;

    QThread thread;
    WriteQueue* queue = nullptr;
    std::shared_ptr<dsp_sim::Processor> processor;
    std::unique_ptr<HidReadThread> reader;
};

void TestWriteQueue::initTestCase()
{
    queue = new WriteQueue;
    queue->moveToThread(&thread);
    thread.start();
}

void TestWriteQueue::cleanupTestCase()
{
    thread.quit();
    thread.wait();
    delete queue;
}

void TestWriteQueue::init()
{
    dsp_sim::Options options;
    options.model = "KRVA615";
    processor = fakehid::plug_in(options);
    const tCommCfg cfg{onDeviceWrite, nullptr, 4000};
    QCOMPARE(xdsp_open("KRVA615", 3, &cfg), 0);
    reader = std::make_unique<HidReadThread>();
    reader->start(QThread::HighestPriority);
    QVERIFY(hidlink::open());
    QCOMPARE(xdsp_dev_link(1, 0), 0);
    // Outputs 0 and 1 are a left/right pair; output 1 is muted and inverted,
    // which a gain edit of output 0 leaves as it is.
    QCOMPARE(xdsp_audio_output_speaker_set(0, XDSP_SPK_FRONT_LEFT, XDSP_BAND_TWEETER), 0);
    QCOMPARE(xdsp_audio_output_speaker_set(1, XDSP_SPK_FRONT_RIGHT, XDSP_BAND_TWEETER), 0);
    QCOMPARE(xdsp_audio_output_gain_set(1, 1, -3.0f, 1), 0);
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 5, 1, XDSP_BQF_PEAK, 500.0f, 1.0f, 6.0f), 0);
    QVERIFY(processor->wait_idle());
    processor->clear_log();
}

void TestWriteQueue::cleanup()
{
    queue->drain();
    for (const WriteTarget& t : {WriteTarget::outputState(0), WriteTarget::masterVolume()})
        queue->resume(t);
    xdsp_link_set_reply_timeout_ms(4000);
    xdsp_close();
    reader.reset();
    {
        QMutexLocker lock(&hidMutex);
        if (hidDevice) hid_close(hidDevice);
        hidDevice = nullptr;
    }
    fakehid::unplug();
    processor.reset();
}

void TestWriteQueue::postBehindFirst(const DeviceWrite& first, const std::vector<DeviceWrite>& rest, bool hold)
{
    if (hold) {
        const std::uint16_t command = std::holds_alternative<BandWrite>(first) ? cmd_id::kBandEq : cmd_id::kChannelRecord;
        processor->add_fault(command, dsp_sim::Fault::hold(), 1);
    }
    queue->post(first);
    QTRY_VERIFY(!writelog::requests(*processor).isEmpty());
    for (const DeviceWrite& w : rest)
        queue->post(w);
}

void TestWriteQueue::writeAndPartner_data()
{
    QTest::addColumn<DeviceWrite>("write");
    QTest::addColumn<int>("joint");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("status");

    QTest::newRow("gain, joint on: the partner keeps its mute and invert")
        << DeviceWrite(gainEdit(0, -12.3f)) << 1
        << QStringList{"out 0 -12.3 mute 0 inv 0", "out 1 -12.3 mute 1 inv 1"} << 0;
    QTest::newRow("gain, joint off") << DeviceWrite(gainEdit(0, -12.3f)) << 0
                                     << QStringList{"out 0 -12.3 mute 0 inv 0"} << 0;
    QTest::newRow("mute, joint on: the output alone")
        << DeviceWrite(OutputStateWrite{0, 0, -12.3f, 1, false}) << 1 << QStringList{"out 0 -12.3 mute 1 inv 0"}
        << 0;
    QTest::newRow("high-pass, joint on") << DeviceWrite(highPass(0, 2500.0f)) << 1
                                         << QStringList{"hp 0 2500", "hp 1 2500"} << 0;
    QTest::newRow("low-pass, joint off") << DeviceWrite(CrossoverWrite{0, false, 1, 2, 2500.0f, 3}) << 0
                                         << QStringList{"lp 0 2500"} << 0;
    QTest::newRow("band, joint on") << DeviceWrite(bandEdit(0, 3, 4.5f)) << 2
                                    << QStringList{"band 0/3 4.5", "band 1/3 4.5"} << 0;
    // Output 0 holds a tuned band, output 1 none: only output 0 is flattened.
    QTest::newRow("switch-on of an edit, joint on") << DeviceWrite(kSwitchOn) << 1
                                                    << QStringList{"eq 0 flatten", "eq 0 on", "eq 1 on"} << 0;
    QTest::newRow("bypass, joint on: the output alone") << DeviceWrite(EqSwitchWrite{0, false, false}) << 1
                                                        << QStringList{"eq 0 bypass"} << 0;
    QTest::newRow("master volume") << DeviceWrite(MasterVolumeWrite{-5.0f, 1}) << 1
                                   << QStringList{"master -5.0 mute 1"} << 0;
    QTest::newRow("output out of range") << DeviceWrite(highPass(99, 2500.0f)) << 1 << QStringList{}
                                         << int(XDSP_ERR_RANGE);
}

void TestWriteQueue::writeAndPartner()
{
    QFETCH(DeviceWrite, write);
    QFETCH(int, joint);
    QFETCH(QStringList, sent);
    QFETCH(int, status);
    if (joint) QCOMPARE(xdsp_output_joint_set(joint), 0);
    QVERIFY(processor->wait_idle());
    processor->clear_log();

    WrittenRelay relay(queue);
    QSignalSpy written(&relay, &WrittenRelay::si_written);
    queue->post(write);
    QTRY_COMPARE(written.size(), 1);
    QCOMPARE(written.first().at(0).value<WriteTarget>(), WriteTarget::of(write));
    QCOMPARE(written.first().at(1).toInt(), status);
    QVERIFY(processor->wait_idle());
    QCOMPARE(writelog::requests(*processor), sent);
    queue->resume(WriteTarget::of(write));
}

void TestWriteQueue::orderAndLatest_data()
{
    QTest::addColumn<DeviceWrite>("first");  // held by the processor until the rest are posted
    QTest::addColumn<std::vector<DeviceWrite>>("rest");
    QTest::addColumn<int>("joint");
    QTest::addColumn<QStringList>("sent");

    std::vector<DeviceWrite> slider;
    for (int step = 2; step <= 10; ++step)
        slider.push_back(gainEdit(0, -float(step)));
    QTest::newRow("a held slider: the value in flight, then the last")
        << DeviceWrite(gainEdit(0, -1.0f)) << slider
        << 0 << QStringList{"out 0 -1.0 mute 0 inv 0", "out 0 -10.0 mute 0 inv 0"};
    QTest::newRow("a newer value keeps its place")
        << DeviceWrite(gainEdit(0, -1.0f))
        << std::vector<DeviceWrite>{MasterVolumeWrite{-5.0f, 0}, gainEdit(0, -3.0f), MasterVolumeWrite{-6.0f, 0}}
        << 0 << QStringList{"out 0 -1.0 mute 0 inv 0", "master -6.0 mute 0", "out 0 -3.0 mute 0 inv 0"};
    QTest::newRow("a switch-on goes out before the band posted after it")
        << DeviceWrite(bandEdit(0, 3, 1.0f)) << std::vector<DeviceWrite>{kSwitchOn, bandEdit(0, 3, 2.0f)}
        << 0 << QStringList{"band 0/3 1.0", "eq 0 flatten", "eq 0 on", "band 0/3 2.0"};
    // The flattening would undo it; other outputs' bands keep their place.
    QTest::newRow("a band waiting before the switch-on goes out behind it")
        << DeviceWrite(bandEdit(0, 3, 1.0f))
        << std::vector<DeviceWrite>{bandEdit(0, 4, 1.0f), bandEdit(1, 4, 1.0f), kSwitchOn, bandEdit(0, 4, 2.0f)}
        << 0 << QStringList{"band 0/3 1.0", "band 1/4 1.0", "eq 0 flatten", "eq 0 on", "band 0/4 2.0"};
    // The bypass depends on the band waiting behind the switch-on: it waits
    // behind both, so the processor ends bypassed as the user left it.
    QTest::newRow("a switch-off after a flattening switch-on and its band goes out last")
        << DeviceWrite(bandEdit(0, 3, 1.0f))
        << std::vector<DeviceWrite>{kSwitchOn, bandEdit(0, 4, 2.0f), EqSwitchWrite{0, false, false}}
        << 0 << QStringList{"band 0/3 1.0", "eq 0 flatten", "eq 0 on", "band 0/4 2.0", "eq 0 bypass"};
    QTest::newRow("a switch-off in place of a flattening switch-on with nothing behind it still flattens")
        << DeviceWrite(bandEdit(0, 3, 1.0f))
        << std::vector<DeviceWrite>{kSwitchOn, EqSwitchWrite{0, false, false}}
        << 0 << QStringList{"band 0/3 1.0", "eq 0 flatten", "eq 0 bypass"};
    QTest::newRow("outputs, bands and passes are targets of their own")
        << DeviceWrite(gainEdit(0, -1.0f))
        << std::vector<DeviceWrite>{bandEdit(0, 3, 1.0f), bandEdit(1, 3, 2.0f), bandEdit(0, 4, 3.0f),
                                    highPass(0, 100.0f), CrossoverWrite{0, false, 1, 0, 5000.0f, 3},
                                    OutputStateWrite{1, 1, -2.0f, 1, true}}
        << 0
        << QStringList{"out 0 -1.0 mute 0 inv 0", "band 0/3 1.0", "band 1/3 2.0", "band 0/4 3.0", "hp 0 100",
                       "lp 0 5000", "out 1 -2.0 mute 1 inv 1"};
    QTest::newRow("a band edited after a reset is not pulled before it")
        << DeviceWrite(gainEdit(0, -1.0f))
        << std::vector<DeviceWrite>{bandEdit(0, 3, 1.0f), EqResetWrite{0}, bandEdit(0, 3, 2.0f)}
        << 0 << QStringList{"out 0 -1.0 mute 0 inv 0", "band 0/3 1.0", "eq 0 reset", "band 0/3 2.0"};
    QTest::newRow("joint on: a band waits behind the partner's edit of it")
        << DeviceWrite(gainEdit(0, -1.0f))
        << std::vector<DeviceWrite>{bandEdit(0, 3, 1.0f), bandEdit(1, 3, 2.0f), bandEdit(0, 3, 3.0f)}
        << 1
        << QStringList{"out 0 -1.0 mute 0 inv 0", "out 1 -1.0 mute 1 inv 1", "band 0/3 1.0", "band 1/3 1.0",
                       "band 1/3 2.0", "band 0/3 2.0", "band 0/3 3.0", "band 1/3 3.0"};
    QTest::newRow("joint off: other outputs' bands leave the merge alone")
        << DeviceWrite(gainEdit(0, -1.0f))
        << std::vector<DeviceWrite>{bandEdit(0, 3, 1.0f), bandEdit(1, 3, 2.0f), bandEdit(0, 3, 3.0f)}
        << 0 << QStringList{"out 0 -1.0 mute 0 inv 0", "band 0/3 3.0", "band 1/3 2.0"};
    // The tweeter's crossovers come with the role.
    QTest::newRow("a filter edited after a role change waits behind it")
        << DeviceWrite(gainEdit(0, -1.0f))
        << std::vector<DeviceWrite>{highPass(0, 100.0f), SpeakerRoleWrite{0, 1, 1}, highPass(0, 200.0f)}
        << 0 << QStringList{"out 0 -1.0 mute 0 inv 0", "hp 0 100", "hp 0 3400", "lp 0 20000", "hp 0 200"};
    QTest::newRow("a mute merged into a gain edit keeps the partner's write")
        << DeviceWrite(gainEdit(0, -1.0f))
        << std::vector<DeviceWrite>{gainEdit(0, -2.0f), OutputStateWrite{0, 0, -2.0f, 1, false}}
        << 1
        << QStringList{"out 0 -1.0 mute 0 inv 0", "out 1 -1.0 mute 1 inv 1", "out 0 -2.0 mute 1 inv 0",
                       "out 1 -2.0 mute 1 inv 1"};
}

void TestWriteQueue::orderAndLatest()
{
    QFETCH(DeviceWrite, first);
    QFETCH(std::vector<DeviceWrite>, rest);
    QFETCH(int, joint);
    QFETCH(QStringList, sent);
    if (joint) QCOMPARE(xdsp_output_joint_set(joint), 0);
    QVERIFY(processor->wait_idle());
    processor->clear_log();

    postBehindFirst(first, rest);
    processor->release_held();
    queue->drain();
    QVERIFY(processor->wait_idle());
    QCOMPARE(writelog::requests(*processor), sent);
}

// While writes are on their way the library's copy lags; the queue knows the
// value the processor will hold, until the last reply is in.
void TestWriteQueue::latestIsWhatTheProcessorWillHold()
{
    const WriteTarget target = WriteTarget::outputState(0);
    QVERIFY(!queue->latest(target));
    postBehindFirst(gainEdit(0, -1.0f), {});
    QVERIFY(queue->latest(target) == DeviceWrite(gainEdit(0, -1.0f)));  // in flight
    queue->post(gainEdit(0, -2.0f));
    queue->post(gainEdit(0, -3.0f));
    QVERIFY(queue->latest(target) == DeviceWrite(gainEdit(0, -3.0f)));
    QVERIFY(!queue->latest(WriteTarget::outputState(1)));
    QVERIFY(!queue->idle());
    processor->release_held();
    queue->drain();
    QVERIFY(queue->idle());
    QVERIFY(!queue->latest(target));
}

// While joined, an output shows its partner's edits on their way: the band,
// the switch-on that flattens both, the filter; a reset of either resets
// both, as the library holds it once the writes are through.
void TestWriteQueue::heldViewsFollowThePartner()
{
    QCOMPARE(xdsp_output_joint_set(1), 0);
    QVERIFY(processor->wait_idle());
    postBehindFirst(gainEdit(0, -1.0f), {EqSwitchWrite{1, true, true}, bandEdit(1, 3, 6.0f), highPass(1, 180.0f)});
    QVERIFY(queue->heldEqOn(0));
    const std::optional<BandWrite> band = queue->heldBand(0, 3);
    QVERIFY(band);
    QCOMPARE(band->gain, 6.0f);
    const std::optional<CrossoverWrite> hp = queue->heldCrossover(0, true);
    QVERIFY(hp);
    QCOMPARE(hp->freq, 180.0f);
    queue->post(EqResetWrite{0});
    QVERIFY(!queue->heldEqOn(0));
    QCOMPARE(queue->heldBand(0, 3)->gain, 0.0f);
    QCOMPARE(queue->heldBand(1, 3)->gain, 0.0f);
    QVERIFY(!queue->heldEqOn(1));
    processor->release_held();
    queue->drain();
    QVERIFY(processor->wait_idle());
    for (int out : {0, 1}) {
        QCOMPARE(queue->heldBand(out, 3)->gain, 0.0f);
        QVERIFY(!queue->heldEqOn(out));
    }
}

void TestWriteQueue::heldViewsFollowAJointCopy_data()
{
    QTest::addColumn<int>("joint");
    QTest::newRow("left to right") << int(XDSP_JOINT_LEFT_TO_RIGHT);
    QTest::newRow("right to left") << int(XDSP_JOINT_RIGHT_TO_LEFT);
}

// A joint switched on behind a write in flight: the output it copies over
// shows the leader's gain, filters, equaliser and bands at once, with its own
// mute and invert, and the leader's edits posted behind the joint; once the
// writes are through the library holds what was shown.
void TestWriteQueue::heldViewsFollowAJointCopy()
{
    QFETCH(int, joint);
    const int leader = joint == XDSP_JOINT_LEFT_TO_RIGHT ? 0 : 1;
    const int copied = 1 - leader;
    QCOMPARE(xdsp_output_joint_set(XDSP_JOINT_OFF), 0);
    QCOMPARE(xdsp_audio_output_hpf_set(0, 1, 0, 150.0f, 3), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    QVERIFY(processor->wait_idle());
    processor->clear_log();
    const QStringList before = heldViews();
    QVERIFY(queue->heldEqOn(0) && !queue->heldEqOn(1));
    QVERIFY(queue->heldCrossover(0, true)->freq != queue->heldCrossover(1, true)->freq);
    postBehindFirst(gainEdit(5, -1.0f), {JointWrite{joint}, bandEdit(leader, 3, 4.5f), gainEdit(leader, -7.0f)});
    QCOMPARE(queue->heldJoint(), joint);
    const QStringList shown = heldViews();
    QVERIFY(shown != before);
    QCOMPARE(queue->heldBand(copied, 3)->gain, 4.5f);
    QCOMPARE(queue->heldEqOn(copied), queue->heldEqOn(leader));
    QCOMPARE(queue->heldCrossover(copied, true)->freq, queue->heldCrossover(leader, true)->freq);
    QCOMPARE(queue->heldBand(copied, 5)->gain, queue->heldBand(leader, 5)->gain);
    const std::optional<OutputStateWrite> state = queue->heldOutputState(copied);
    QVERIFY(state);
    QCOMPARE(state->gain, -7.0f);
    QCOMPARE(state->mute, copied == 1 ? 1 : 0);
    processor->release_held();
    queue->drain();
    QVERIFY(processor->wait_idle());
    QCOMPARE(heldViews(), shown);
}

QStringList TestWriteQueue::heldViews() const
{
    QStringList lines;
    for (int out : {0, 1}) {
        const std::optional<OutputStateWrite> s = queue->heldOutputState(out);
        lines << QStringLiteral("%1: gain %2 invert %3 mute %4, eq %5 mode %6")
                     .arg(out).arg(s ? s->gain : 99.0f).arg(s ? s->invert : -1).arg(s ? s->mute : -1)
                     .arg(queue->heldEqOn(out)).arg(queue->heldEqMode(out));
        for (bool high : {false, true}) {
            const std::optional<CrossoverWrite> x = queue->heldCrossover(out, high);
            lines << QStringLiteral("%1: %2 %3 %4 %5 %6").arg(out).arg(high ? "hp" : "lp").arg(x ? x->enable : -1)
                         .arg(x ? x->characteristic : -1).arg(x ? x->freq : -1.0f).arg(x ? x->slope : -1);
        }
        for (int band = 0; band < 31; ++band) {
            if (const std::optional<BandWrite> b = queue->heldBand(out, band))
                lines << QStringLiteral("%1/%2: %3 %4 %5 Hz Q %6 %7 dB").arg(out).arg(band).arg(b->enable).arg(b->type)
                             .arg(b->freq).arg(b->q).arg(b->gain);
        }
    }
    return lines;
}

void TestWriteQueue::refusalDropsTheTargetsWaitingValue_data()
{
    QTest::addColumn<bool>("noAnswer");
    QTest::newRow("refused") << false;
    QTest::newRow("not answered") << true;
}

// The refused target's waiting value is dropped, and so is every value
// posted for it until the window has shown the refusal; other targets go on.
void TestWriteQueue::refusalDropsTheTargetsWaitingValue()
{
    QFETCH(bool, noAnswer);
    if (noAnswer) {
        xdsp_link_set_reply_timeout_ms(300);
        processor->add_fault(cmd_id::kChannelRecord, dsp_sim::Fault::drop(), 1);
    } else {
        processor->add_fault(cmd_id::kChannelRecord, dsp_sim::Fault::answer(dsp_sim::status::kRefused), 1);
    }
    WrittenRelay relay(queue);
    QSignalSpy written(&relay, &WrittenRelay::si_written);
    postBehindFirst(gainEdit(0, -1.0f), {gainEdit(0, -2.0f), MasterVolumeWrite{-5.0f, 0}}, !noAnswer);
    processor->release_held();
    QTRY_COMPARE(written.size(), 2);
    QVERIFY(written.at(0).at(1).toInt() != 0);
    QCOMPARE(written.at(1).at(1).toInt(), 0);

    queue->post(gainEdit(0, -3.0f));  // before the window has shown the refusal
    queue->drain();
    queue->resume(WriteTarget::outputState(0));
    queue->post(gainEdit(0, -4.0f));
    queue->drain();
    QVERIFY(processor->wait_idle());
    QCOMPARE(writelog::requests(*processor),
             (QStringList{"out 0 -1.0 mute 0 inv 0", "master -5.0 mute 0", "out 0 -4.0 mute 0 inv 0"}));
    float gain = 0.0f;
    xdsp_audio_output_gain_get(0, nullptr, &gain, nullptr);
    QCOMPARE(gain, -4.0f);
}

QTEST_MAIN(TestWriteQueue)
#include "test_writequeue.moc"
