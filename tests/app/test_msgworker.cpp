// The message worker on its own thread, with the device library on the
// simulated processor through the fake hidapi and the program's HID link.
// Long operations run behind a real progress window, so each case shows
// what the user sees at the end: the window's result.
#include "appdata.h"
#include "dialogs/linkprocessdlg.h"
#include "hidlink.h"
#include "msgworker.h"

#include "dsp_sim.h"
#include "fakehid.h"
#include "xdsp_product_v2.h"
#include "xdsp_scene.h"
#include "xdsp_settle.h"

#include <hidapi.h>

#include <QtTest>

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>

#include <sys/resource.h>

namespace {

constexpr int kOpTimeoutMs = 30000;

void noSettlePause(int) {}

// Messages of the worker's category, collected from any thread.
QMutex traceMutex;
QStringList traces;
QtMessageHandler previousHandler = nullptr;

void captureTraces(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && qstrcmp(context.category, "talvorine.worker") == 0) {
        QMutexLocker lock(&traceMutex);
        traces << text;
        return;
    }
    if (previousHandler) previousHandler(type, context, text);
}

QStringList takeTraces()
{
    QMutexLocker lock(&traceMutex);
    QStringList out = traces;
    traces.clear();
    return out;
}

const char* const kResultSignals[] = {
    "si_load_preset_ret",      "si_load_clinetScene_ret", "si_save_clineScene_ret",
    "si_load_wholeScene_ret",  "si_save_WholeScene_ret",  "si_xdsp_dev_link_ret",
    "si_factory_reset_ret",
};

// Scene write callback that keeps the image, for comparison with the file.
QByteArray capturedImage;
int captureImage(const char* data, int length)
{
    capturedImage = QByteArray(data, length);
    return length;
}

struct Gain {
    float db = 0;
    bool ok = false;
};
Gain gainOf(int ch)
{
    int invert = 0, mute = 0;
    float db = 0;
    const bool ok = xdsp_audio_output_gain_get(ch, &invert, &db, &mute) == 0;
    return {db, ok};
}

int percentNow()
{
    int stage = 0, percent = 0;
    xdsp_dev_get_process(&stage, &percent);
    return percent;
}

}  // namespace

class TestMsgWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void longOperations_data();
    void longOperations();
    void sceneRoundTrip_data();
    void sceneRoundTrip();
    void saveReplacesAnExistingFileWhole();
    void failedSaveNeverReachesHundred();
    void failedWriteKeepsTheExistingFile();
    void factoryResetRestoresDefaults();
    void presetLoad();
    void windowConnectedAfterTheRequest_data();
    void windowConnectedAfterTheRequest();
    void partnerOutputFromTheModel_data();
    void partnerOutputFromTheModel();
    void framesQueuedToTheWorkerReachTheDevice();

private:
    struct Outcome {
        QStringList events;  // the worker's signals, in order: "start", "error <code>"
        int result = 0;      // the progress window's result
        bool ended = false;
    };
    // Runs one long operation: a progress window of the kind, connected as
    // the window's openers connect it, then the request queued to the worker.
    // With late, the request is queued and has run to its end before the
    // window exists and is connected, all within one turn of the event loop
    // (the order some openers use).
    Outcome run(int kind, const char* slot, QGenericArgument arg = QGenericArgument(), bool late = false);
    // Waits until every request queued to the worker so far has run, then
    // delivers what it emitted.
    void drainWorker();
    void link();
    QString path(const char* name) const { return dir->filePath(QLatin1String(name)); }

    QThread workerThread;
    MsgWorker* worker = nullptr;
    std::shared_ptr<dsp_sim::Processor> processor;
    std::unique_ptr<HidReadThread> reader;
    std::unique_ptr<QTemporaryDir> dir;
    bool libraryOpen = false;
};

void TestMsgWorker::initTestCase()
{
    previousHandler = qInstallMessageHandler(captureTraces);
    xdsp_settle_set_hook(noSettlePause);
    worker = new MsgWorker;
    worker->moveToThread(&workerThread);
    workerThread.start();
}

