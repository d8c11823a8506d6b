// The message worker on its own thread, with the device library on the
// simulated processor through the fake hidapi and the program's HID link.
// Long operations run behind a real progress window, so each case shows
// what the user sees at the end: the window's result.
#include "appdata.h"
#include "appresources.h"
#include "command_ids.h"
#include "failuretexts.h"
#include "dialogs/linkprocessdlg.h"
#include "hidlink.h"
#include "msgworker.h"
#include "quelmoaudio.h"

#include "dsp_sim.h"
#include "fakehid.h"
#include "xdsp_product_v2.h"
#include "xdsp_scene.h"
#include "xdsp_settle.h"

#include <hidapi.h>

#include <QtTest>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs MsgWorker on its own QThread against the device library, which reaches a simulated
// processor through the program's HID link. init plugs in the processor, opens the library with
// onDeviceWrite as its write callback and starts the HID reader; cleanup drains the worker and
// undoes this in reverse. Long operations go through run(), which builds the LinkProcessDlg of the
// kind, connects it and a recorder to the worker's start and error signals, queues the slot and
// waits for the window's result. Save targets and file failures pass through setSaveSceneFileName,
// saveSceneFileName and takeSceneFileFailure.
constexpr int kOpTimeoutMs = 30000;

// Installed as the library's settle hook for the whole suite, so any pause the library takes
// through the hook returns at once.
void noSettlePause(int) {}

// Messages of the worker's category, collected from any thread.
QMutex traceMutex;
// Filled from the worker thread and read from the main thread, so both sides go through
// traceMutex.
QStringList traces;
QtMessageHandler previousHandler = nullptr;

void captureTraces(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Messages of the worker's category are kept and not printed; every other message goes on to
    // the handler installed before, if there was one.
    if (context.category && qstrcmp(context.category, "talvorine.worker") == 0) {
        QMutexLocker lock(&traceMutex);
        traces << text;
        return;
    }
    if (previousHandler) previousHandler(type, context, text);
}

// Copies and clears under the lock, so a check sees only the messages since the previous take;
// init takes once to drop those of earlier cases.
QStringList takeTraces()
{
    QMutexLocker lock(&traceMutex);
    QStringList out = traces;
    traces.clear();
    return out;
}

// Indexed by the window's kind. run() builds the QSignalSpy signature as "2" + name + "(int)", "2"
// being the code Qt's SIGNAL() macro puts before a signal name. For kind 2, a client scene save,
// that gives 2si_save_clineScene_ret(int), so the order must follow the kinds' numbers.
const char* const kResultSignals[] = {
    "si_load_preset_ret",      "si_load_clinetScene_ret", "si_save_clineScene_ret",
    "si_load_wholeScene_ret",  "si_save_WholeScene_ret",  "si_xdsp_dev_link_ret",
    "si_factory_reset_ret",
};

// Scene write callback that keeps the image, for comparison with the file.
QByteArray capturedImage;
// Serves as a scene write callback: it keeps a copy of the bytes it is given and returns their
// count.
int captureImage(const char* data, int length)
{
    capturedImage = QByteArray(data, length);
    return length;
}

struct Gain {
    float db = 0;
    bool ok = false;
};
// db is meaningful only when ok, which is set when the getter returns 0; invert and mute are read
// and dropped.
Gain gainOf(int ch)
{
    int invert = 0, mute = 0;
    float db = 0;
    const bool ok = xdsp_audio_output_gain_get(ch, &invert, &db, &mute) == 0;
    return {db, ok};
}

// Only the percent is kept; the failed-save cases use it to check that progress stayed below 100.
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
    void unusablePathsAnswerAtOnce_data();
    void unusablePathsAnswerAtOnce();
    void refusedFilesAreNamed_data();
    void refusedFilesAreNamed();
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
        // Set by run() when exactly one result signal arrived, so a window that ended twice counts
        // as not ended.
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
    // The image of a scene saved from the processor now.
    QByteArray savedImage(bool whole);

    QThread workerThread;
    // Created without a parent, which moveToThread requires, and deleted only after its thread has
    // stopped.
    MsgWorker* worker = nullptr;
    std::shared_ptr<dsp_sim::Processor> processor;
    std::unique_ptr<HidReadThread> reader;
    std::unique_ptr<QTemporaryDir> dir;
    // Set only once xdsp_open has succeeded, so cleanup after a failed init does not close a
    // library that was never opened.
    bool libraryOpen = false;
};

