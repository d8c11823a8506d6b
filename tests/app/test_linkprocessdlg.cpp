// The progress window of long operations, driven by scripted library
// progress: the window reads the real xdsp_dev_get_process, the test writes
// the library's progress values, and each poll is one timeout of the
// window's own timer (only while that timer runs).
#include "dialogs/linkprocessdlg.h"

#include "xdsp_internal.h"
#include "xdsp_product_v2.h"

#include <QtTest>

#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// Writes the stage into proc_stage and puts the percent into only one counter: read_percent for
// the device-read stage, scene_percent for any other stage. Setting both counters therefore takes
// two calls, as init does.
void setLibraryProgress(int stage, int percent)
{
    // The state is reached through a reference, so values written here stay in place between
    // dialogs and between tests until init zeroes them. The scene tests rely on this when they
    // leave a 100 standing before the dialog exists.
    XdspLibState& st = xdsp_state();
    st.proc_stage.store(stage);
    if (stage == XDSP_PROC_DEVICE_READ)
        st.read_percent.store(percent);
    else
        st.scene_percent.store(percent);
}

// The position of each name is the operation kind. Spy k listens to entry k, so results() can
// report the spy's index as the kind. Kinds 0 to 6 here line up with the rows of kinds_data, and
// -1 or 7 match no entry.
const char* const kResultSignals[] = {
    "si_load_preset_ret",      "si_load_clinetScene_ret", "si_save_clineScene_ret",
    "si_load_wholeScene_ret",  "si_save_WholeScene_ret",  "si_xdsp_dev_link_ret",
    "si_factory_reset_ret",
};

// A dialog with a spy on each result signal (indexed by kind).
struct Probe {
    std::unique_ptr<LinkProcessDlg> dlg{new LinkProcessDlg};
    std::vector<std::unique_ptr<QSignalSpy>> spies;

    Probe()
    {
        // The unique_ptr already deletes the dialog. Leaving delete-on-close on would also delete
        // it whenever a test closes it, and the unique_ptr would then delete it a second time.
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);  // owned here
        for (const char* name : kResultSignals) {
            // The leading "2" is the prefix Qt's SIGNAL() macro adds, which the const char*
            // QSignalSpy constructor expects. For example, kind 5 becomes
            // "2si_xdsp_dev_link_ret(int)".
            const QByteArray signature = QByteArray("2") + name + "(int)";
            spies.emplace_back(new QSignalSpy(dlg.get(), signature.constData()));
        }
    }
    // The timer is looked up by object name on every call, so the dialog must own a child QTimer
    // called pollTimer, or polling() dereferences null.
    QTimer* timer() const { return dlg->findChild<QTimer*>(QStringLiteral("pollTimer")); }
    bool polling() const { return timer()->isActive(); }
    // One timer tick, when the timer runs. False when it does not.
    bool tick()
    {
        // Refusing to tick a stopped timer keeps a test from driving polls the dialog itself would
        // not run. The false return is what ends the polling loops below.
        if (!polling()) return false;
        // Emitting timeout directly runs the connected slot in this thread before tick returns, so
        // a test never waits out the real interval.
        return QMetaObject::invokeMethod(timer(), "timeout", Qt::DirectConnection);
    }
    // Results of every kind, as (kind, value).
    QList<QPair<int, int>> results() const
    {
        // The list is ordered by kind first and then by emission order within each spy, not by the
        // overall order of emissions across spies.
        QList<QPair<int, int>> out;
        for (int k = 0; k < int(spies.size()); ++k)
            for (const QList<QVariant>& args : *spies[size_t(k)])
                out.append({k, args.at(0).toInt()});
        return out;
    }
    QString label() const { return dlg->findChild<QLabel*>(QStringLiteral("label"))->text(); }
    int bar() const { return dlg->findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(); }
};

using Results = QList<QPair<int, int>>;

}  // namespace

class TestLinkProcessDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void form();
    void kinds_data();
    void kinds();
    void errorEndsEveryKindWithItsCode_data();
    void errorEndsEveryKindWithItsCode();
    void kindOutsideTheTableEmitsNothing();
    void presetLoadAndFactoryResetNeverReadThePreviousHundred_data();
    void presetLoadAndFactoryResetNeverReadThePreviousHundred();
    void sceneLoadWithoutStartDoesNotPoll();
    void sceneLoadFinishesOnlyInTheReadStage_data();
    void sceneLoadFinishesOnlyInTheReadStage();
    void linkStallRule_data();
    void linkStallRule();
    void linkStateCarriesOverToTheNextDialog();
    void keysAreSwallowed();
};

// Runs before every test row. The link percent and stall count are static members shared by all
// dialogs, and the library counters outlive each Probe, so both must be zeroed here or one row's
// values leak into the next.
void TestLinkProcessDlg::init()
{
    LinkProcessDlg::lastLinkPercent = 0;
    LinkProcessDlg::linkStallPolls = 0;
    setLibraryProgress(XDSP_PROC_DEVICE_READ, 0);
    setLibraryProgress(XDSP_PROC_SCENE_WRITE, 0);
}

void TestLinkProcessDlg::form()
{
    LinkProcessDlg* dlg = new LinkProcessDlg;
    // The QPointer turns null when the dialog is destroyed. That is the only way to see the
    // delete-on-close without touching freed memory.
    QPointer<LinkProcessDlg> alive(dlg);
    QVERIFY(dlg->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dlg->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(dlg->size(), QSize(600, 149));
    QCOMPARE(dlg->windowTitle(), QStringLiteral("LinkProcessDlg"));
    QCOMPARE(dlg->findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("正在连接设备，请稍侯。"));
    QProgressBar* bar = dlg->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(dlg->layout()->spacing(), 0);
    QCOMPARE(dlg->layout()->contentsMargins(), QMargins());
    dlg->setProgress(42);
    QCOMPARE(bar->value(), 42);

    QTimer* timer = dlg->findChild<QTimer*>(QStringLiteral("pollTimer"));
    QCOMPARE(timer->interval(), 500);
    QVERIFY(!timer->isActive());
    // Tests tick by hand, so the interval matters only when an event loop actually runs the timer.
    dlg->setPollInterval(20);
    QCOMPARE(timer->interval(), 20);

    dlg->show();
    dlg->close();
    // Delete-on-close defers deletion until events are processed, so the check has to retry
    // instead of testing once.
    QTRY_VERIFY(alive.isNull());  // deleted on close
}

void TestLinkProcessDlg::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    // Every row uses the device-read stage, so completion is checked through read_percent for all
    // seven kinds.
    QTest::addColumn<int>("doneStage");
    const int read = XDSP_PROC_DEVICE_READ;
    QTest::newRow("0 preset load") << 0 << QStringLiteral("正在加载设备场景") << read;
    QTest::newRow("1 client scene load") << 1 << QStringLiteral("正在从设备读取场景数据") << read;
    QTest::newRow("2 client scene save") << 2 << QStringLiteral("正在保存当前场景到电脑") << read;
    QTest::newRow("3 whole scene load") << 3 << QStringLiteral("正在从设备读取场景数据") << read;
    QTest::newRow("4 whole scene save") << 4 << QStringLiteral("正在保存整机场景") << read;
    QTest::newRow("5 link") << 5 << QStringLiteral("正在连接设备，请稍侯。") << read;
    QTest::newRow("6 factory reset") << 6 << QStringLiteral("正在恢复出厂设置") << read;
}