void TestMsgWorker::cleanupTestCase()
{
    workerThread.quit();
    workerThread.wait();
    delete worker;
    xdsp_settle_set_hook(nullptr);
    qInstallMessageHandler(previousHandler);
}

void TestMsgWorker::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    saveSceneFileName.clear();
    dsp_sim::Options options;
    options.model = "KRVA615";
    processor = fakehid::plug_in(options);
    const tCommCfg cfg{onDeviceWrite, nullptr, 4000};
    QCOMPARE(xdsp_open("KRVA615", 3, &cfg), 0);
    libraryOpen = true;
    reader = std::make_unique<HidReadThread>();
    reader->start(QThread::HighestPriority);
    QVERIFY(hidlink::open());
    takeTraces();
}

void TestMsgWorker::cleanup()
{
    drainWorker();
    if (libraryOpen) xdsp_close();
    libraryOpen = false;
    reader.reset();
    {
        QMutexLocker lock(&hidMutex);
        if (hidDevice) hid_close(hidDevice);
        hidDevice = nullptr;
    }
    fakehid::unplug();
    processor.reset();
    saveSceneFileName.clear();
}

void TestMsgWorker::drainWorker()
{
    std::atomic<bool> done{false};
    QMetaObject::invokeMethod(worker, [&done] { done.store(true); }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), kOpTimeoutMs);
    QCoreApplication::processEvents();
}

void TestMsgWorker::link()
{
    QCOMPARE(xdsp_dev_link(1, 0), 0);
    QCOMPARE(xdsp_check_connecting(), 1);
}

TestMsgWorker::Outcome TestMsgWorker::run(int kind, const char* slot, QGenericArgument arg, bool late)
{
    Outcome out;
    if (late) {
        std::atomic<bool> done{false};
        if (!QMetaObject::invokeMethod(worker, slot, Qt::QueuedConnection, arg)) {
            qWarning("no slot %s", slot);
            return out;
        }
        QMetaObject::invokeMethod(worker, [&done] { done.store(true); }, Qt::QueuedConnection);
        QElapsedTimer waited;
        waited.start();
        while (!done.load() && waited.elapsed() < kOpTimeoutMs)
            QThread::msleep(2);  // no events are processed meanwhile
    }
    LinkProcessDlg dlg;
    dlg.setAttribute(Qt::WA_DeleteOnClose, false);
    // Polls need not be 500 ms apart here, except where the pace is the rule.
    if (kind != LinkProcessDlg::Link) dlg.findChild<QTimer*>(QStringLiteral("pollTimer"))->setInterval(20);
    dlg.startProcess(kind);

    QObject context;
    connect(worker, &MsgWorker::si_process_error, &dlg, &LinkProcessDlg::sl_error);
    connect(worker, &MsgWorker::si_process_start, &dlg, &LinkProcessDlg::sl_query_start);
    connect(worker, &MsgWorker::si_process_start, &context, [&out] { out.events << QStringLiteral("start"); });
    connect(worker, &MsgWorker::si_process_error, &context,
            [&out](int code) { out.events << QStringLiteral("error %1").arg(code); });
    const QByteArray signature = QByteArray("2") + kResultSignals[kind] + "(int)";
    QSignalSpy result(&dlg, signature.constData());

    if (!late && !QMetaObject::invokeMethod(worker, slot, Qt::QueuedConnection, arg)) {
        qWarning("no slot %s", slot);
        return out;
    }
    result.wait(kOpTimeoutMs);
    drainWorker();
    QCoreApplication::processEvents();
    out.ended = result.size() == 1;
    if (!result.isEmpty()) out.result = result.first().at(0).toInt();
    return out;
}

