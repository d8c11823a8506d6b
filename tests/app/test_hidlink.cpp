// The HID link through hidapi's interface: the program's reader and writer
// against the fake hidapi, which serves the simulated processor.
#include "appdata.h"
#include "command_ids.h"
#include "hidlink.h"

#include "dsp_sim.h"
#include "fakehid.h"
#include "xdsp_product_v2.h"

#include <hidapi.h>

#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// Closes a handle a test left open (the reader normally does it).
void closeLeftoverHandle()
{
    QMutexLocker lock(&hidMutex);
    if (hidDevice) hid_close(hidDevice);
    hidDevice = nullptr;
}

std::vector<std::uint8_t> bytesOf(const char* text)
{
    return std::vector<std::uint8_t>(text, text + std::strlen(text));
}

QString hexOf(const char* text)
{
    QStringList parts;
    for (const char* p = text; *p; ++p)
        parts << QStringLiteral("%1").arg(uchar(*p), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

// Collects the messages of the HID category while it lives.
class TraceCapture
{
public:
    TraceCapture()
    {
        instance = this;
        previous = qInstallMessageHandler(&TraceCapture::handler);
    }
    ~TraceCapture()
    {
        qInstallMessageHandler(previous);
        instance = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&mutex);
        return captured;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (instance && context.category && qstrcmp(context.category, "talvorine.hid") == 0) {
            QMutexLocker lock(&instance->mutex);
            instance->captured << text;
        }
    }
    static TraceCapture* instance;
    QtMessageHandler previous = nullptr;
    mutable QMutex mutex;
    QStringList captured;
};
TraceCapture* TraceCapture::instance = nullptr;

// Removal notices of the reader, counted on the test's (GUI) thread.
struct NoticeLog : QObject {
    struct Notice {
        bool arrived;
        quint16 vendor;
        quint16 product;
    };
    QVector<Notice> notices;
    void attach(HidReadThread& reader)
    {
        connect(&reader, &HidReadThread::si_device_notice, this,
                [this](bool arrived, quint16 v, quint16 p) { notices.append({arrived, v, p}); });
    }
};

} // namespace

class HidLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frameToReports_data();
    void frameToReports();
    void fakeRefusesMalformedReports_data();
    void fakeRefusesMalformedReports();
    void writerFailsAtOnceWithoutDevice();
    void fullLink_data();
    void fullLink();
    void unplugDuringLinkEndsItWithOneRemovalNotice();
    void oneFailedReadIsNotARemoval();
    void unlinkThenCloseSendsTheGoodbyeFirst();
    void noHandleLeakOverOpenAndClose();
    void readerSleepsWhileNoDeviceIsOpen();
    void writeWaitsOnlyForTheReadInProgress();
    void tracesCarryNoPassword_data();
    void tracesCarryNoPassword();
    void readMaskFindsFramesInNoise();
    void openFailureSaysWhy_data();
    void openFailureSaysWhy();

private:
    // The library opened on the HID link, the reader running, the device open.
    void startLink(dsp_sim::Chunking chunking = dsp_sim::Chunking::Whole);

    std::shared_ptr<dsp_sim::Processor> processor;
    std::unique_ptr<HidReadThread> reader;
    bool libraryOpen = false;
    // Calls that came into a handle another call was inside: the link's
    // reads and writes take the handle in turn, so every test ends with none.
    QMutex overlapMutex;
    QStringList overlaps;
};

void HidLinkTest::init()
{
    fakehid::unplug();
    fakehid::unplug_at_write(0);
    fakehid::fail_reads(0);
    fakehid::reset_counters();
    overlaps.clear();
    fakehid::on_overlap([this](const char* entering, const char* inside) {
        QMutexLocker lock(&overlapMutex);
        overlaps << QStringLiteral("%1 during %2").arg(QLatin1String(entering), QLatin1String(inside));
    });
    QVERIFY(!hidlink::isOpen());
}

