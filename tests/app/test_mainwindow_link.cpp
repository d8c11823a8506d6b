// The main window's link life cycle against the simulated processor (fake
// hidapi): linking with retries, device notices, device reports and closing.
#include "appdata.h"
#include "appresources.h"
#include "command_ids.h"
#include "devicenotifier.h"
#include "failuretexts.h"
#include "hidlink.h"
#include "quelmoaudio.h"
#include "dialogs/linkprocessdlg.h"
#include "dialogs/nodevinfodlg.h"

#include "fakehid.h"
#include "xdsp_link_internal.h"
#include "mainwindow_sim.h"

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <memory>

namespace {

constexpr quint16 kVendor = 0x1234;
constexpr quint16 kProduct = 0x1000;

FakeDeviceNotifier* gNotifier = nullptr;  // the notifier of the current window

int countOf(const std::vector<std::uint16_t>& commands, std::uint16_t command)
{
    return int(std::count(commands.begin(), commands.end(), command));
}

bool anyTopLevelVisible()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); });
}

// Counts a thread's finished(), which the thread emits itself as it ends. A
// QSignalSpy would fill its list on that thread, and only Qt's own wait for
// the thread would order that before the test reads it.
struct FinishCount {
    explicit FinishCount(QThread* thread)
    {
        QObject::connect(thread, &QThread::finished, &context, [this] { ++count; }, Qt::DirectConnection);
    }
    std::atomic<int> count{0};
    QObject context;  // disconnects first when the count goes
};

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void linkScenarios_data();
    void linkScenarios();
    void linkButtonStartsANewCount();
    void stalledLinkThatCompletesIsKept();
    void libraryNotOpen();

    void noticesOfOtherDevicesAreIgnored();
    void arrivalWhileUnlinkedOpensAfterTheDelay();
    void removalWhileUnlinkedSchedulesNothing();
    void removalWhileLinkedUnlinks();
    void readerRemovalUnlinks();

    void closeWhileLinked();
    void closeWhileConnecting();
    void closeWhileUnlinkedIsImmediate();

    void beatWithNewMasterVolume();
    void reportsTravelQueuedAndByValue();
    void sourceAndVolumeFollowProcessorReports();

private:
    QuelmoAudio* makeWindow();
    QPushButton* button(const char* name) const;
    // Fails the first n handshakes (n < 0: all) by spoiling the answer.
    void failHandshakes(int n);
    void link();

    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QuelmoAudio* window = nullptr;
    std::unique_ptr<mainwindowsim::BoxWatcher> boxes;
    std::shared_ptr<std::atomic<int>> handshakes;
};

void MainWindowTest::initTestCase()
{
    // A link counts as stalled after ten polls (of 200 ms) without progress.
    mainwindowsim::initSuite(workDir, 60, 200, mainwindowsim::fakeNotifiers(&gNotifier));
}

void MainWindowTest::init()
{
    AppData::setModelType(0);  // KRVA524
    AppData::setCurrentChannel(0);
    dsp_sim::Options options;
    options.model = "KRVA524";
    proc = fakehid::plug_in(options);
    fakehid::reset_counters();
    handshakes = std::make_shared<std::atomic<int>>(0);
    boxes = std::make_unique<mainwindowsim::BoxWatcher>();
}

void MainWindowTest::cleanup()
{
    delete window;
    window = nullptr;
    xdsp_link_set_reply_timeout_ms(0);  // the library's own again
    gNotifier = nullptr;
    boxes.reset();
    fakehid::unplug();
    if (proc) {
        proc->set_request_hook(nullptr);
        proc->stop();
    }
    proc.reset();
    QCOMPARE(fakehid::open_handles(), 0);
    QVERIFY(!AppData::deviceLinked);
}

QuelmoAudio* MainWindowTest::makeWindow()
{
    window = QuelmoAudio::getInstance();
    window->show();
    return window;
}

QPushButton* MainWindowTest::button(const char* name) const
{
    return window->findChild<QPushButton*>(QLatin1String(name));
}

void MainWindowTest::failHandshakes(int n)
{
    auto count = handshakes;
    dsp_sim::Processor* p = proc.get();
    proc->set_request_hook([count, p, n](const dsp_sim::LogEntry& request) {
        if (request.command != cmd_id::kLink)
            return;
        const int k = ++*count;
        p->set_handshake_flip(n < 0 || k <= n ? 0 : -1);
    });
}