void TestMsgWorker::initTestCase()
{
    AppResources::init();  // the translations
    previousHandler = qInstallMessageHandler(captureTraces);
    xdsp_settle_set_hook(noSettlePause);
    worker = new MsgWorker;
    worker->moveToThread(&workerThread);
    workerThread.start();
}

void TestMsgWorker::cleanupTestCase()
{
    // The thread stops before the worker is deleted from the main thread, so no queued call can
    // run on it during or after the delete.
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
    // Clears the save target, so a case that saves without naming a file does not use a name left
    // by another case.
    setSaveSceneFileName(QString());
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
    // Draining first lets requests still queued to the worker finish while the library and device
    // are open.
    drainWorker();
    if (libraryOpen) xdsp_close();
    libraryOpen = false;
    reader.reset();
    {
        // hidDevice is shared with the HID code, so it is closed and cleared under hidMutex.
        QMutexLocker lock(&hidMutex);
        if (hidDevice) hid_close(hidDevice);
        hidDevice = nullptr;
    }
    fakehid::unplug();
    processor.reset();
    setSaveSceneFileName(QString());
}

void TestMsgWorker::drainWorker()
{
    // Queued calls to one thread run in the order queued, so when the marker lambda runs, every
    // earlier request has finished. QTRY_VERIFY processes main-thread events while it waits, and
    // the final processEvents delivers whatever the worker emitted before the marker.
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
    // In the late order the request and a marker are queued, and the main thread sleeps instead of
    // processing events until the marker has run. The worker has therefore finished before the
    // window below exists, and nothing it sent has been handled yet.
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
    // The window lives on the stack without WA_DeleteOnClose, so it cannot delete itself when its
    // operation ends while run() still reads its result.
    LinkProcessDlg dlg;
    dlg.setAttribute(Qt::WA_DeleteOnClose, false);
    // Polls need not be 500 ms apart here, except where the pace is the rule.
    if (kind != LinkProcessDlg::Link) dlg.setPollInterval(20);
    dlg.startProcess(kind);

    // The recording lambdas capture out by reference; with context as their receiver they are
    // disconnected when run() returns, so later emissions of the worker never reach a gone
    // Outcome.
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
    // wait() returns at the first result or after 30 s. Draining afterwards lets a second result
    // be counted, and ended needs exactly one.
    result.wait(kOpTimeoutMs);
    drainWorker();
    QCoreApplication::processEvents();
    out.ended = result.size() == 1;
    // The first emission's argument is the result: 100 on success, a negative library code on
    // failure.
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
    // Rows whose file is refused before the processor is asked for anything fail without a start
    // event. The rest start first; for example, a load without link gives start, then error -2.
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
        << 1 << "sl_load_clientScene" << "saved-whole" << true << failed(-13, false) << -13 << none;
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
        << 2 << "sl_save_clientScene" << "no-such-folder/a.tqc" << true << failed(-1, false) << -1 << none;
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
    // Scene files to load come from a real library save into "saved" while linked, written through
    // the program's onSceneWrite; for the row without link, the link is dropped again afterwards.
    if (file == QLatin1String("saved-client") || file == QLatin1String("saved-whole")) {
        link();
        setSaveSceneFileName(path("saved"));
        const bool whole = file == QLatin1String("saved-whole");
        QCOMPARE(whole ? xdsp_client_wholeScence_save(onSceneWrite) : xdsp_client_scence_save(onSceneWrite), 0);
        setSaveSceneFileName(QString());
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
        // One byte over the worker's limit; resizing leaves the file sparse, so it takes no real
        // disk space.
        QVERIFY(f.resize(MsgWorker::kMaxSceneFileSize + 1));  // sparse
        argument = f.fileName();
    } else if (file == QLatin1String("other-model")) {
        // The processor now reports another device name, so the link answers -13.
        processor->set_device_name("KRVA524");
    } else if (file.endsWith(QLatin1String(".tqc")) || file.endsWith(QLatin1String(".tqw"))) {
        // Save rows use the given name as their target; "no-such-folder/a.tqc" names a folder that
        // was never made.
        setSaveSceneFileName(path(qPrintable(file)));
    }
    // Cleared so the request list checked below holds only what the operation sent.
    processor->clear_log();

    Outcome out;
    // The link slot takes an int, the load slots the file path, and the save slots nothing, since
    // they use saveSceneFileName.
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
            QVERIFY2(c != cmd_id::kClientSceneWrite && c != cmd_id::kWholeSceneWrite, "scene packets were sent");
    }
    if (kind == LinkProcessDlg::SaveClientScene || kind == LinkProcessDlg::SaveWholeScene) {
        // A save leaves a file exactly when it reports 100, and the image's first byte is 1 for a
        // whole scene and 0 for a client scene.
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

    // A file that cannot be opened, read or created, or is no scene for the
    // load, is kept with the status, with its path and what it is or the
    // system's reason, for the window to name.
    const bool saving = kind == LinkProcessDlg::SaveClientScene || kind == LinkProcessDlg::SaveWholeScene;
    const bool fileFails = file == QLatin1String("missing") || file == QLatin1String("folder")
                           || file == QLatin1String("empty") || file == QLatin1String("too-large")
                           || (file == QLatin1String("saved-whole") && slot == QLatin1String("sl_load_clientScene"))
                           || (saving && file.contains(QLatin1Char('/')));
    SceneFileFailure failure;
    // Example: the row without a file name fails with -1 after start but, having no slash in its
    // empty name, records no file failure, so takeSceneFileFailure must return false there.
    QCOMPARE(takeSceneFileFailure(result, &failure), fileFails);
    if (fileFails) {
        QCOMPARE(failure.writing, saving);
        QCOMPARE(failure.path, saving ? saveSceneFileName : argument);
        // Only a SystemError cause carries the system's reason text; the other causes name the
        // file's kind instead.
        QCOMPARE(failure.reason.isEmpty(), failure.cause != SceneFileFailure::SystemError);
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
    // The gain is saved at -3 dB, changed to -12 dB and loaded back; the value read from the
    // processor must be within 0.05 dB of -3.
    QCOMPARE(xdsp_audio_output_gain_set(0, 0, -3.0f, 0), 0);
    setSaveSceneFileName(path("round"));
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
    // The image a client save gives now is shorter than the 200000 bytes already in the file, so a
    // save that only overwrote the start would leave a tail and fail the comparison.
    QCOMPARE(xdsp_client_scence_save(captureImage), 0);
    QVERIFY(capturedImage.size() > XDSP_SCENE_HEAD_SIZE);
    QVERIFY(capturedImage.size() < 200000);

    setSaveSceneFileName(target);
    QCOMPARE(run(LinkProcessDlg::SaveClientScene, "sl_save_clientScene").result, 100);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), capturedImage);
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("existing.tqc")});
}