void HidLinkTest::cleanup()
{
    if (libraryOpen) xdsp_close();
    libraryOpen = false;
    reader.reset();  // stops the thread, which closes its handle
    closeLeftoverHandle();
    fakehid::unplug();
    processor.reset();
    QCOMPARE(fakehid::open_handles(), 0);
    fakehid::on_overlap(nullptr);
    QMutexLocker lock(&overlapMutex);
    QVERIFY2(overlaps.isEmpty(), qPrintable(QStringLiteral("%1 calls came into a handle in use, the first: %2")
                                                .arg(overlaps.size())
                                                .arg(overlaps.value(0))));
}

void HidLinkTest::startLink(dsp_sim::Chunking chunking)
{
    dsp_sim::Options options;
    options.model = "KRVA615";
    processor = fakehid::plug_in(options);
    processor->set_chunking(chunking, 7);
    const tCommCfg cfg{onDeviceWrite, nullptr, 4000};
    QCOMPARE(xdsp_open("KRVA615", 3, &cfg), 0);
    libraryOpen = true;
    reader = std::make_unique<HidReadThread>();
    reader->start(QThread::HighestPriority);
    QVERIFY(hidlink::open());
}

void HidLinkTest::frameToReports_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("pieces");
    QTest::newRow("empty") << 0 << QList<int>{};
    QTest::newRow("1") << 1 << QList<int>{1};
    QTest::newRow("10") << 10 << QList<int>{10};
    QTest::newRow("63: one full report") << 63 << QList<int>{63};
    QTest::newRow("64") << 64 << QList<int>{63, 1};
    QTest::newRow("126: two full reports") << 126 << QList<int>{63, 63};
    QTest::newRow("127") << 127 << QList<int>{63, 63, 1};
    QTest::newRow("200") << 200 << QList<int>{63, 63, 63, 11};
    QTest::newRow("1033: largest frame") << 1033 << QVector<int>(16, 63).toList() + QList<int>{25};
}

void HidLinkTest::frameToReports()
{
    QFETCH(int, length);
    QFETCH(QList<int>, pieces);

    // A real frame where the length allows one (header 8, CRC 1), so that
    // the processor's reassembly can be checked as well.
    std::vector<std::uint8_t> payload;
    for (int i = 0; i < length - 9; ++i)
        payload.push_back(std::uint8_t(i * 7 + 1));
    std::vector<std::uint8_t> frame = length >= 9 ? dsp_sim::codec::encode(0x0203, 0, payload)
                                                  : std::vector<std::uint8_t>(size_t(length), 0x5A);
    QCOMPARE(int(frame.size()), length);
    const char* data = reinterpret_cast<const char*>(frame.data());

    const QVector<QByteArray> reports = hidlink::frameToReports(data, length);
    QCOMPARE(reports.size(), pieces.size());
    QByteArray joined;
    for (int i = 0; i < reports.size(); ++i) {
        const QByteArray& r = reports[i];
        QCOMPARE(r.size(), 65);
        QCOMPARE(int(r[0]), 0);  // report id
        QCOMPARE(int(uchar(r[1])), pieces[i]);
        const QByteArray padding = r.mid(2 + pieces[i]);
        QCOMPARE(padding, QByteArray(63 - pieces[i], '\0'));
        joined += r.mid(2, pieces[i]);
    }
    QCOMPARE(joined, QByteArray(data, length));

    if (length < 9) return;
    processor = fakehid::plug_in();
    QVERIFY(hidlink::open());
    QCOMPARE(hidlink::writeFrame(data, length), length);
    QVERIFY(processor->wait_idle());
    const auto c = fakehid::counters();
    QCOMPARE(c.writes, ulong(pieces.size()));
    QCOMPARE(c.bad_writes, 0ul);
    QCOMPARE(processor->rx_errors(), size_t(0));
    bool seen = false;
    for (const dsp_sim::LogEntry& e : processor->log())
        if (e.dir == dsp_sim::LogEntry::Dir::Request && e.command == 0x0203) seen = e.payload == payload;
    QVERIFY(seen);
}