void MainWindowTest::link()
{
    makeWindow();
    mainwindowsim::linkWindow(window);
}

// --- Linking ------------------------------------------------------------------

void MainWindowTest::linkScenarios_data()
{
    QTest::addColumn<QString>("simModel");
    QTest::addColumn<bool>("plugged");
    QTest::addColumn<int>("badHandshakes");  // -1: all
    QTest::addColumn<int>("state");          // final link state
    QTest::addColumn<int>("attempts");       // handshakes the processor saw
    QTest::addColumn<int>("errorCode");      // of the one error box; 0: no box

    QTest::newRow("good") << "KRVA524" << true << 0 << 2 << 1 << 0;
    QTest::newRow("bad handshake twice, then good") << "KRVA524" << true << 2 << 2 << 3 << 0;
    QTest::newRow("bad handshake three times") << "KRVA524" << true << -1 << 0 << 3 << int(XDSP_ERR_NOT_CONNECTED);
    QTest::newRow("other model") << "KRVA615" << true << 0 << 0 << 3 << int(XDSP_ERR_MODEL);
    QTest::newRow("no device") << "KRVA524" << false << 0 << 0 << 0 << int(XDSP_ERR_NO_DEVICE);
}

void MainWindowTest::linkScenarios()
{
    QFETCH(QString, simModel);
    QFETCH(bool, plugged);
    QFETCH(int, badHandshakes);
    QFETCH(int, state);
    QFETCH(int, attempts);
    QFETCH(int, errorCode);

    if (simModel != QLatin1String("KRVA524")) {
        dsp_sim::Options options;
        options.model = simModel.toStdString();
        proc = fakehid::plug_in(options);
    }
    if (!plugged)
        fakehid::unplug();
    failHandshakes(badHandshakes);
    proc->clear_log();

    makeWindow();
    QSignalSpy linkedSpy(window, &QuelmoAudio::si_DelayReadData);
    window->sl_open_hid();

    if (state == 2) {
        QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 2, 15000);
        QCOMPARE(button("linkBtn")->text(), QStringLiteral("已连接"));
        QVERIFY(button("linkBtn")->isEnabled());
        QVERIFY(AppData::deviceLinked);
        QCOMPARE(window->currentLinkAttempts(), 0);
        QCOMPARE(linkedSpy.count(), 1);
        QVERIFY(window->linkProgressDialog());
        QVERIFY(!window->linkProgressDialog()->isVisible());
        QCOMPARE(xdsp_check_connecting(), 1);
        QCOMPARE(fakehid::open_handles(), 1);  // each retry closed the handle before it
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(boxes->texts.size(), 1, 15000);
        QTRY_COMPARE(fakehid::open_handles(), 0);
        QCOMPARE(window->currentLinkState(), 0);
        QCOMPARE(button("linkBtn")->text(), QStringLiteral("未连接"));
        QVERIFY(button("linkBtn")->isEnabled());
        QVERIFY(!AppData::deviceLinked);
        QCOMPARE(linkedSpy.count(), 0);
        if (window->linkProgressDialog())
            QVERIFY(!window->linkProgressDialog()->isVisible());
        QCOMPARE(boxes->titles.value(0), QStringLiteral("错误提示"));
        QCOMPARE(boxes->texts.value(0), plugged ? failuretexts::linkErrorText(errorCode)
                                                : failuretexts::openFailureText(false, false, QString()));
        QVERIFY(!boxes->texts.value(0).isEmpty());
        if (plugged)
            QVERIFY(countOf(proc->requests(), cmd_id::kGoodbye) >= 1);
    }

    // Nothing else follows: no further attempt, no second box.
    QTest::qWait(4 * QuelmoAudio::timings().retryMs);
    QCOMPARE(countOf(proc->requests(), cmd_id::kLink), attempts);
    QCOMPARE(int(fakehid::counters().opens), attempts);
    QCOMPARE(boxes->texts.size(), errorCode ? 1 : 0);
    QVERIFY(!window->linkRetryTimer()->isActive());
    QCOMPARE(window->currentLinkState(), state);
}