void TestMsgWorker::longOperations_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("file");     // the file argument or save target, see below
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("trace");    // a line the worker must have traced

    const QStringList started{QStringLiteral("start")};
    auto failed = [](int code, bool start) {
        QStringList e;
        if (start) e << QStringLiteral("start");
        return e << QStringLiteral("error %1").arg(code);
    };
    const QString none;

    QTest::newRow("link") << 5 << "sl_xdsp_dev_link" << none << false << started << 100 << "xdsp_dev_link";
    QTest::newRow("link, processor of another model")
        << 5 << "sl_xdsp_dev_link" << "other-model" << false << failed(-13, true) << -13 << none;
    QTest::newRow("client scene save") << 2 << "sl_save_clientScene" << "a.tqc" << true << started << 100 << none;
    QTest::newRow("client scene load from a saved file")
        << 1 << "sl_load_clientScene" << "saved-client" << true << started << 100 << none;
    QTest::newRow("whole scene save") << 4 << "sl_save_wholeScene" << "a.tqw" << true << started << 100 << none;
    QTest::newRow("whole scene load from a saved file")
        << 3 << "sl_load_wholeScene" << "saved-whole" << true << started << 100 << none;
    QTest::newRow("client scene load, whole scene file")
        << 1 << "sl_load_clientScene" << "saved-whole" << true << failed(-13, true) << -13 << none;
    QTest::newRow("client scene load, 0-byte file")
        << 1 << "sl_load_clientScene" << "empty" << true << failed(-3, false) << -3 << "文件为空";
    QTest::newRow("whole scene load, 0-byte file")
        << 3 << "sl_load_wholeScene" << "empty" << true << failed(-3, false) << -3 << "file size is 0";
    QTest::newRow("client scene load, missing file")
        << 1 << "sl_load_clientScene" << "missing" << true << failed(-3, false) << -3 << none;
    QTest::newRow("whole scene load, a folder")
        << 3 << "sl_load_wholeScene" << "folder" << true << failed(-3, false) << -3 << none;
    QTest::newRow("whole scene load, larger than the format allows")
        << 3 << "sl_load_wholeScene" << "too-large" << true << failed(-3, false) << -3 << none;
    QTest::newRow("client scene load without link")
        << 1 << "sl_load_clientScene" << "saved-client" << false << failed(-2, true) << -2 << none;
    QTest::newRow("client scene save into a folder that does not exist")
        << 2 << "sl_save_clientScene" << "no-such-folder/a.tqc" << true << failed(-1, true) << -1 << none;
    QTest::newRow("whole scene save without a file name")
        << 4 << "sl_save_wholeScene" << none << true << failed(-1, true) << -1 << none;
    QTest::newRow("factory reset") << 6 << "sl_factory_reset" << none << true << started << 100 << none;
    QTest::newRow("factory reset without link")
        << 6 << "sl_factory_reset" << none << false << failed(-2, true) << -2 << none;
}