void HidLinkTest::fakeRefusesMalformedReports_data()
{
    QTest::addColumn<QByteArray>("report");
    QByteArray good(65, '\0');
    good[1] = 3;
    good[2] = 'a';
    QTest::newRow("64 bytes") << good.left(64);
    QByteArray numbered = good;
    numbered[0] = 1;
    QTest::newRow("report id 1") << numbered;
    QByteArray empty = good;
    empty[1] = 0;
    QTest::newRow("length 0") << empty;
    QByteArray tooLong = good;
    tooLong[1] = 64;
    QTest::newRow("length 64") << tooLong;
    QByteArray dirty = good;
    dirty[64] = 1;
    QTest::newRow("padding not zero") << dirty;
}

// The fake's checks are what catch a faulty writer; they must bite.
void HidLinkTest::fakeRefusesMalformedReports()
{
    QFETCH(QByteArray, report);
    processor = fakehid::plug_in();
    hid_device* dev = hid_open(0x1234, 0x1000, nullptr);
    QVERIFY(dev);
    QCOMPARE(hid_write(dev, reinterpret_cast<const uchar*>(report.constData()), size_t(report.size())), -1);
    QCOMPARE(fakehid::counters().bad_writes, 1ul);
    QByteArray good(65, '\0');
    good[1] = 1;
    QCOMPARE(hid_write(dev, reinterpret_cast<const uchar*>(good.constData()), 65), 65);
    hid_close(dev);
}

void HidLinkTest::writerFailsAtOnceWithoutDevice()
{
    const char frame[10] = {};
    QCOMPARE(hidlink::writeFrame(frame, 10), -1);
    QCOMPARE(onDeviceWrite(nullptr, frame, 10), -1);

    // The plugged-in processor does not help while the handle is not open:
    // the library's request fails on its write (-1), it does not time out (-10).
    processor = fakehid::plug_in();
    const tCommCfg cfg{onDeviceWrite, nullptr, 4000};
    QCOMPARE(xdsp_open("KRVA615", 3, &cfg), 0);
    libraryOpen = true;
    QCOMPARE(xdsp_dev_link(1, 0), -1);
    QCOMPARE(fakehid::counters().writes, 0ul);
}

void HidLinkTest::fullLink_data()
{
    QTest::addColumn<int>("chunking");
    QTest::newRow("replies in 63-byte pieces") << int(dsp_sim::Chunking::Whole);
    QTest::newRow("one byte per report") << int(dsp_sim::Chunking::OneByte);
    QTest::newRow("random pieces") << int(dsp_sim::Chunking::Random);
}

void HidLinkTest::fullLink()
{
    QFETCH(int, chunking);
    startLink(dsp_sim::Chunking(chunking));
    QCOMPARE(xdsp_dev_link(1, 0), 0);
    QCOMPARE(xdsp_check_connecting(), 1);
    const auto c = fakehid::counters();
    QVERIFY(c.writes > 0);
    QCOMPARE(c.bad_writes, 0ul);
    QCOMPARE(processor->rx_errors(), size_t(0));
    QCOMPARE(fakehid::open_handles(), 1);
}

void HidLinkTest::unplugDuringLinkEndsItWithOneRemovalNotice()
{
    startLink();
    NoticeLog log;
    log.attach(*reader);
    fakehid::unplug_at_write(3);  // pulled out in the middle of the handshake and full read

    const int ret = xdsp_dev_link(1, 0);
    QVERIFY(ret < 0);
    QVERIFY(ret != -10);  // the failing write ended it, not a reply time-out
    QTRY_COMPARE(log.notices.size(), 1);
    QCOMPARE(log.notices[0].arrived, false);
    QCOMPARE(log.notices[0].vendor, quint16(0x1234));
    QCOMPARE(log.notices[0].product, quint16(0x1000));
    QVERIFY(!hidlink::isOpen());
    QCOMPARE(fakehid::open_handles(), 0);

    // Further frames fail at once, and the reader stays quiet.
    const char frame[10] = {};
    QCOMPARE(hidlink::writeFrame(frame, 10), -1);
    QTRY_VERIFY(reader->isIdle());
    QCoreApplication::processEvents();
    QCOMPARE(log.notices.size(), 1);
}