// The processor answers the link's last three reads 3.5 s late each: the
// progress stands still far past the stall rule while the library still
// reads. The attempt waits for that read, which completes: the link is
// made once and kept, and no box is shown. While it is read, nothing that
// closes with the link can be opened.
void MainWindowTest::stalledLinkThatCompletesIsKept()
{
    xdsp_link_set_reply_timeout_ms(30000);
    for (const std::uint16_t id : {std::uint16_t(0x0413), std::uint16_t(0x0108), std::uint16_t(0x0418)})
        proc->add_fault(id, dsp_sim::Fault::delay_by(std::chrono::milliseconds(3500)));
    proc->clear_log();
    makeWindow();
    window->sl_open_hid();
    QCOMPARE(window->currentLinkState(), 1);
    QVERIFY(window->linkProgressDialog());
    QSignalSpy results(window->linkProgressDialog(), &LinkProcessDlg::si_xdsp_dev_link_ret);

    const QStringList boundEntries{QStringLiteral("加密"), QStringLiteral("关于"), QStringLiteral("噪声门")};
    auto boundOpenersEnabled = [&] {
        QStringList enabled;
        int seen = 0;
        for (QAction* action : window->findChildren<QAction*>()) {
            if (!boundEntries.contains(action->text()))
                continue;
            ++seen;
            if (action->isEnabled())
                enabled << action->text();
        }
        for (const char* name : {"DelayBtn", "matrixBtn"}) {
            ++seen;
            if (button(name)->isEnabled())
                enabled << QLatin1String(name);
        }
        return seen == boundEntries.size() + 2 ? enabled : QStringList{QStringLiteral("missing openers")};
    };
    QCOMPARE(boundOpenersEnabled(), QStringList());

    QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 2, 60000);
    QVERIFY2(results.count() >= 1 && results.first().at(0).toInt() == XDSP_ERR_TIMEOUT,
             "the stall rule ended the attempt while the link was read");
    QCOMPARE(boundOpenersEnabled().size(), boundEntries.size() + 2);

    QTest::qWait(4 * QuelmoAudio::timings().retryMs + 500);
    QCOMPARE(window->currentLinkState(), 2);
    QCOMPARE(xdsp_check_connecting(), 1);
    QCOMPARE(countOf(proc->requests(), cmd_id::kLink), 1);
    QCOMPARE(countOf(proc->requests(), cmd_id::kGoodbye), 0);
    QCOMPARE(int(fakehid::counters().opens), 1);
    QVERIFY(boxes->texts.isEmpty());
}

void MainWindowTest::linkButtonStartsANewCount()
{
    failHandshakes(5);
    makeWindow();
    window->sl_open_hid();
    QTRY_COMPARE_WITH_TIMEOUT(boxes->texts.size(), 1, 15000);
    QTRY_COMPARE(fakehid::open_handles(), 0);
    QCOMPARE(handshakes->load(), 3);

    // Attempts four and five fail, the sixth links: three attempts again.
    QTest::mouseClick(button("linkBtn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 2, 15000);
    QCOMPARE(handshakes->load(), 6);
    QCOMPARE(boxes->texts.size(), 1);
}

void MainWindowTest::libraryNotOpen()
{
    AppData::setModelType(-1);  // no such model: the library stays closed
    makeWindow();
    QVERIFY(window->isVisible());
    QVERIFY(!window->libraryIsOpen());
    QVERIFY(delayGroups.isEmpty());
    window->sl_open_hid();
    QCOMPARE(boxes->texts, QStringList{AppData::errorText(XDSP_ERR_MODEL)});
    QCOMPARE(fakehid::counters().opens, 0UL);
    QCOMPARE(window->currentLinkState(), 0);
    QVERIFY(button("linkBtn")->isEnabled());
}

// --- Device notices -------------------------------------------------------------

void MainWindowTest::noticesOfOtherDevicesAreIgnored()
{
    makeWindow();
    QVERIFY(gNotifier);
    gNotifier->post(true, 0x046d, 0xc52b);
    gNotifier->post(false, 0x046d, 0xc52b);
    gNotifier->post(true, kVendor, 0x1001);
    QTest::qWait(20);
    QVERIFY(!window->linkRetryTimer()->isActive());
    QVERIFY(button("linkBtn")->isEnabled());

    window->sl_open_hid();
    QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 2, 10000);
    gNotifier->post(false, 0x046d, 0xc52b);
    QTest::qWait(4 * QuelmoAudio::timings().closeMs);
    QCOMPARE(window->currentLinkState(), 2);
    QCOMPARE(fakehid::open_handles(), 1);
}

void MainWindowTest::arrivalWhileUnlinkedOpensAfterTheDelay()
{
    // The notice arrives queued: a delay long enough to see the attempt
    // still pending on a slow (sanitizer) build of a busy two-core machine,
    // where the test's polls can be starved for several hundred ms.
    const QuelmoAudio::Timings usual = QuelmoAudio::timings();
    QuelmoAudio::Timings slow = usual;
    slow.retryMs = 3000;
    QuelmoAudio::setTimings(slow);
    makeWindow();
    QuelmoAudio::setTimings(usual);
    fakehid::reset_counters();
    gNotifier->post(true, kVendor, kProduct);
    QTRY_VERIFY(window->linkRetryTimer()->isActive());
    QVERIFY(!button("linkBtn")->isEnabled());
    QCOMPARE(fakehid::counters().opens, 0UL);  // not before the delay
    QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 2, 10000);
    QCOMPARE(fakehid::counters().opens, 1UL);
    QVERIFY(boxes->texts.isEmpty());
}