// The window cannot report a save as done before the file is there: the
// library keeps the percent below 100 when the file was not written. Here
// the target turns into a named pipe while the processor is read: the file
// is not put in its place, and nothing waits for a reader.
void TestMsgWorker::failedSaveNeverReachesHundred()
{
    link();
    setSaveSceneFileName(path("a.tqw"));
    const QByteArray target = QFile::encodeName(saveSceneFileName);
    // The hook runs when the processor receives the whole-scene read request, after the save has
    // started, and puts a FIFO where the file is to go; target is captured by value, so the hook
    // holds its own copy.
    processor->set_request_hook([target](const dsp_sim::LogEntry& e) {
        if (e.dir == dsp_sim::LogEntry::Dir::Request && e.command == cmd_id::kWholeSceneRead) ::mkfifo(target.constData(), 0600);
    });
    const Outcome out = run(LinkProcessDlg::SaveWholeScene, "sl_save_wholeScene");
    // Removed before the checks, so no later request makes another FIFO.
    processor->set_request_hook(nullptr);
    QCOMPARE(out.events, (QStringList{QStringLiteral("start"), QStringLiteral("error -1")}));
    QCOMPARE(out.result, -1);
    QVERIFY(percentNow() < 100);
    QFileInfo info(saveSceneFileName);
    // The FIFO is still there, so the image was not moved over it.
    QVERIFY(info.exists() && !info.isFile());
    SceneFileFailure failure;
    QVERIFY(takeSceneFileFailure(-1, &failure));
    QCOMPARE(failure.cause, SceneFileFailure::NotRegular);
    QCOMPARE(failure.path, saveSceneFileName);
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
    setSaveSceneFileName(target);

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64;  // less than a scene header and its first packet
    // Ignoring SIGXFSZ makes a write past the 64-byte limit fail with an error instead of ending
    // the process.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Outcome out = run(LinkProcessDlg::SaveClientScene, "sl_save_clientScene");
    // The limit and the signal are put back right after the run, before any check can return
    // early.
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
    // Only the kept file remains, so nothing written part-way is left beside it.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.tqc")});
}