void HidLinkTest::oneFailedReadIsNotARemoval()
{
    startLink();
    NoticeLog log;
    log.attach(*reader);
    fakehid::fail_reads(1);
    QCOMPARE(xdsp_dev_link(1, 0), 0);
    QVERIFY(hidlink::isOpen());
    QCoreApplication::processEvents();
    QVERIFY(log.notices.isEmpty());
}

// The close button's road: goodbye without waiting, then the reader closes.
void HidLinkTest::unlinkThenCloseSendsTheGoodbyeFirst()
{
    startLink();
    QCOMPARE(xdsp_dev_link(1, 0), 0);
    QCOMPARE(xdsp_dev_link(0, 0), 0);
    reader->requestClose();
    QTRY_VERIFY(!hidlink::isOpen());
    QCOMPARE(fakehid::open_handles(), 0);
    QVERIFY(processor->wait_idle());
    const std::vector<std::uint16_t> requests = processor->requests();
    QVERIFY(!requests.empty());
    QCOMPARE(requests.back(), cmd_id::kGoodbye);
}

void HidLinkTest::noHandleLeakOverOpenAndClose()
{
    processor = fakehid::plug_in();
    reader = std::make_unique<HidReadThread>();
    reader->start();
    for (int i = 0; i < 10; ++i) {
        QVERIFY(hidlink::open());
        QCOMPARE(fakehid::open_handles(), 1);
        reader->requestClose();
        QTRY_VERIFY(!hidlink::isOpen());
        QCOMPARE(fakehid::open_handles(), 0);
    }
    // A retry opens again over a handle that is still open: it replaces it.
    QVERIFY(hidlink::open());
    QVERIFY(hidlink::open());
    QCOMPARE(fakehid::open_handles(), 1);
    QCOMPARE(fakehid::counters().opens, 12ul);
    // Stopping the reader closes what is still open.
    reader->stop();
    QVERIFY(reader->wait(5000));
    QVERIFY(!hidlink::isOpen());
    QCOMPARE(fakehid::open_handles(), 0);
}

void HidLinkTest::readerSleepsWhileNoDeviceIsOpen()
{
    reader = std::make_unique<HidReadThread>();
    reader->start();
    QTRY_VERIFY(reader->isIdle());
    const quint64 rounds = reader->rounds();
    const unsigned long reads = fakehid::counters().reads;
    QTest::qWait(30);  // a polling reader would go round thousands of times here
    QVERIFY(reader->isIdle());
    QCOMPARE(reader->rounds(), rounds);

    // Opening wakes it; closing puts it back to sleep; stopping ends it.
    processor = fakehid::plug_in();
    QVERIFY(hidlink::open());
    QTRY_VERIFY(fakehid::counters().reads > reads);
    reader->requestClose();
    QTRY_VERIFY(reader->isIdle());
    reader->stop();
    QVERIFY(reader->wait(5000));
}

void HidLinkTest::writeWaitsOnlyForTheReadInProgress()
{
    // The reader goes round with nothing to read, each read lasting its whole
    // time-out, as it does between replies. Once a write has asked for its
    // turn, at most one more read starts before it goes out (a reader already
    // past the turn); the bound leaves room for reads that start before the
    // write asks. A write held back by the reader sees reads by the dozen.
    processor = fakehid::plug_in();
    reader = std::make_unique<HidReadThread>();
    reader->start(QThread::HighestPriority);
    QVERIFY(hidlink::open());
    QTRY_VERIFY(fakehid::counters().reads > 3);
    const QByteArray junk(10, '\x5A');  // no frame: the processor drops it
    unsigned long worst = 0;
    for (int i = 0; i < 40; ++i) {
        const unsigned long before = fakehid::counters().reads;
        QCOMPARE(hidlink::writeFrame(junk), junk.size());
        worst = std::max(worst, fakehid::counters().reads - before);
    }
    QVERIFY2(worst <= 3, qPrintable(QStringLiteral("a write saw %1 reads").arg(worst)));
}