// Every kind: no polling before the worker's start, the bar follows the
// percent, 100 ends it once, through its own signal only.
void TestLinkProcessDlg::kinds()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(int, doneStage);

    Probe p;
    // startProcess picks the kind and its text, but polling starts only with sl_query_start.
    p.dlg->startProcess(kind);
    QVERIFY(!p.polling());
    p.dlg->sl_query_start();
    QVERIFY(p.polling());
    p.dlg->sl_query_start();  // a second start changes nothing
    QVERIFY(p.polling());

    // A percent below 100 moves the bar but must not produce a result.
    setLibraryProgress(doneStage, 37);
    QVERIFY(p.tick());
    QCOMPARE(p.bar(), 37);
    QVERIFY(p.results().isEmpty());

    setLibraryProgress(doneStage, 100);
    QVERIFY(p.tick());
    // Exactly one emission, from this kind's spy, carrying the value 100.
    QCOMPARE(p.results(), (Results{{kind, 100}}));
    QVERIFY(!p.polling());
    QCOMPARE(p.bar(), 100);
    QCOMPARE(p.label(), text);
}

void TestLinkProcessDlg::errorEndsEveryKindWithItsCode_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("started");
    // The rows with started false check that sl_error ends an operation whose timer never ran.
    QTest::newRow("whole save, -2 while polling") << 4 << -2 << true;
    QTest::newRow("client load, -3 before any start") << 1 << -3 << false;
    QTest::newRow("link, -13") << 5 << -13 << true;
    QTest::newRow("preset load, -6") << 0 << -6 << true;
    QTest::newRow("factory reset, -2") << 6 << -2 << false;
    QTest::newRow("client save, -1") << 2 << -1 << true;
    QTest::newRow("whole load, -4") << 3 << -4 << true;
}

void TestLinkProcessDlg::errorEndsEveryKindWithItsCode()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(bool, started);
    // A nonzero stall count lets the link row show that an error resets it to 0.
    LinkProcessDlg::linkStallPolls = 4;

    Probe p;
    p.dlg->startProcess(kind);
    if (started) p.dlg->sl_query_start();
    p.dlg->sl_error(code);
    QCOMPARE(p.results(), (Results{{kind, code}}));
    QVERIFY(!p.polling());
    if (kind == LinkProcessDlg::Link) QCOMPARE(LinkProcessDlg::linkStallPolls, 0);
}

void TestLinkProcessDlg::kindOutsideTheTableEmitsNothing()
{
    // -1 and 7 lie just outside the seven indices of kResultSignals.
    for (int kind : {-1, 7}) {
        Probe p;
        p.dlg->sl_error(-3);  // before any kind was chosen
        p.dlg->startProcess(kind);
        p.dlg->sl_query_start();
        setLibraryProgress(XDSP_PROC_DEVICE_READ, 100);
        // The return value is ignored because, for a kind outside the table, the timer may or may
        // not be running.
        p.tick();
        p.dlg->sl_error(-3);
        QVERIFY(p.results().isEmpty());
    }
}

void TestLinkProcessDlg::presetLoadAndFactoryResetNeverReadThePreviousHundred_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("preset load") << 0;
    QTest::newRow("factory reset") << 6;
}

// The library still shows the 100 of the operation before until the new
// one has begun on the worker, which announces it.
void TestLinkProcessDlg::presetLoadAndFactoryResetNeverReadThePreviousHundred()
{
    QFETCH(int, kind);
    // A 100 left over from the previous operation, which the new dialog must not take as its own
    // completion.
    setLibraryProgress(XDSP_PROC_DEVICE_READ, 100);

    Probe p;
    p.dlg->startProcess(kind);
    QVERIFY(!p.polling());
    QVERIFY(!p.tick());
    // Lets any queued or deferred work in the dialog run, so a result emitted outside a tick would
    // still reach the spies.
    QCoreApplication::processEvents();
    QVERIFY(p.results().isEmpty());
    QCOMPARE(p.bar(), 0);

    // The worker starts the operation: the library resets its percent.
    p.dlg->sl_query_start();
    // The percent drops to 0 before the first tick, as the library does once the worker has begun.
    setLibraryProgress(XDSP_PROC_DEVICE_READ, 0);
    QVERIFY(p.tick());
    setLibraryProgress(XDSP_PROC_DEVICE_READ, 55);
    QVERIFY(p.tick());
    QVERIFY(p.results().isEmpty());
    setLibraryProgress(XDSP_PROC_DEVICE_READ, 100);
    QVERIFY(p.tick());
    QCOMPARE(p.results(), (Results{{kind, 100}}));
}

