// Device notices: the fake notifier, the hid_enumerate polling fallback
// (against the fake hidapi) and the ids taken from udev's properties.
#include "appdata.h"
#include "devicenotifier.h"
#include "hidlink.h"

#include "fakehid.h"

#include <hidapi.h>

#include <QtTest>

namespace {

// The thread a notice's slot ran on is kept, so delivery on the application's thread can be
// checked.
struct Notice {
    bool arrived;
    quint16 vendor;
    quint16 product;
    QThread* thread;
};

// The lambda's context is the log, which lives on the test's thread, so a notice emitted from
// another thread is queued and delivered there.
struct NoticeLog : QObject {
    QVector<Notice> notices;
    explicit NoticeLog(DeviceNotifier& notifier)
    {
        connect(&notifier, &DeviceNotifier::si_device_notice, this, [this](bool a, quint16 v, quint16 p) {
            notices.append({a, v, p, QThread::currentThread()});
        });
    }
};

// Takes hidMutex, closes the shared handle hidlink::open left and clears it, so no handle carries
// into the next test.
void closeHandle()
{
    QMutexLocker lock(&hidMutex);
    if (hidDevice) hid_close(hidDevice);
    hidDevice = nullptr;
}

} // namespace

class HidNoticeTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void fakeDeliversOnTheGuiThread();
    void removalOfAClosedProcessorIsIgnored_data();
    void removalOfAClosedProcessorIsIgnored();
    void pollingSeesTheDeviceComeAndGo();
    void udevHidId_data();
    void udevHidId();
};

// Each test starts with no handle open and nothing plugged in.
void HidNoticeTest::cleanup()
{
    closeHandle();
    fakehid::unplug();
}

void HidNoticeTest::fakeDeliversOnTheGuiThread()
{
    FakeDeviceNotifier notifier;
    NoticeLog log(notifier);
    // processEvents would flush any queued notice, so the empty log shows the post was dropped,
    // not merely pending.
    notifier.post(true, 0x1234, 0x1000);  // not started: nothing
    QCoreApplication::processEvents();
    QVERIFY(log.notices.isEmpty());

    QVERIFY(notifier.start());
    // Both notices come from a separate thread; they must arrive in order and each slot must run
    // on the application's thread.
    QThread* poster = QThread::create([&notifier] {
        notifier.post(true, 0x1234, 0x1000);
        notifier.post(false, 0x046d, 0xc52b);  // some other device
    });
    poster->start();
    QVERIFY(poster->wait(5000));
    delete poster;
    // QTRY_COMPARE spins the event loop until its time-out, which is what lets the queued notices
    // reach the log.
    QTRY_COMPARE(log.notices.size(), 2);
    QCOMPARE(log.notices[0].arrived, true);
    QCOMPARE(log.notices[0].vendor, quint16(0x1234));
    QCOMPARE(log.notices[0].product, quint16(0x1000));
    QCOMPARE(log.notices[1].arrived, false);
    QCOMPARE(log.notices[1].vendor, quint16(0x046d));
    QCOMPARE(log.notices[1].product, quint16(0xc52b));
    for (const Notice& n : log.notices)
        QCOMPARE(n.thread, QCoreApplication::instance()->thread());
}

void HidNoticeTest::removalOfAClosedProcessorIsIgnored_data()
{
    QTest::addColumn<bool>("deviceOpen");
    QTest::addColumn<bool>("arrived");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<bool>("delivered");
    // Only a removal while no device is open is dropped: an arrival, or a removal under another
    // vendor (0x1235), still gets through.
    QTest::newRow("removal, device open") << true << false << 0x1234 << true;
    QTest::newRow("removal, no device open") << false << false << 0x1234 << false;
    QTest::newRow("arrival, no device open") << false << true << 0x1234 << true;
    QTest::newRow("other device removed, none open") << false << false << 0x1235 << true;
}

void HidNoticeTest::removalOfAClosedProcessorIsIgnored()
{
    QFETCH(bool, deviceOpen);
    QFETCH(bool, arrived);
    QFETCH(int, vendor);
    QFETCH(bool, delivered);
    if (deviceOpen) {
        fakehid::plug_in();
        QVERIFY(hidlink::open());
    }
    FakeDeviceNotifier notifier;
    NoticeLog log(notifier);
    notifier.start();
    notifier.post(arrived, quint16(vendor), 0x1000);
    // The marker gives a fixed count to wait for: a dropped notice leaves just the marker (1), a
    // delivered one makes 2, so dropping cannot be mistaken for slow delivery.
    notifier.post(true, 0x0001, 0x0002);  // a marker behind it
    QTRY_COMPARE(log.notices.size(), delivered ? 2 : 1);
    if (delivered) {
        QCOMPARE(log.notices[0].arrived, arrived);
        QCOMPARE(int(log.notices[0].vendor), vendor);
    }
}