void HidLinkTest::tracesCarryNoPassword_data()
{
    // How the processor cuts its replies into input reports: the lock record
    // coming back may start inside a report and span several.
    QTest::addColumn<int>("chunking");
    QTest::newRow("whole frames") << int(dsp_sim::Chunking::Whole);
    QTest::newRow("one byte per report") << int(dsp_sim::Chunking::OneByte);
    QTest::newRow("random pieces") << int(dsp_sim::Chunking::Random);
    QTest::newRow("frames packed together") << int(dsp_sim::Chunking::Packed);
}

void HidLinkTest::tracesCarryNoPassword()
{
    QFETCH(int, chunking);
    QVERIFY(!lcHid().isDebugEnabled());  // off unless switched on
    TraceCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("talvorine.hid.debug=true"));

    startLink(dsp_sim::Chunking(chunking));
    // Lock record: flag, then the password, zero-padded to 16 bytes.
    std::vector<std::uint8_t> lock = {1};
    for (std::uint8_t b : bytesOf("Secret7"))
        lock.push_back(b);
    lock.resize(17, 0);
    // Wi-Fi access point: name in bytes 0..63, password in 64..127.
    std::vector<std::uint8_t> wifi = bytesOf("CarNet");
    wifi.resize(64, 0);
    for (std::uint8_t b : bytesOf("WifiPass-1234"))
        wifi.push_back(b);
    wifi.resize(128, 0);
    const std::vector<std::uint8_t> query = {0};
    const std::vector<std::uint8_t> plain = bytesOf("Visible");
    const std::vector<std::pair<int, std::vector<std::uint8_t>>> frames = {
        {0x0412, lock}, {0x0410, wifi}, {0x0413, query}, {0x0203, plain}};
    for (const auto& [command, payload] : frames) {
        const auto frame = dsp_sim::codec::encode(std::uint16_t(command), 0, payload);
        QCOMPARE(hidlink::writeFrame(reinterpret_cast<const char*>(frame.data()), int(frame.size())),
                 int(frame.size()));
    }
    // A lock record coming back from the processor between two other frames.
    QVERIFY(processor->wait_idle());
    processor->push_frame(0x0203, plain, dsp_sim::Attach::Now, 0x40);
    processor->push_frame(0x0413, lock, dsp_sim::Attach::Now, 0x40);
    processor->push_frame(0x0203, plain, dsp_sim::Attach::Now, 0x40);
    // The bytes the reads traced, in order: each line is " hid_read:", the
    // length byte, then the report's bytes of the stream.
    const auto readStream = [&capture] {
        QStringList bytes;
        for (const QString& line : capture.lines().filter(QStringLiteral(" hid_read:")))
            bytes << line.section(QLatin1Char(':'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);
        return bytes.join(QLatin1Char(' '));
    };
    const QString maskedLock = QStringLiteral("04 13 01") + QStringLiteral(" **").repeated(16);
    QTRY_VERIFY_WITH_TIMEOUT(readStream().count(hexOf("Visible")) >= 2, 10000);
    QVERIFY(processor->wait_idle());
    QLoggingCategory::setFilterRules(QString());

    const QString stream = readStream();
    QVERIFY2(stream.contains(maskedLock), qPrintable(stream));  // flag shown, password hidden
    QVERIFY(stream.contains(QLatin1String("AA 55 00 40 07 00 02 03 ") + hexOf("Visible")));  // others whole
    const QString all = capture.lines().join(QLatin1Char('\n'));
    QVERIFY(!stream.contains(hexOf("Secret7")));
    QVERIFY(all.contains(QStringLiteral(" hid_write:")));
    QVERIFY(all.contains(hexOf("Visible")));  // other frames are traced whole
    for (const char* secret : {"Secret7", "WifiPass-1234"}) {
        QVERIFY2(!all.contains(hexOf(secret)), secret);
        QVERIFY2(!all.contains(QLatin1String(secret)), secret);
    }
    // Redaction is for the trace only: the processor got the password.
    bool lockSent = false;
    for (const dsp_sim::LogEntry& e : processor->log())
        if (e.dir == dsp_sim::LogEntry::Dir::Request && e.command == 0x0412) lockSent = e.payload == lock;
    QVERIFY(lockSent);
}