void MainWindowTest::removalWhileUnlinkedSchedulesNothing()
{
    makeWindow();
    window->sl_device_notice(false, kVendor, kProduct);
    QVERIFY(!window->linkRetryTimer()->isActive());
    QVERIFY(button("linkBtn")->isEnabled());
    QTest::qWait(2 * QuelmoAudio::timings().retryMs);
    QCOMPARE(fakehid::counters().opens, 0UL);
    QVERIFY(boxes->texts.isEmpty());
}

void MainWindowTest::removalWhileLinkedUnlinks()
{
    link();
    proc->clear_log();
    gNotifier->post(false, kVendor, kProduct);
    QTRY_COMPARE(window->currentLinkState(), 0);
    QTRY_COMPARE(fakehid::open_handles(), 0);
    QCOMPARE(countOf(proc->requests(), cmd_id::kGoodbye), 1);
    QCOMPARE(button("linkBtn")->text(), QStringLiteral("未连接"));
    QVERIFY(!AppData::deviceLinked);
    QVERIFY(!window->linkRetryTimer()->isActive());
    QTest::qWait(2 * QuelmoAudio::timings().retryMs);
    QVERIFY(boxes->texts.isEmpty());
}

void MainWindowTest::readerRemovalUnlinks()
{
    link();
    fakehid::unplug();  // reads fail: the reading thread closes and reports
    QTRY_COMPARE(window->currentLinkState(), 0);
    QCOMPARE(fakehid::open_handles(), 0);
    QVERIFY(!AppData::deviceLinked);
    QVERIFY(!window->linkRetryTimer()->isActive());
    QTest::qWait(2 * QuelmoAudio::timings().retryMs);
    QVERIFY(boxes->texts.isEmpty());
}

// --- Closing ----------------------------------------------------------------------

void MainWindowTest::closeWhileLinked()
{
    link();
    proc->clear_log();
    FinishCount readerDone(window->readingThread());
    FinishCount workerDone(window->workingThread());

    QTest::mouseClick(button("closeBtn"), Qt::LeftButton);
    QVERIFY(window->isVisible());  // closes once the HID device is closed
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(fakehid::open_handles(), 0);
    QVERIFY(proc->wait_idle());
    QCOMPARE(countOf(proc->requests(), cmd_id::kGoodbye), 1);
    QVERIFY(!anyTopLevelVisible());  // so the event loop ends

    delete window;
    window = nullptr;
    QCOMPARE(readerDone.count.load(), 1);
    QCOMPARE(workerDone.count.load(), 1);
    QVERIFY(boxes->texts.isEmpty());
}

void MainWindowTest::closeWhileConnecting()
{
    proc->add_fault(cmd_id::kLink, dsp_sim::Fault::hold());
    makeWindow();
    xdsp_link_set_reply_timeout_ms(300);
    FinishCount readerDone(window->readingThread());
    FinishCount workerDone(window->workingThread());
    window->sl_open_hid();
    QCOMPARE(window->currentLinkState(), 1);
    QTRY_COMPARE(proc->held_count(), std::size_t(1));  // the worker waits for the answer

    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("closeBtn")), Qt::LeftButton);
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(!anyTopLevelVisible());
    QCOMPARE(fakehid::open_handles(), 0);

    delete window;  // waits for the worker's request to time out
    window = nullptr;
    QCOMPARE(readerDone.count.load(), 1);
    QCOMPARE(workerDone.count.load(), 1);
    QCoreApplication::processEvents();
    QVERIFY(boxes->texts.isEmpty());
    QVERIFY(!anyTopLevelVisible());
}