QByteArray TestMsgWorker::savedImage(bool whole)
{
    capturedImage.clear();
    // An empty array means the library save failed; callers check the size next.
    const int r = whole ? xdsp_client_wholeScence_save(captureImage) : xdsp_client_scence_save(captureImage);
    return r == 0 ? capturedImage : QByteArray();
}

void TestMsgWorker::unusablePathsAnswerAtOnce_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("cause");

    struct Command {
        int kind;
        const char* slot;
        const char* name;
    };
    const Command commands[] = {
        {LinkProcessDlg::LoadClientScene, "sl_load_clientScene", "current-settings load"},
        {LinkProcessDlg::LoadWholeScene, "sl_load_wholeScene", "whole-device load"},
        {LinkProcessDlg::SaveClientScene, "sl_save_clientScene", "current-settings save"},
        {LinkProcessDlg::SaveWholeScene, "sl_save_wholeScene", "whole-device save"},
    };
    for (const Command& c : commands) {
        // Every command gets a pipe, a folder and a path under a file, and only the loads also get
        // a device: 4 × 3 + 2 = 14 rows.
        const auto row = [&](const char* target, SceneFileFailure::Cause cause) {
            QTest::addRow("%s, %s", c.name, target) << c.kind << c.slot << target << int(cause);
        };
        row("named pipe", SceneFileFailure::NotRegular);
        row("folder", SceneFileFailure::Folder);
        row("path under a regular file", SceneFileFailure::SystemError);
        // A save is never pointed at a device here: a faulty save could
        // replace it.
        if (c.kind == LinkProcessDlg::LoadClientScene || c.kind == LinkProcessDlg::LoadWholeScene)
            row("device", SceneFileFailure::NotRegular);
    }
}