void HidLinkTest::readMaskFindsFramesInNoise()
{
    // Bytes that only look like the start of a frame, then a lock record cut
    // after its sync and inside its password.
    std::vector<std::uint8_t> lock = {1};
    for (std::uint8_t b : bytesOf("Secret7"))
        lock.push_back(b);
    lock.resize(17, 0);
    const std::vector<std::uint8_t> frame = dsp_sim::codec::encode(0x0413, 0x40, lock);
    std::vector<std::uint8_t> stream = {0xAA, 0x00, 0x55, 0xAA};
    stream.insert(stream.end(), frame.begin(), frame.end());
    const std::vector<std::uint8_t> tail = dsp_sim::codec::encode(0x0203, 0x40, bytesOf("Visible"));
    stream.insert(stream.end(), tail.begin(), tail.end());

    hidlink::ReadTraceMask mask;
    QString traced;
    std::size_t from = 0;
    for (std::size_t cut : {std::size_t(5), std::size_t(16), stream.size()}) {
        traced += mask.trace(stream.data() + from, int(cut - from));
        from = cut;
    }
    const QString expected = QStringLiteral("AA 00 55 AA AA 55 00 40 11 00 04 13 01") + QStringLiteral(" **").repeated(16);
    QVERIFY2(traced.startsWith(expected), qPrintable(traced));
    QVERIFY(traced.endsWith(hexOf("Visible") + QStringLiteral(" ") +
                            QStringLiteral("%1 ").arg(tail.back(), 2, 16, QLatin1Char('0')).toUpper()));
}

void HidLinkTest::openFailureSaysWhy_data()
{
    QTest::addColumn<bool>("plugged");
    QTest::addColumn<bool>("refused");  // the node may not be opened
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("listed");
    QTest::newRow("plugged in") << true << false << true << false;
    QTest::newRow("plugged in, opening refused") << true << true << false << true;
    QTest::newRow("not plugged in") << false << false << false << false;
}

void HidLinkTest::openFailureSaysWhy()
{
    QFETCH(bool, plugged);
    QFETCH(bool, refused);
    QFETCH(bool, opens);
    QFETCH(bool, listed);

    if (plugged) processor = fakehid::plug_in(dsp_sim::Options{});
    fakehid::refuse_open(refused);
    QCOMPARE(hidlink::open(), opens);
    fakehid::refuse_open(false);
    const hidlink::OpenFailure failure = hidlink::lastOpenFailure();
    QCOMPARE(failure.listed, listed);
    QCOMPARE(failure.permissionDenied, refused);
    QCOMPARE(failure.reason.isEmpty(), opens);  // hidapi's own words when it failed
    if (refused) QVERIFY2(failure.reason.contains(QLatin1String("/dev/hidraw")), qPrintable(failure.reason));
    closeLeftoverHandle();

    QVERIFY(hidlink::isPermissionRefusal(QStringLiteral("Failed to open a device with path '/dev/hidraw3': Permission denied")));
    QVERIFY(!hidlink::isPermissionRefusal(QStringLiteral("Failed to open a device with path '/dev/hidraw3': Device or resource busy")));
}

QTEST_GUILESS_MAIN(HidLinkTest)
#include "test_hidlink.moc"