void MainWindowTest::closeWhileUnlinkedIsImmediate()
{
    makeWindow();
    QTest::mouseClick(button("closeBtn"), Qt::LeftButton);
    QVERIFY(!window->isVisible());
}

// --- Device reports ----------------------------------------------------------------

void MainWindowTest::beatWithNewMasterVolume()
{
    link();
    // The report is emitted on the reading thread; it is counted on this one
    // (a QSignalSpy would record it on the reading thread while the test reads).
    int volumeReports = 0;
    QObject receiver;
    connect(window, &QuelmoAudio::si_mainvolReport, &receiver, [&volumeReports] { ++volumeReports; });
    QVERIFY(proc->wait_idle());
    proc->clear_log();
    proc->set_master_volume_local(400, 0);  // -20 dB, made on the processor

    xdsp_link_clock_advance(5.0);  // the beat is due
    QCOMPARE(xdsp_dev_set_beat(), 0);
    QTRY_VERIFY(volumeReports >= 1);
    QTest::qWait(50);  // the window handles the report
    QVERIFY(proc->wait_idle());
    const std::vector<std::uint16_t> sent = proc->requests();
    QVERIFY(countOf(sent, cmd_id::kBeat) >= 1);
    QCOMPARE(int(sent.size()), countOf(sent, cmd_id::kBeat));  // nothing written back
}

void MainWindowTest::reportsTravelQueuedAndByValue()
{
    makeWindow();
    QSignalSpy sourceSpy(window, &QuelmoAudio::si_sourceReport);
    QSignalSpy volumeSpy(window, &QuelmoAudio::si_mainvolReport);
    // A receiver on the GUI thread, as the learning dialog is.
    QVector<tSwcFuncResult> received;
    QThread* receivedOn = nullptr;
    QObject receiver;
    connect(window, &QuelmoAudio::si_SteeringWheelControl, &receiver, [&](tSwcFuncResult r) {
        received.append(r);
        receivedOn = QThread::currentThread();
    });

    tSwcFuncResult record{2, 4, 7};
    QThread* reader = QThread::create([&record] {
        QuelmoAudio::onDeviceReport(XDSP_REPORT_BEAT, nullptr);
        QuelmoAudio::onDeviceReport(XDSP_REPORT_DISCONNECT, nullptr);
        QuelmoAudio::onDeviceReport(XDSP_REPORT_SOURCE, nullptr);
        QuelmoAudio::onDeviceReport(XDSP_REPORT_SWC, &record);
        record = tSwcFuncResult{0, 0, 0};  // the library's record is reused
    });
    reader->start();
    QVERIFY(reader->wait(5000));
    delete reader;
    QVERIFY(received.isEmpty());  // queued, not run on the reading thread
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(receivedOn, QThread::currentThread());
    QCOMPARE(received[0].result, 2);
    QCOMPARE(received[0].first, 4);
    QCOMPARE(received[0].second, 7);
    QCOMPARE(sourceSpy.count(), 1);
    QCOMPARE(volumeSpy.count(), 0);

    delete window;
    window = nullptr;
    QuelmoAudio::onDeviceReport(XDSP_REPORT_MAIN_VOL, nullptr);  // no window: dropped
}

void MainWindowTest::sourceAndVolumeFollowProcessorReports()
{
    link();
    QVERIFY(proc->wait_idle());
    proc->press_source_button(2);
    proc->set_master_volume_local(400, 1);  // -20 dB, muted

    xdsp_link_clock_advance(5.0);  // the beat is due
    QCOMPARE(xdsp_dev_set_beat(), 0);

    auto* source = window->findChild<QComboBox*>(QStringLiteral("audioSourceCom"));
    auto* volume = window->findChild<QDoubleSpinBox*>(QStringLiteral("totalVolumeDSB"));
    QTRY_COMPARE(source->currentText(), AppData::sourceName(2));
    QCOMPARE(AppData::audioSource.load(), 2);
    QTRY_COMPARE(volume->value(), -20.0);
    QCOMPARE(window->findChild<QSlider*>(QStringLiteral("totalVlumeHSlider"))->value(), -200);
    QVERIFY(button("totalMuteBtn")->isChecked());
}

QTEST_MAIN(MainWindowTest)
#include "test_mainwindow_link.moc"