// Nothing but a regular file is opened: the worker answers at once, names
// the path, asks the processor for nothing, and leaves the path as it was.
void TestMsgWorker::unusablePathsAnswerAtOnce()
{
    QFETCH(int, kind);
    QFETCH(QString, slot);
    QFETCH(QString, target);
    QFETCH(int, cause);

    link();
    QString chosen;
    if (target == QLatin1String("named pipe")) {
        chosen = path("pipe.tqc");
        // mkfifo must succeed, so a pipe row never runs against a regular file.
        QCOMPARE(::mkfifo(QFile::encodeName(chosen).constData(), 0600), 0);
    } else if (target == QLatin1String("folder")) {
        chosen = path("scene1.tqw");
        QVERIFY(QDir().mkdir(chosen));
    } else if (target == QLatin1String("device")) {
        // /dev/zero is a readable character device, so only its type can stop the load.
        chosen = QStringLiteral("/dev/zero");
    } else {
        QFile plain(path("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        // A path below a regular file cannot be opened and the system gives a reason, hence the
        // cause SystemError.
        chosen = plain.fileName() + QStringLiteral("/scene.tqc");
    }
    const bool saving = kind == LinkProcessDlg::SaveClientScene || kind == LinkProcessDlg::SaveWholeScene;
    if (saving) setSaveSceneFileName(chosen);
    processor->clear_log();

    // Should a load ever wait in open() on the pipe, it gets a writer later,
    // so that the fault fails this test instead of hanging the suite.
    const QByteArray pipe = QFile::encodeName(chosen);
    QTimer release;
    release.setSingleShot(true);
    connect(&release, &QTimer::timeout, this, [pipe] {
        // With O_NONBLOCK, a write-only open of a FIFO fails at once when nobody reads it, and
        // succeeds, freeing the reader, when a load waits in open, so the timer itself never
        // blocks.
        const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    if (target == QLatin1String("named pipe")) release.start(3000);

    QElapsedTimer clock;
    clock.start();
    const Outcome out = saving ? run(kind, qPrintable(slot)) : run(kind, qPrintable(slot), Q_ARG(QString, chosen));
    const qint64 ms = clock.elapsed();
    // 1000 ms is well under the 3000 ms release, so a load held up on the pipe fails here.
    QVERIFY2(ms < 1000, qPrintable(QStringLiteral("answered after %1 ms").arg(ms)));
    // Saves answer XDSP_ERR_FAILED and loads XDSP_ERR_DATA, each with a lone error event and no
    // start.
    const int code = saving ? XDSP_ERR_FAILED : XDSP_ERR_DATA;
    QCOMPARE(out.events, QStringList{QStringLiteral("error %1").arg(code)});
    QCOMPARE(out.result, code);

    SceneFileFailure failure;
    QVERIFY(takeSceneFileFailure(code, &failure));
    QCOMPARE(int(failure.cause), cause);
    QCOMPARE(failure.writing, saving);
    QCOMPARE(failure.path, chosen);
    QCOMPARE(failure.reason.isEmpty(), cause != SceneFileFailure::SystemError);
    // The text the user reads names the path in native separators.
    QVERIFY(failuretexts::sceneFileFailureText(failure).contains(QDir::toNativeSeparators(chosen)));

    QVERIFY(processor->wait_idle());
    for (std::uint16_t c : processor->requests())
        QVERIFY2(c < cmd_id::kClientSceneRead || c > cmd_id::kWholeSceneWrite, "the processor was asked for a scene");
    struct stat st;
    if (target == QLatin1String("named pipe")) {
        QCOMPARE(::stat(pipe.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    } else if (target == QLatin1String("folder")) {
        // The folder still holds nothing, hidden and system entries included.
        QVERIFY(QDir(chosen).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    }
}

void TestMsgWorker::refusedFilesAreNamed_data()
{
    QTest::addColumn<bool>("whole");  // the load command
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("english");  // %1: the file's path
    QTest::addColumn<QString>("simplified");
    QTest::addColumn<QString>("traditional");

    QTest::newRow("whole-device scene, current-settings load")
        << false << "whole scene"
        << "%1 is a scene file of the whole device. Load it with \"Load All Presets from PC\"."
        << "%1 是整机场景文件，请用“加载 整机场景”加载。"
        << "%1 是整機場景檔案，請用「載入 整機場景」載入。";
    QTest::newRow("current-settings scene, whole-device load")
        << true << "client scene"
        << "%1 is a scene file of the current settings. Load it with \"Load All Presets File from PC\"."
        << "%1 是当前设置的场景文件，请用“加载 电脑上场景文件”加载。"
        << "%1 是目前設定的場景檔案，請用「載入 電腦上場景檔案」載入。";
    QTest::newRow("scene of another model")
        << false << "other model"
        << "%1 is a scene file of the model KRVA524 and cannot be loaded into the KRVA615."
        << "%1 是型号 KRVA524 的场景文件，不能加载到 KRVA615。"
        << "%1 是型號 KRVA524 的場景檔案，不能載入到 KRVA615。";
    QTest::newRow("text file")
        << false << "text"
        << "The file %1 is not a scene file."
        << "文件 %1 不是场景文件。"
        << "檔案 %1 不是場景檔案。";
    QTest::newRow("shorter than a scene header")
        << true << "short"
        << "The file %1 is not a scene file."
        << "文件 %1 不是场景文件。"
        << "檔案 %1 不是場景檔案。";
    QTest::newRow("damaged scene")
        << true << "damaged"
        << "The scene file %1 is damaged: its checksum does not match."
        << "场景文件 %1 已损坏（校验和不符）。"
        << "場景檔案 %1 已損壞（校驗和不符）。";
    QTest::newRow("empty")
        << false << "empty"
        << "The scene file %1 is empty."
        << "场景文件 %1 是空的。"
        << "場景檔案 %1 是空的。";
    QTest::newRow("too large")
        << true << "too large"
        << "The file %1 is too large to be a scene file."
        << "文件 %1 太大，不是场景文件。"
        << "檔案 %1 太大，不是場景檔案。";
    QTest::newRow("folder")
        << false << "folder"
        << "The file %1 could not be read: it is a folder"
        << "无法读取文件 %1：这是一个文件夹"
        << "無法讀取檔案 %1：這是一個資料夾";
    QTest::newRow("named pipe")
        << true << "named pipe"
        << "The file %1 could not be read: it is not a regular file but a pipe, a device or a socket"
        << "无法读取文件 %1：这不是普通文件（而是管道、设备或套接字）"
        << "無法讀取檔案 %1：這不是普通檔案（而是管道、裝置或通訊端）";
}

// What the user reads about a file that is no scene for the load, in the
// program's three languages; nothing of it reaches the processor.
void TestMsgWorker::refusedFilesAreNamed()
{
    QFETCH(bool, whole);
    QFETCH(QString, file);
    QFETCH(QString, english);
    QFETCH(QString, simplified);
    QFETCH(QString, traditional);

    link();
    const int modelBefore = AppData::modelType;
    AppData::setModelType(1);  // KRVA615, the library's model here
    const QString name = path("scene");
    QByteArray bytes;
    if (file == QLatin1String("whole scene") || file == QLatin1String("damaged")) {
        bytes = savedImage(true);
        QVERIFY(bytes.size() > XDSP_SCENE_HEAD_SIZE + 40);
        // Flipping one bit in a byte 30 past the header leaves size and header unchanged, so only
        // the checksum can show the damage.
        if (file == QLatin1String("damaged")) bytes[XDSP_SCENE_HEAD_SIZE + 30] = char(bytes[XDSP_SCENE_HEAD_SIZE + 30] ^ 0x10);
    } else if (file == QLatin1String("client scene") || file == QLatin1String("other model")) {
        bytes = savedImage(false);
        QVERIFY(bytes.size() > XDSP_SCENE_HEAD_SIZE);
        // Overwrites the 48 bytes from offset 56, which the expected text reports as the file's
        // model, with another model name padded with zero bytes.
        if (file == QLatin1String("other model")) bytes.replace(56, 48, QByteArray("KRVA524").leftJustified(48, '\0'));
    } else if (file == QLatin1String("text")) {
        // Plain text, repeated four times, in place of a scene image.
        bytes = QByteArray("upgradeFileName::C:/;\r\nload_local_sceneFileName::C:/;\r\n").repeated(4);
    } else if (file == QLatin1String("short")) {
        // One byte shorter than a scene header.
        bytes = savedImage(false).left(XDSP_SCENE_HEAD_SIZE - 1);
    }
    if (file == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(name));
    } else if (file == QLatin1String("named pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
        // Resized after writing, so the file is one byte over the limit.
        if (file == QLatin1String("too large")) QVERIFY(f.resize(MsgWorker::kMaxSceneFileSize + 1));
    }
    processor->clear_log();

    const Outcome out = whole ? run(LinkProcessDlg::LoadWholeScene, "sl_load_wholeScene", Q_ARG(QString, name))
                              : run(LinkProcessDlg::LoadClientScene, "sl_load_clientScene", Q_ARG(QString, name));
    QVERIFY(out.ended);
    QVERIFY(out.result < 0);
    // Refused files end with a lone error event: nothing was started.
    QCOMPARE(out.events, QStringList{QStringLiteral("error %1").arg(out.result)});
    SceneFileFailure failure;
    QVERIFY(takeSceneFileFailure(out.result, &failure));
    QVERIFY(processor->wait_idle());
    for (std::uint16_t c : processor->requests())
        QVERIFY2(c != cmd_id::kClientSceneWrite && c != cmd_id::kWholeSceneWrite, "scene packets were sent");

    const QString shown = QDir::toNativeSeparators(name);
    const std::pair<const char*, QString> languages[] = {
        {":/qt/app_en.qm", english}, {":/qt/app_zh_Hans.qm", simplified}, {":/qt/app_zh_Hant.qm", traditional}};
    for (const auto& language : languages) {
        // Each translator is installed only around the call, so the text comes out in that
        // language, and it is removed before it goes out of scope.
        QTranslator translator;
        QVERIFY(translator.load(QString::fromLatin1(language.first)));
        QCoreApplication::installTranslator(&translator);
        const QString text = failuretexts::sceneFileFailureText(failure);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(text, language.second.arg(shown));
    }
    AppData::setModelType(modelBefore);
}

void TestMsgWorker::factoryResetRestoresDefaults()
{
    link();
    const Gain before = gainOf(2);
    QVERIFY(before.ok);
    // Lowered 7 dB from what the processor held; the reset must bring back exactly the earlier
    // value.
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
    // Preset slot 1 holds -4 dB; the gain then moves to -20 dB, so the load has something to
    // change.
    QCOMPARE(xdsp_dev_preset_save(1, "first"), 0);
    QCOMPARE(xdsp_audio_output_gain_set(1, 0, -20.0f, 0), 0);

    Outcome out = run(LinkProcessDlg::LoadPreset, "sl_load_preset", Q_ARG(int, 1));
    QCOMPARE(out.events, QStringList{QStringLiteral("start")});
    QCOMPARE(out.result, 100);
    QVERIFY(std::fabs(gainOf(1).db + 4.0f) < 0.05f);

    // Slot 9 was never saved: the operation starts, then fails with -6.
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
    // The last argument, true, selects run()'s late order; slot 5 is unsaved on this fresh
    // processor and missing.tqc does not exist, giving -6 and -3.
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
    // Outputs as (position, band): 0 is (1,1), 1 and 2 are (2,1), 3 is (3,3), 4 is (4,3), 5 is
    // (5,0). Output 0 gets the first (2,1) output, 1 rather than 2; output 2 gets 0; output 3 gets
    // 4; position 5 gets none.
    const QList<int> front{1, 1, 2, 1, 2, 1, 3, 3, 4, 3, 5, 0};
    QTest::newRow("front left finds the first front right") << front << 0 << 1;
    QTest::newRow("front right finds front left") << front << 2 << 0;
    QTest::newRow("rear left") << front << 3 << 4;
    QTest::newRow("centre has none") << front << 5 << -1;
    // Positions 1 and 2 but bands 1 and 3: a partner needs the same band.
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
    // Cleared first, so roles from the previous row are not left on outputs this row does not set.
    QCOMPARE(xdsp_audio_output_speaker_clear(), 0);
    // One setter call per complete (position, band) pair, for outputs 0 up to size / 2 - 1.
    for (int i = 0; 2 * i + 1 < roles.size(); ++i)
        QCOMPARE(xdsp_audio_output_speaker_set(i, roles[2 * i], roles[2 * i + 1]), 0);
    QCOMPARE(AppData::partnerOutput(output), partner);
}

void TestMsgWorker::framesQueuedToTheWorkerReachTheDevice()
{
    const std::vector<std::uint8_t> payload(150, 0x11);  // three reports
    // Encoded with the simulator's codec, so the processor can decode the reports back into
    // command and payload.
    const std::vector<std::uint8_t> frame = dsp_sim::codec::encode(0x0203, 0, payload);
    const QByteArray bytes(reinterpret_cast<const char*>(frame.data()), int(frame.size()));
    processor->clear_log();
    fakehid::reset_counters();
    QMetaObject::invokeMethod(worker, "sl_Hid_write", Qt::QueuedConnection, Q_ARG(QByteArray, bytes));
    drainWorker();
    QVERIFY(processor->wait_idle());
    // Three reports written, none refused by the fake device.
    QCOMPARE(fakehid::counters().writes, 3ul);
    QCOMPARE(fakehid::counters().bad_writes, 0ul);
    bool seen = false;
    // The processor's log must show the same command and the whole payload as one request.
    for (const dsp_sim::LogEntry& e : processor->log())
        seen = seen || (e.dir == dsp_sim::LogEntry::Dir::Request && e.command == 0x0203 && e.payload == payload);
    QVERIFY(seen);

    // Without an open device the frame is dropped.
    reader->requestClose();
    // The reader closes the link on its own thread, so the check waits until the link reports
    // closed.
    QTRY_VERIFY(!hidlink::isOpen());
    fakehid::reset_counters();
    QMetaObject::invokeMethod(worker, "sl_Hid_write", Qt::QueuedConnection, Q_ARG(QByteArray, bytes));
    drainWorker();
    // The dropped frame produced no report.
    QCOMPARE(fakehid::counters().writes, 0ul);
}

QTEST_MAIN(TestMsgWorker)
#include "test_msgworker.moc"