void TestLinkProcessDlg::sceneLoadWithoutStartDoesNotPoll()
{
    // Although read_percent already stands at 100, without sl_query_start the client scene load
    // shows its loading text and nothing else.
    setLibraryProgress(XDSP_PROC_DEVICE_READ, 100);
    Probe p;
    p.dlg->startProcess(LinkProcessDlg::LoadClientScene);
    QVERIFY(!p.polling());
    QCOMPARE(p.bar(), 0);
    QCOMPARE(p.label(), QStringLiteral("正在加载电脑场景文件"));
    QVERIFY(p.results().isEmpty());
}

void TestLinkProcessDlg::sceneLoadFinishesOnlyInTheReadStage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("writeText");
    QTest::newRow("client scene") << 1 << QStringLiteral("正在加载电脑场景文件");
    QTest::newRow("whole scene") << 3 << QStringLiteral("正在向设备写入场景数据");
}

void TestLinkProcessDlg::sceneLoadFinishesOnlyInTheReadStage()
{
    QFETCH(int, kind);
    QFETCH(QString, writeText);
    // The read percent of an earlier operation stands at 100 meanwhile.
    setLibraryProgress(XDSP_PROC_DEVICE_READ, 100);

    Probe p;
    p.dlg->startProcess(kind);
    p.dlg->sl_query_start();
    // The write stage feeds the bar from scene_percent. Two ticks at 100 show that a finished
    // write, even when repeated, does not end a scene load.
    setLibraryProgress(XDSP_PROC_SCENE_WRITE, 50);
    QVERIFY(p.tick());
    setLibraryProgress(XDSP_PROC_SCENE_WRITE, 100);  // every packet sent
    QVERIFY(p.tick());
    QVERIFY(p.tick());
    QCOMPARE(p.bar(), 100);
    QCOMPARE(p.label(), writeText);
    QVERIFY(p.results().isEmpty());

    // Switching to the read stage makes the bar follow read_percent (100 to 20) and changes the
    // label to the read text. Only then can 100 finish the load.
    setLibraryProgress(XDSP_PROC_DEVICE_READ, 20);
    QVERIFY(p.tick());
    QCOMPARE(p.bar(), 20);
    QCOMPARE(p.label(), QStringLiteral("正在从设备读取场景数据"));
    QVERIFY(p.results().isEmpty());
    setLibraryProgress(XDSP_PROC_DEVICE_READ, 100);
    QVERIFY(p.tick());
    QCOMPARE(p.results(), (Results{{kind, 100}}));
}

void TestLinkProcessDlg::linkStallRule_data()
{
    QTest::addColumn<QList<int>>("percents");  // one per poll
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("atPoll");          // 1-based poll that gives the result

    // init leaves lastLinkPercent at 0, so the very first 0 already counts as equal. Polls 1 to 10
    // raise the count to 10, and the tenth gives -10.
    QTest::newRow("zeros from the first poll of a run") << QVector<int>(12, 0).toList() << -10 << 10;
    QList<int> stallAfterMove{5};
    stallAfterMove += QVector<int>(12, 5).toList();
    // Poll 1 moves from 0 to 5 and resets the count. Polls 2 to 11 are ten equal 5s, so -10
    // arrives at poll 11.
    QTest::newRow("ten equal polls after a move") << stallAfterMove << -10 << 11;
    QList<int> nineThenMove = QVector<int>(10, 5).toList();
    nineThenMove << 6 << 100;
    // Poll 1 moves to 5, then polls 2 to 10 are nine equal. Poll 11 reads 6, a move that resets
    // the count, and poll 12 reads 100 and finishes.
    QTest::newRow("nine equal polls, then a move") << nineThenMove << 100 << 12;
    QList<int> slow;
    for (int step = 1; step <= 10; ++step)
        slow += QVector<int>(10, step * 10).toList();  // a move, then nine equal polls
    // Ten blocks of ten polls; each block opens with a move followed by nine equal polls, so the
    // count never reaches ten. The block at 100 begins at poll 91.
    QTest::newRow("slow but moving") << slow << 100 << 91;
    QTest::newRow("straight to 100") << QList<int>{3, 60, 100} << 100 << 3;
    QList<int> stallAt100 = QVector<int>(9, 0).toList();
    stallAt100 << 100;
    // Nine zeros equal to the initial 0 bring the count to nine. The tenth poll reads 100, a move,
    // and the result is 100 rather than -10.
    QTest::newRow("100 right after nine equal polls") << stallAt100 << 100 << 10;
}