void HidNoticeTest::pollingSeesTheDeviceComeAndGo()
{
    // A device already there when polling starts gives no notice.
    fakehid::plug_in();
    {
        // A 60-second interval keeps the timer from firing during the test; pollNow drives each
        // poll by hand.
        PollingDeviceNotifier notifier(nullptr, 60000);
        NoticeLog log(notifier);
        QVERIFY(notifier.start());
        notifier.pollNow();
        QVERIFY(log.notices.isEmpty());
    }
    fakehid::unplug();

    PollingDeviceNotifier notifier(nullptr, 60000);
    NoticeLog log(notifier);
    QVERIFY(notifier.start());
    notifier.pollNow();
    QVERIFY(log.notices.isEmpty());

    fakehid::plug_in();
    notifier.pollNow();
    QCOMPARE(log.notices.size(), 1);
    QCOMPARE(log.notices[0].arrived, true);
    QCOMPARE(log.notices[0].vendor, quint16(0x1234));
    QCOMPARE(log.notices[0].product, quint16(0x1000));
    // A poll that finds nothing changed gives no second arrival.
    notifier.pollNow();
    QCOMPARE(log.notices.size(), 1);

    // The handle is opened before the unplug, the state in which the rows above expect a removal
    // to be delivered.
    QVERIFY(hidlink::open());
    fakehid::unplug();
    notifier.pollNow();
    QCOMPARE(log.notices.size(), 2);
    QCOMPARE(log.notices[1].arrived, false);
    QCOMPARE(log.notices[1].vendor, quint16(0x1234));
    QCOMPARE(log.notices[1].product, quint16(0x1000));

    // Pulled out and plugged in again between two polls: both are seen.
    fakehid::plug_in();
    notifier.pollNow();
    QVERIFY(hidlink::open());
    fakehid::plug_in();
    notifier.pollNow();
    // The poll at 1022 gave the arrival at index 2; a device replaced between two polls then shows
    // up as a removal followed by an arrival.
    QCOMPARE(log.notices.size(), 5);
    QCOMPARE(log.notices[3].arrived, false);
    QCOMPARE(log.notices[4].arrived, true);

    // The timer polls on its own.
    PollingDeviceNotifier timed(nullptr, 10);
    NoticeLog timedLog(timed);
    // Unplugged before starting, so the first poll's baseline is empty and the later plug-in is an
    // arrival the 10 ms timer must find.
    fakehid::unplug();
    QVERIFY(timed.start());
    fakehid::plug_in();
    QTRY_COMPARE(timedLog.notices.size(), 1);
}

void HidNoticeTest::udevHidId_data()
{
    QTest::addColumn<QByteArray>("hidId");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    // The udev value is bus:vendor:product in hex, any case; the bus is not checked, but vendor
    // and product must fit 16 bits, so 00011234 (0x11234) is refused.
    QTest::newRow("processor") << QByteArray("0003:00001234:00001000") << true << 0x1234 << 0x1000;
    QTest::newRow("lower case hex") << QByteArray("0003:0000046D:0000c52b") << true << 0x046d << 0xc52b;
    QTest::newRow("bluetooth bus") << QByteArray("0005:0000054C:000009CC") << true << 0x054c << 0x09cc;
    QTest::newRow("empty") << QByteArray() << false << 0 << 0;
    QTest::newRow("two fields") << QByteArray("00001234:00001000") << false << 0 << 0;
    QTest::newRow("not hex") << QByteArray("0003:0000XYZW:00001000") << false << 0 << 0;
    QTest::newRow("vendor too wide") << QByteArray("0003:00011234:00001000") << false << 0 << 0;
}

void HidNoticeTest::udevHidId()
{
    QFETCH(QByteArray, hidId);
    QFETCH(bool, ok);
    QFETCH(int, vendor);
    QFETCH(int, product);
    // Both start at 0 and are compared only when parsing succeeds.
    quint16 v = 0, p = 0;
    QCOMPARE(UdevDeviceNotifier::parseHidId(hidId, &v, &p), ok);
    if (ok) {
        QCOMPARE(int(v), vendor);
        QCOMPARE(int(p), product);
    }
}

// No widgets are needed, but QCoreApplication still runs the event loop that queued notices and
// the polling timer depend on.
QTEST_GUILESS_MAIN(HidNoticeTest)
#include "test_hidnotice.moc"