void TestMsgWorker::longOperations()
{
    QFETCH(int, kind);
    QFETCH(QString, slot);
    QFETCH(QString, file);
    QFETCH(bool, linked);
    QFETCH(QStringList, events);
    QFETCH(int, result);
    QFETCH(QString, trace);

    // Files to load.
    QString argument;
    if (file == QLatin1String("saved-client") || file == QLatin1String("saved-whole")) {
        link();
        saveSceneFileName = path("saved");
        const bool whole = file == QLatin1String("saved-whole");
        QCOMPARE(whole ? xdsp_client_wholeScence_save(onSceneWrite) : xdsp_client_scence_save(onSceneWrite), 0);
        saveSceneFileName.clear();
        argument = path("saved");
        if (!linked) xdsp_dev_link(0, 0);
    } else if (linked) {
        link();
    }
    if (file == QLatin1String("empty")) {
        QFile f(path("empty"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        argument = f.fileName();
    } else if (file == QLatin1String("missing")) {
        argument = path("missing.tqc");
    } else if (file == QLatin1String("folder")) {
        argument = dir->path();
    } else if (file == QLatin1String("too-large")) {
        QFile f(path("large.tqw"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(MsgWorker::kMaxSceneFileSize + 1));  // sparse
        argument = f.fileName();
    } else if (file == QLatin1String("other-model")) {
        processor->set_device_name("KRVA524");
    } else if (file.endsWith(QLatin1String(".tqc")) || file.endsWith(QLatin1String(".tqw"))) {
        saveSceneFileName = path(qPrintable(file));
    }
    processor->clear_log();

    Outcome out;
    if (slot == QLatin1String("sl_xdsp_dev_link"))
        out = run(kind, "sl_xdsp_dev_link", Q_ARG(int, 1));
    else if (slot.startsWith(QLatin1String("sl_load_")))
        out = run(kind, qPrintable(slot), Q_ARG(QString, argument));
    else
        out = run(kind, qPrintable(slot));

    QVERIFY2(out.ended, "the progress window never ended");
    QCOMPARE(out.events, events);
    QCOMPARE(out.result, result);
    if (!trace.isEmpty()) QVERIFY2(takeTraces().contains(trace), qPrintable(trace));

    // A file that cannot be read sends nothing to the processor.
    if (result == -3) {
        QVERIFY(!AppData::errorText(result).isEmpty());  // the user is told why
        QVERIFY(processor->wait_idle());
        for (std::uint16_t c : processor->requests())
            QVERIFY2(c != 0x040b && c != 0x040d, "scene packets were sent");
    }
    if (kind == LinkProcessDlg::SaveClientScene || kind == LinkProcessDlg::SaveWholeScene) {
        const bool written = QFile::exists(saveSceneFileName);
        QCOMPARE(written, result == 100);
        if (written) {
            QFile f(saveSceneFileName);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray image = f.readAll();
            QVERIFY(image.size() > XDSP_SCENE_HEAD_SIZE);
            QCOMPARE(int(uchar(image[0])), kind == LinkProcessDlg::SaveWholeScene ? 1 : 0);
        }
    }
    if (kind == LinkProcessDlg::Link) QCOMPARE(xdsp_check_connecting(), result == 100 ? 1 : 0);

    // A file that cannot be opened, read or created is kept with the status,
    // with its path and the system's reason, for the window to name.
    const bool saving = kind == LinkProcessDlg::SaveClientScene || kind == LinkProcessDlg::SaveWholeScene;
    const bool fileFails = file == QLatin1String("missing") || file == QLatin1String("folder")
                           || (saving && file.contains(QLatin1Char('/')));
    SceneFileFailure failure;
    QCOMPARE(takeSceneFileFailure(result, &failure), fileFails);
    if (fileFails) {
        QCOMPARE(failure.writing, saving);
        QCOMPARE(failure.path, saving ? saveSceneFileName : argument);
        QVERIFY(!failure.reason.isEmpty());
    }
}

void TestMsgWorker::sceneRoundTrip_data()
{
    QTest::addColumn<bool>("whole");
    QTest::newRow("client scene") << false;
    QTest::newRow("whole scene") << true;
}

// A saved scene brings the processor back to what it held at the save.
void TestMsgWorker::sceneRoundTrip()
{
    QFETCH(bool, whole);
    link();
    QCOMPARE(xdsp_audio_output_gain_set(0, 0, -3.0f, 0), 0);
    saveSceneFileName = path("round");
    Outcome saved = whole ? run(LinkProcessDlg::SaveWholeScene, "sl_save_wholeScene")
                          : run(LinkProcessDlg::SaveClientScene, "sl_save_clientScene");
    QCOMPARE(saved.result, 100);

    QCOMPARE(xdsp_audio_output_gain_set(0, 0, -12.0f, 0), 0);
    QCOMPARE(gainOf(0).db, -12.0f);
    Outcome loaded = whole ? run(LinkProcessDlg::LoadWholeScene, "sl_load_wholeScene", Q_ARG(QString, path("round")))
                           : run(LinkProcessDlg::LoadClientScene, "sl_load_clientScene", Q_ARG(QString, path("round")));
    QCOMPARE(loaded.events, QStringList{QStringLiteral("start")});
    QCOMPARE(loaded.result, 100);
    QVERIFY(gainOf(0).ok);
    QVERIFY(std::fabs(gainOf(0).db + 3.0f) < 0.05f);  // read back from the processor
}

void TestMsgWorker::saveReplacesAnExistingFileWhole()
{
    link();
    const QString target = path("existing.tqc");
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(200000, 'x'));  // longer than any image of this model
    }
    QCOMPARE(xdsp_client_scence_save(captureImage), 0);
    QVERIFY(capturedImage.size() > XDSP_SCENE_HEAD_SIZE);
    QVERIFY(capturedImage.size() < 200000);

    saveSceneFileName = target;
    QCOMPARE(run(LinkProcessDlg::SaveClientScene, "sl_save_clientScene").result, 100);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), capturedImage);
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("existing.tqc")});
}