void TestLinkProcessDlg::linkStallRule()
{
    QFETCH(QList<int>, percents);
    QFETCH(int, result);
    QFETCH(int, atPoll);

    Probe p;
    p.dlg->startProcess(LinkProcessDlg::Link);
    p.dlg->sl_query_start();
    int poll = 0;
    for (int percent : percents) {
        setLibraryProgress(XDSP_PROC_DEVICE_READ, percent);
        // Stops at a stopped timer, so a list longer than needed cannot over-run.
        if (!p.tick()) break;
        ++poll;
        // Stops at the first result, so poll is the 1-based number of the poll that produced it.
        if (!p.results().isEmpty()) break;
    }
    QCOMPARE(p.results(), (Results{{LinkProcessDlg::Link, result}}));
    QCOMPARE(poll, atPoll);
    QVERIFY(!p.polling());
    // The stall count must be back to 0 after either outcome, a finish or a stall.
    QCOMPARE(LinkProcessDlg::linkStallPolls, 0);
}

// The remembered percent is the class's: a new link dialog starts from what
// the last one saw.
void TestLinkProcessDlg::linkStateCarriesOverToTheNextDialog()
{
    {
        // Poll 1 moves from 0 to 40 and poll 2 is an equal poll. The error then clears the count
        // but leaves 40 remembered. Leaving the block destroys this dialog before the second one
        // is made.
        Probe first;
        first.dlg->startProcess(LinkProcessDlg::Link);
        first.dlg->sl_query_start();
        setLibraryProgress(XDSP_PROC_DEVICE_READ, 40);
        QVERIFY(first.tick());
        QVERIFY(first.tick());
        first.dlg->sl_error(-1);
    }
    QCOMPARE(LinkProcessDlg::lastLinkPercent, 40);
    QCOMPARE(LinkProcessDlg::linkStallPolls, 0);

    // Standing at 40 from the first poll counts as a stall at once.
    Probe second;
    second.dlg->startProcess(LinkProcessDlg::Link);
    second.dlg->sl_query_start();
    int polls = 0;
    while (second.results().isEmpty() && second.tick()) ++polls;
    // Ten equal polls, counted from the very first, give the stall result -10.
    QCOMPARE(polls, 10);
    QCOMPARE(second.results(), (Results{{LinkProcessDlg::Link, -10}}));
}

void TestLinkProcessDlg::keysAreSwallowed()
{
    Probe p;
    p.dlg->startProcess(LinkProcessDlg::Link);
    p.dlg->show();
    // The keys are sent only after the window is really shown, so they reach a live window. The
    // dialog must stay visible and emit nothing afterwards.
    QVERIFY(QTest::qWaitForWindowExposed(p.dlg.get()));
    QTest::keyClick(p.dlg.get(), Qt::Key_Escape);
    QTest::keyClick(p.dlg.get(), Qt::Key_Return);
    QTest::keyClick(p.dlg.get(), Qt::Key_F4, Qt::AltModifier);
    QVERIFY(p.dlg->isVisible());
    QVERIFY(p.results().isEmpty());
}

QTEST_MAIN(TestLinkProcessDlg)
#include "test_linkprocessdlg.moc"