// The window cannot report a save as done before the file is there: the
// library keeps the percent below 100 when the file was not written.
void TestMsgWorker::failedSaveNeverReachesHundred()
{
    link();
    saveSceneFileName = path("missing-folder/a.tqw");
    const Outcome out = run(LinkProcessDlg::SaveWholeScene, "sl_save_wholeScene");
    QCOMPARE(out.result, -1);
    QVERIFY(percentNow() < 100);
    QVERIFY(!QFile::exists(saveSceneFileName));
}

// A write that fails half-way (here: the file size limit of the process,
// which binds root too) is a failed save, and the user's old file stays.
void TestMsgWorker::failedWriteKeepsTheExistingFile()
{
    link();
    const QString target = path("kept.tqc");
    const QByteArray old("the scene saved last week");
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(old), qint64(old.size()));
    }
    saveSceneFileName = target;

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64;  // less than a scene header and its first packet
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Outcome out = run(LinkProcessDlg::SaveClientScene, "sl_save_clientScene");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);

    QCOMPARE(out.events, (QStringList{QStringLiteral("start"), QStringLiteral("error -1")}));
    QCOMPARE(out.result, -1);
    SceneFileFailure failure;
    QVERIFY(takeSceneFileFailure(-1, &failure));
    QVERIFY(failure.writing);
    QCOMPARE(failure.path, target);
    QVERIFY(!failure.reason.isEmpty());
    QVERIFY(!takeSceneFileFailure(-1, &failure));  // taken once
    QVERIFY(percentNow() < 100);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.tqc")});
}

void TestMsgWorker::factoryResetRestoresDefaults()
{
    link();
    const Gain before = gainOf(2);
    QVERIFY(before.ok);
    QCOMPARE(xdsp_audio_output_gain_set(2, 0, before.db - 7.0f, 0), 0);
    const Outcome out = run(LinkProcessDlg::FactoryReset, "sl_factory_reset");
    QCOMPARE(out.events, QStringList{QStringLiteral("start")});
    QCOMPARE(out.result, 100);
    QCOMPARE(gainOf(2).db, before.db);
}

void TestMsgWorker::presetLoad()
{
    link();
    QCOMPARE(xdsp_audio_output_gain_set(1, 0, -4.0f, 0), 0);
    QCOMPARE(xdsp_dev_preset_save(1, "first"), 0);
    QCOMPARE(xdsp_audio_output_gain_set(1, 0, -20.0f, 0), 0);

    Outcome out = run(LinkProcessDlg::LoadPreset, "sl_load_preset", Q_ARG(int, 1));
    QCOMPARE(out.events, QStringList{QStringLiteral("start")});
    QCOMPARE(out.result, 100);
    QVERIFY(std::fabs(gainOf(1).db + 4.0f) < 0.05f);

    out = run(LinkProcessDlg::LoadPreset, "sl_load_preset", Q_ARG(int, 9));
    QCOMPARE(out.events, (QStringList{QStringLiteral("start"), QStringLiteral("error -6")}));
    QCOMPARE(out.result, -6);
}

void TestMsgWorker::windowConnectedAfterTheRequest_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("result");
    QTest::newRow("factory reset") << int(LinkProcessDlg::FactoryReset) << 100;
    QTest::newRow("preset load, empty slot") << int(LinkProcessDlg::LoadPreset) << -6;
    QTest::newRow("client scene load, missing file") << int(LinkProcessDlg::LoadClientScene) << -3;
}

// The worker's start and error still reach a window that its opener
// connected after queuing the request, even when the worker was faster.
void TestMsgWorker::windowConnectedAfterTheRequest()
{
    QFETCH(int, kind);
    QFETCH(int, result);
    link();
    Outcome out;
    if (kind == LinkProcessDlg::FactoryReset)
        out = run(kind, "sl_factory_reset", QGenericArgument(), true);
    else if (kind == LinkProcessDlg::LoadPreset)
        out = run(kind, "sl_load_preset", Q_ARG(int, 5), true);
    else
        out = run(kind, "sl_load_clientScene", Q_ARG(QString, path("missing.tqc")), true);
    QVERIFY2(out.ended, "the progress window never ended");
    QCOMPARE(out.result, result);
}

void TestMsgWorker::partnerOutputFromTheModel_data()
{
    // Roles of outputs 0..5 as (position, band); the rest are unassigned.
    QTest::addColumn<QList<int>>("roles");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("partner");
    const QList<int> front{1, 1, 2, 1, 2, 1, 3, 3, 4, 3, 5, 0};
    QTest::newRow("front left finds the first front right") << front << 0 << 1;
    QTest::newRow("front right finds front left") << front << 2 << 0;
    QTest::newRow("rear left") << front << 3 << 4;
    QTest::newRow("centre has none") << front << 5 << -1;
    QTest::newRow("same position, other band") << QList<int>{1, 1, 2, 3} << 0 << -1;
    QTest::newRow("surround") << QList<int>{7, 0, 0, 0, 8, 0} << 0 << 2;
    QTest::newRow("extra pair 9-10") << QList<int>{9, 2, 10, 2} << 1 << 0;
    QTest::newRow("extra pair 11-12") << QList<int>{11, 6, 12, 6} << 0 << 1;
    QTest::newRow("unassigned") << QList<int>{0, 0, 0, 0} << 0 << -1;
    QTest::newRow("output out of range") << front << 99 << -1;
}

// The partner comes from the library's model (here without a link, so only
// the model changes).
void TestMsgWorker::partnerOutputFromTheModel()
{
    QFETCH(QList<int>, roles);
    QFETCH(int, output);
    QFETCH(int, partner);
    QCOMPARE(xdsp_audio_output_speaker_clear(), 0);
    for (int i = 0; 2 * i + 1 < roles.size(); ++i)
        QCOMPARE(xdsp_audio_output_speaker_set(i, roles[2 * i], roles[2 * i + 1]), 0);
    QCOMPARE(AppData::partnerOutput(output), partner);
}

void TestMsgWorker::framesQueuedToTheWorkerReachTheDevice()
{
    const std::vector<std::uint8_t> payload(150, 0x11);  // three reports
    const std::vector<std::uint8_t> frame = dsp_sim::codec::encode(0x0203, 0, payload);
    const QByteArray bytes(reinterpret_cast<const char*>(frame.data()), int(frame.size()));
    processor->clear_log();
    fakehid::reset_counters();
    QMetaObject::invokeMethod(worker, "sl_Hid_write", Qt::QueuedConnection, Q_ARG(QByteArray, bytes));
    drainWorker();
    QVERIFY(processor->wait_idle());
    QCOMPARE(fakehid::counters().writes, 3ul);
    QCOMPARE(fakehid::counters().bad_writes, 0ul);
    bool seen = false;
    for (const dsp_sim::LogEntry& e : processor->log())
        seen = seen || (e.dir == dsp_sim::LogEntry::Dir::Request && e.command == 0x0203 && e.payload == payload);
    QVERIFY(seen);

    // Without an open device the frame is dropped.
    reader->requestClose();
    QTRY_VERIFY(!hidlink::isOpen());
    fakehid::reset_counters();
    QMetaObject::invokeMethod(worker, "sl_Hid_write", Qt::QueuedConnection, Q_ARG(QByteArray, bytes));
    drainWorker();
    QCOMPARE(fakehid::counters().writes, 0ul);
}

QTEST_MAIN(TestMsgWorker)
#include "test_msgworker.moc"
