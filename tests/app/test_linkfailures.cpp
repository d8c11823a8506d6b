// The failures an installer meets, at the window level against the simulated
// processor (fake hidapi): a processor that stops answering, a cable pulled
// while linking, a device the user may not open, and failed long operations.
// Every one ends in a state the user can see and at most one box that says
// what happened. The windows that show the processor's values live within
// one link, and every way a link ends leaves the window's state in step.
#include "appdata.h"
#include "appresources.h"
#include "command_ids.h"
#include "devicenotifier.h"
#include "linkbound.h"
#include "quelmoaudio.h"
#include "unsentwrites.h"
#include "failuretexts.h"
#include "dialogs/jmscreendlg.h"
#include "dialogs/factorysettingdlg.h"
#include "dialogs/linkprocessdlg.h"
#include "dialogs/nodevinfodlg.h"

#include "dsp_sim_state.h"
#include "fakehid.h"
#include "xdsp_link_internal.h"
#include "mainwindow_sim.h"

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <memory>

namespace {

constexpr quint16 kVendor = 0x1234;
constexpr quint16 kProduct = 0x1000;

FakeDeviceNotifier* gNotifier = nullptr;

// The stand-in acts after its scan: a click that opens a modal window runs
// that window's event loop, and the scan must go on meanwhile.
void clickLater(QPushButton* button)
{
    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
}

// The progress window of a long operation (not the link's).
LinkProcessDlg* operationDialog(QWidget* w, QuelmoAudio* window)
{
    auto* dlg = qobject_cast<LinkProcessDlg*>(w);
    return dlg && dlg != window->linkProgressDialog() ? dlg : nullptr;
}

// A file dialog answered as the user does: in folder (when given), the name
// typed into its file name box, then OK.
bool answerFileDialog(QWidget* w, const QString& folder, const QString& typed)
{
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (!dialog)
        return false;
    if (!folder.isEmpty())
        dialog->setDirectory(folder);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit)
        return false;
    edit->setText(typed);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return true;
}

} // namespace

class LinkFailuresTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void silentProcessor_data();
    void silentProcessor();
    void lossEndsARunningOperationFirst();
    void lossIsIgnoredWithoutALink();
    void unplugWhileLinking_data();
    void unplugWhileLinking();
    void listedButNotOpened();
    void mainSourceStaysShownWhenTheLinkEnds_data();
    void mainSourceStaysShownWhenTheLinkEnds();

    void failedResultsHaveAText_data();
    void failedResultsHaveAText();
    void linkBoundWindowsCloseWithTheLink_data();
    void linkBoundWindowsCloseWithTheLink();
    void linkBoundWindowsWaitForTheLink();
    void trackedWindowClosesAtALoss();
    void everyLinkEndKeepsTheStateInStep_data();
    void everyLinkEndKeepsTheStateInStep();

private:
    void makeWindow();
    void link();
    QPushButton* linkButton() const;
    // "option:TEXT" and "scene:TEXT" name an entry of the option or scene
    // menu, "button:NAME" a button of the window.
    QAction* menuEntry(const QString& opener) const;
    void open(const QString& opener);
    // The processor is pulled out, or falls silent and the keep-alive gives
    // up on it at once.
    void loseLink(bool unplug);

    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QuelmoAudio* window = nullptr;
    std::unique_ptr<UserStandIn> user;
};

void LinkFailuresTest::initTestCase()
{
    // 400 ms between link attempts: long enough to act between them.
    mainwindowsim::initSuite(workDir, 400, 200, mainwindowsim::fakeNotifiers(&gNotifier));
}

void LinkFailuresTest::init()
{
    AppData::setModelType(0);  // KRVA524
    AppData::setCurrentChannel(0);
    dsp_sim::Options options;
    options.model = "KRVA524";
    proc = fakehid::plug_in(options);
    fakehid::refuse_open(false);
    fakehid::reset_counters();
    user = std::make_unique<UserStandIn>();
}

void LinkFailuresTest::cleanup()
{
    xdsp_keepalive_manual(0);  // the ticks back to the keep-alive's thread
    if (proc)
        proc->set_silent(false);
    delete window;
    window = nullptr;
    gNotifier = nullptr;
    user.reset();
    fakehid::unplug();
    fakehid::refuse_open(false);
    if (proc)
        proc->stop();
    proc.reset();
    QCOMPARE(fakehid::open_handles(), 0);
    QVERIFY(!AppData::deviceLinked);
}

void LinkFailuresTest::makeWindow()
{
    window = QuelmoAudio::getInstance();
    window->show();
}

void LinkFailuresTest::link()
{
    makeWindow();
    mainwindowsim::linkWindow(window);
}

QPushButton* LinkFailuresTest::linkButton() const
{
    return window->findChild<QPushButton*>(QStringLiteral("linkBtn"));
}

QAction* LinkFailuresTest::menuEntry(const QString& opener) const
{
    const QString kind = opener.section(QLatin1Char(':'), 0, 0);
    const QString text = opener.section(QLatin1Char(':'), 1);
    QMenu* menu = kind == QLatin1String("option") ? window->optionMenuForTest()
                                                  : window->findChild<QToolButton*>(QStringLiteral("sceneToolBtn"))->menu();
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

void LinkFailuresTest::open(const QString& opener)
{
    if (opener.startsWith(QLatin1String("button:"))) {
        auto* button = window->findChild<QPushButton*>(opener.section(QLatin1Char(':'), 1));
        QVERIFY(button);
        button->click();
        return;
    }
    QAction* action = menuEntry(opener);
    QVERIFY2(action, qPrintable(opener));
    action->trigger();
}

void LinkFailuresTest::loseLink(bool unplug)
{
    if (unplug) {
        fakehid::unplug();
        gNotifier->post(false, kVendor, kProduct);
        return;
    }
    proc->set_silent(true);
    xdsp_keepalive_manual(1);
    xdsp_keepalive_step(60);  // more than 5 s of ticks without a byte
    xdsp_keepalive_manual(0);
}

// --- A processor that stops answering ------------------------------------------

void LinkFailuresTest::silentProcessor_data()
{
    QTest::addColumn<int>("silentAttempts");  // link attempts that find it silent
    QTest::addColumn<int>("state");           // in the end
    QTest::newRow("answers before the first attempt") << 0 << 2;
    QTest::newRow("answers at the third attempt") << 2 << 2;
    QTest::newRow("silent through three attempts") << 3 << 0;
}

void LinkFailuresTest::silentProcessor()
{
    QFETCH(int, silentAttempts);
    QFETCH(int, state);

    link();
    xdsp_link_set_reply_timeout_ms(300);  // failed attempts end quickly
    const unsigned long opensBefore = fakehid::counters().opens;
    QSignalSpy states(window, &QuelmoAudio::si_linkStateChanged);

    proc->set_silent(true);
    // The keep-alive's 100 ms ticks run here, one by one: it gives up after
    // more than 5 s without a byte, and the window then drops the link as
    // for a removal.
    xdsp_keepalive_manual(1);
    int ticks = 0;
    while (xdsp_check_connecting() && ticks < 200) {
        xdsp_keepalive_step(1);
        ++ticks;
    }
    xdsp_keepalive_manual(0);
    qInfo("silent to lost after %d ticks", ticks);
    QVERIFY(ticks > 50);   // not before the keep-alive has waited 5 s
    QVERIFY(ticks < 200);  // and then it gives up
    QTRY_COMPARE(window->currentLinkState(), 0);
    QCOMPARE(linkButton()->text(), QStringLiteral("未连接"));
    QVERIFY(!AppData::deviceLinked);
    QCOMPARE(xdsp_check_connecting(), 0);
    QTRY_COMPARE(fakehid::open_handles(), 0);  // closed after the goodbye
    QVERIFY(window->linkRetryTimer()->isActive());  // an attempt follows, as after an arrival
    QVERIFY(!linkButton()->isEnabled());
    QVERIFY(user->boxes.isEmpty());

    for (int failed = 0; failed < silentAttempts; ++failed) {
        // Attempt failed + 1 opens the device and finds it silent.
        QTRY_COMPARE_WITH_TIMEOUT(fakehid::counters().opens, opensBefore + failed + 1, 5000);
        if (failed + 1 < QuelmoAudio::kMaxLinkAttempts)
            QTRY_VERIFY_WITH_TIMEOUT(window->currentLinkAttempts() == failed + 1
                                         && window->linkRetryTimer()->isActive(), 5000);
    }
    if (state == 2) {
        proc->set_silent(false);
        QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 2, 10000);
        QVERIFY(AppData::deviceLinked);
        QCOMPARE(fakehid::counters().opens, opensBefore + silentAttempts + 1);
        QVERIFY(user->boxes.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(user->boxes.size(), 1, 10000);
        QCOMPARE(user->boxes[0].title, QStringLiteral("错误提示"));
        QCOMPARE(user->boxes[0].text, failuretexts::linkErrorText(XDSP_ERR_TIMEOUT));  // no answer
        QTRY_COMPARE(fakehid::open_handles(), 0);
        // No more attempts once the box has been shown.
        QTest::qWait(3 * QuelmoAudio::timings().retryMs);
        QCOMPARE(fakehid::counters().opens, opensBefore + 3);
        QCOMPARE(user->boxes.size(), 1);
        QCOMPARE(window->currentLinkState(), 0);
        QVERIFY(linkButton()->isEnabled());
    }
    QCOMPARE(states.value(0).value(0).toInt(), 0);  // the first change shows the loss
}

void LinkFailuresTest::lossEndsARunningOperationFirst()
{
    link();
    // The factory reset waits for an answer that never comes: the processor
    // falls silent when the reset reaches it, and the keep-alive (its ticks
    // run here) gives up on it long before the reset's own time-out.
    xdsp_link_set_reply_timeout_ms(3000);
    proc->add_fault(cmd_id::kFactoryReset, dsp_sim::Fault::hold());
    dsp_sim::Processor* p = proc.get();
    auto resetSent = std::make_shared<std::atomic<bool>>(false);
    proc->set_request_hook([p, resetSent](const dsp_sim::LogEntry& request) {
        if (request.command == cmd_id::kFactoryReset) {
            p->set_silent(true);
            *resetSent = true;
        }
    });
    bool progressShown = false;
    // The keep-alive gives up once the reset has reached the processor and
    // its progress window has been seen.
    QTimer keepAlive;
    keepAlive.setInterval(5);
    connect(&keepAlive, &QTimer::timeout, this, [resetSent, &progressShown] {
        if (!*resetSent || !progressShown || !xdsp_check_connecting())
            return;
        xdsp_keepalive_manual(1);
        xdsp_keepalive_step(60);  // more than 5 s of ticks without a byte
        xdsp_keepalive_manual(0);
    });
    keepAlive.start();
    user->handler = [this, &progressShown](QWidget* w) {
        if (auto* confirm = qobject_cast<FactorySettingDlg*>(w)) {
            clickLater(confirm->findChild<QPushButton*>(QStringLiteral("sureBtn")));
            return true;
        }
        if (operationDialog(w, window)) {
            progressShown = true;
            return true;
        }
        return false;
    };
    // When the window shows the loss, the operation's box is already there.
    int boxesAtLoss = -1;
    connect(window, &QuelmoAudio::si_linkStateChanged, this, [&](int state) {
        if (state == 0 && boxesAtLoss < 0)
            boxesAtLoss = user->boxes.size() + (NoDevInfoDlg::exists ? 1 : 0);
    });

    window->sl_reset_show();  // returns when its progress window has ended
    QVERIFY(progressShown);
    QTRY_COMPARE(window->currentLinkState(), 0);
    // Ended by the loss, not by the time-out: the processor is gone.
    QCOMPARE(user->boxes.size(), 1);
    QCOMPARE(user->boxes[0].text, failuretexts::factoryResetFailureText(XDSP_ERR_TIMEOUT));
    QVERIFY(user->boxes[0].text.startsWith(AppData::errorText(XDSP_ERR_NO_DEVICE)));
    QVERIFY(boxesAtLoss >= 1);  // the operation spoke first
    QVERIFY(window->linkRetryTimer()->isActive());
    user->handler = nullptr;
    proc->set_request_hook(nullptr);
}

void LinkFailuresTest::lossIsIgnoredWithoutALink()
{
    makeWindow();
    QuelmoAudio::onDeviceReport(XDSP_REPORT_DISCONNECT, nullptr);
    QTest::qWait(50);
    QCOMPARE(window->currentLinkState(), 0);
    QVERIFY(!window->linkRetryTimer()->isActive());
    QVERIFY(linkButton()->isEnabled());
    QVERIFY(user->boxes.isEmpty());
}

// --- A cable pulled while linking ------------------------------------------------

void LinkFailuresTest::unplugWhileLinking_data()
{
    QTest::addColumn<bool>("betweenAttempts");
    QTest::newRow("during an attempt") << false;
    QTest::newRow("between attempts") << true;
}

void LinkFailuresTest::unplugWhileLinking()
{
    QFETCH(bool, betweenAttempts);

    if (betweenAttempts) {
        // Every handshake is answered wrongly: the first attempt fails.
        dsp_sim::Processor* p = proc.get();
        proc->set_request_hook([p](const dsp_sim::LogEntry& request) {
            if (request.command == cmd_id::kLink)
                p->set_handshake_flip(0);
        });
    } else {
        proc->add_fault(cmd_id::kLink, dsp_sim::Fault::hold());
    }
    makeWindow();
    xdsp_link_set_reply_timeout_ms(1000);
    window->sl_open_hid();
    QCOMPARE(window->currentLinkState(), 1);
    QVERIFY(window->linkProgressDialog()->isVisible());
    if (betweenAttempts)
        QTRY_VERIFY_WITH_TIMEOUT(window->linkRetryTimer()->isActive(), 5000);
    else
        QTRY_COMPARE(proc->held_count(), std::size_t(1));

    fakehid::unplug();
    gNotifier->post(false, kVendor, kProduct);
    QTRY_COMPARE(window->currentLinkState(), 0);
    QVERIFY(!window->linkProgressDialog()->isVisible());
    QCOMPARE(linkButton()->text(), QStringLiteral("未连接"));
    QVERIFY(linkButton()->isEnabled());
    // The attempt's late result and the retry change nothing: no box.
    QTest::qWait(1500);
    QVERIFY(!window->linkProgressDialog()->isVisible());
    QCOMPARE(window->currentLinkState(), 0);
    QVERIFY(user->boxes.isEmpty());
    proc->set_request_hook(nullptr);
}

void LinkFailuresTest::mainSourceStaysShownWhenTheLinkEnds_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("link button") << QStringLiteral("button");
    QTest::newRow("unplugged") << QStringLiteral("unplug");
    QTest::newRow("processor silent") << QStringLiteral("silent");
}

// The unlinked list offers more sources than the linked one, starting with
// another entry: the refill still shows the source the program holds.
void LinkFailuresTest::mainSourceStaysShownWhenTheLinkEnds()
{
    QFETCH(QString, end);
    proc->with_state([](dsp_sim::State& st) { st.source[dsp_sim::source_rec::kCurrent] = 3; });
    link();
    auto* combo = window->findChild<QComboBox*>(QStringLiteral("audioSourceCom"));
    QCOMPARE(combo->currentText(), AppData::sourceName(3));
    QVERIFY(combo->itemText(0) != AppData::sourceName(3));

    if (end == QLatin1String("button"))
        linkButton()->click();
    else
        loseLink(end == QLatin1String("unplug"));
    QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 0, 10000);
    QTRY_VERIFY(!AppData::deviceLinked);
    QTRY_COMPARE(fakehid::open_handles(), 0);
    QCOMPARE(AppData::audioSource.load(), 3);
    QCOMPARE(combo->currentText(), AppData::sourceName(3));
    QVERIFY(user->boxes.isEmpty());
}

void LinkFailuresTest::listedButNotOpened()
{
    fakehid::refuse_open(true);
    makeWindow();
    window->sl_open_hid();
    QTRY_COMPARE(user->boxes.size(), 1);
    const QString text = user->boxes[0].text;
    QVERIFY2(text.startsWith(failuretexts::openFailureText(true, false, QString())), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("Permission denied")), qPrintable(text));
    const auto* command = window->errorBox()->findChild<QPlainTextEdit*>(QStringLiteral("commandEdit"));
    QVERIFY(command);
    QCOMPARE(command->toPlainText(), failuretexts::udevRuleCommandLines());
    QFile readme(QStringLiteral(TALVORINE_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QVERIFY(readme.readAll().contains(failuretexts::kUdevRuleCommand));  // the README's own line
    QVERIFY(text != AppData::errorText(XDSP_ERR_NO_DEVICE));
    QCOMPARE(window->currentLinkState(), 0);
    QVERIFY(!window->linkRetryTimer()->isActive());

    // A reason that is not a refusal names no udev rule.
    const QString other = failuretexts::openFailureText(true, false, QStringLiteral("Device or resource busy"));
    QVERIFY(other.contains(QLatin1String("Device or resource busy")));
    QVERIFY(!other.contains(QLatin1String("udev")));
    QCOMPARE(failuretexts::openFailureText(false, false, QString()), AppData::errorText(XDSP_ERR_NO_DEVICE));
}

// --- Results of long operations -----------------------------------------------------

void LinkFailuresTest::failedResultsHaveAText_data()
{
    QTest::addColumn<bool>("factoryReset");  // else a scene save
    QTest::addColumn<int>("code");
    QTest::newRow("scene, no link") << false << int(XDSP_ERR_NOT_CONNECTED);
    QTest::newRow("scene, no data") << false << int(XDSP_ERR_NO_DATA);
    QTest::newRow("factory reset, no link") << true << int(XDSP_ERR_NOT_CONNECTED);
    QTest::newRow("factory reset, no data") << true << int(XDSP_ERR_NO_DATA);
}

void LinkFailuresTest::failedResultsHaveAText()
{
    QFETCH(bool, factoryReset);
    QFETCH(int, code);
    QVERIFY(AppData::errorText(code).isEmpty());  // the codes without a text of their own

    link();
    xdsp_link_set_reply_timeout_ms(500);  // the held reset ends soon after
    // The processor keeps the operation waiting; the progress window is
    // given the failure code.
    proc->add_fault(cmd_id::kFactoryReset, dsp_sim::Fault::hold());
    bool fed = false;
    QTemporaryDir folder;  // the save goes on behind the result: a new file each time
    QVERIFY(folder.isValid());
    const QString file = QDir(folder.path()).filePath(QStringLiteral("result.tqc"));
    user->handler = [&, code](QWidget* w) {
        if (auto* confirm = qobject_cast<FactorySettingDlg*>(w)) {
            clickLater(confirm->findChild<QPushButton*>(QStringLiteral("sureBtn")));
            return true;
        }
        if (answerFileDialog(w, QString(), file))
            return true;
        if (LinkProcessDlg* dlg = operationDialog(w, window)) {
            fed = true;
            QTimer::singleShot(0, dlg, [dlg, code] { dlg->sl_error(code); });
            return true;
        }
        return false;
    };
    if (factoryReset)
        window->sl_reset_show();
    else
        window->sl_saveas_local_preset_scene();
    QVERIFY(fed);
    QTRY_COMPARE(user->boxes.size(), 1);
    // A reset that found no link may or may not have cleared the processor.
    QCOMPARE(user->boxes[0].text, factoryReset ? failuretexts::factoryResetFailureText(code)
                                               : failuretexts::operationErrorText(code));
    QVERIFY(!user->boxes[0].text.isEmpty());
    QVERIFY(user->questions.isEmpty());
    user->handler = nullptr;
}

// --- Windows bound to the link ----------------------------------------------------

void LinkFailuresTest::linkBoundWindowsCloseWithTheLink_data()
{
    QTest::addColumn<int>("modelIndex");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("unplug");  // else the processor falls silent

    const struct {
        int model;
        const char* opener;
        const char* dialog;
    } windows[] = {
        {2, "option:动态低音", "DynamicBassDlg"},
        {0, "option:噪声门", "NoisegateDlg"},
        {0, "option:方向盘学习", "SteeringWheelControlDlg"},
        {0, "option:恢复出厂设置", "FactorySettingDlg"},
        {0, "option:输入音量", "InputVolDlg"},
        {0, "option:开机默认音源", "BootDefaultSourceDlg"},
        {0, "option:主音源衰减比例", "SRCattenuationDlg"},
        {0, "option:开关机延时", "PowerOn_OffDlg"},
        {0, "option:省电模式", "PowerSaveDlg"},
        {0, "scene:加载 机器预置场景", "DevSceneDlg"},
        {0, "scene:另存为 机器预置场景", "DevSceneDlg"},
        {0, "button:DelayBtn", "DelayDlg"},
        {0, "button:matrixBtn", "MatrixSettingDlg"},
        {0, "option:关于", "AboutDlg"},
        {0, "option:加密", "EnterJmValue"},
    };
    for (const auto& w : windows)
        for (bool unplug : {false, true})
            QTest::addRow("%s, %s", w.opener, unplug ? "unplugged" : "silent")
                << w.model << QString::fromUtf8(w.opener) << QString::fromLatin1(w.dialog) << unplug;
}

// The window is open when the link is lost: it closes with the link, before
// the user can edit values the processor may no longer hold, and one box
// names it and says why it closed.
void LinkFailuresTest::linkBoundWindowsCloseWithTheLink()
{
    QFETCH(int, modelIndex);
    QFETCH(QString, opener);
    QFETCH(QString, dialog);
    QFETCH(bool, unplug);

    if (modelIndex != AppData::modelType) {
        fakehid::unplug();
        proc->stop();
        AppData::setModelType(modelIndex);
        dsp_sim::Options options;
        options.model = AppData::modelName(modelIndex).toStdString();
        proc = fakehid::plug_in(options);
    }
    link();
    if (QTest::currentTestFailed())
        return;
    xdsp_link_set_reply_timeout_ms(300);  // the attempts after a silent loss end quickly

    struct Seen {
        QPointer<QWidget> window;
        bool opened = false;
        bool heldOpen = false;  // still open long after the loss: closed by the test
        QString title;
    };
    auto seen = std::make_shared<Seen>();
    const QByteArray className = dialog.toLatin1();
    user->handler = [this, seen, className, unplug](QWidget* w) {
        if (seen->opened || !w->inherits(className.constData()))
            return false;
        seen->opened = true;
        seen->window = w;
        seen->title = w->windowTitle();
        // A window may write a value back as it opens (the noise gate's
        // level): that write lands first, so the loss cuts none short.
        QTest::qWaitFor([this] { return window->writeQueue()->idle(); }, 10000);
        loseLink(unplug);
        QTimer::singleShot(3000, w, [seen, w] {
            seen->heldOpen = true;
            w->close();
        });
        return true;
    };
    open(opener);  // a modal window returns once it has ended
    QTRY_VERIFY(seen->opened);
    QTRY_VERIFY_WITH_TIMEOUT(!seen->window, 5000);
    QVERIFY(!seen->heldOpen);
    QVERIFY(!seen->title.isEmpty());
    QTRY_COMPARE(user->boxes.size(), 1);
    QCOMPARE(user->boxes[0].text, unsentMessage({}, UnsentCause::LinkLost, {seen->title}));
    QTest::qWait(100);  // nothing more is said
    QCOMPARE(user->boxes.size(), 1);
    user->handler = nullptr;
}

// A window bound to the link that was opened without one closes when a link
// starts to be read; while it is read none can be opened; once the link is
// up one shows what the processor holds.
void LinkFailuresTest::linkBoundWindowsWaitForTheLink()
{
    namespace sys1 = dsp_sim::sys1_rec;
    // The processor saves power after 120 s; the library without a link
    // holds the model's default.
    proc->with_state([](dsp_sim::State& st) {
        st.sys1[sys1::kPowerSave] = 120;
        st.sys1[sys1::kPowerSave + 1] = 0x80;  // on
    });
    makeWindow();
    const QStringList bound{QStringLiteral("option:噪声门"), QStringLiteral("option:方向盘学习"),
                            QStringLiteral("option:恢复出厂设置"), QStringLiteral("option:输入音量"),
                            QStringLiteral("option:开机默认音源"), QStringLiteral("option:主音源衰减比例"),
                            QStringLiteral("option:开关机延时"), QStringLiteral("option:省电模式"),
                            QStringLiteral("scene:加载 机器预置场景"), QStringLiteral("scene:另存为 机器预置场景"),
                            QStringLiteral("option:加密")};
    QList<QAction*> entries;
    for (const QString& opener : bound) {
        entries << menuEntry(opener);
        QVERIFY2(entries.last(), qPrintable(opener));
    }
    QAction* about = menuEntry(QStringLiteral("option:关于"));
    QVERIFY(about);
    auto* delayButton = window->findChild<QPushButton*>(QStringLiteral("DelayBtn"));

    // What can be opened in each link state, as the state is shown.
    auto openable = std::make_shared<QMap<int, QList<bool>>>();
    connect(window, &QuelmoAudio::si_linkStateChanged, this, [openable, entries, about, delayButton](int state) {
        QList<bool> enabled;
        for (QAction* entry : entries)
            enabled << entry->isEnabled();
        enabled << delayButton->isEnabled() << about->isEnabled();
        openable->insert(state, enabled);
    });
    struct Shown {
        QPointer<QWidget> window;
        bool on = false;
        int seconds = -1;
        bool heldOpen = false;  // still open long after the link started: closed by the test
    };
    auto shown = std::make_shared<Shown>();
    auto readPowerSave = [shown](QWidget* w) {
        if (shown->window || !w->inherits("PowerSaveDlg"))
            return false;
        shown->window = w;
        shown->on = !w->findChild<QPushButton*>(QStringLiteral("pushButton"))->isChecked();
        shown->seconds = w->findChild<QSpinBox*>(QStringLiteral("spinBox"))->value();
        return true;
    };

    user->handler = [this, shown, readPowerSave](QWidget* w) {
        if (!readPowerSave(w))
            return false;
        QMetaObject::invokeMethod(window, "sl_open_hid", Qt::QueuedConnection);
        QTimer::singleShot(3000, w, [shown, w] {
            shown->heldOpen = true;
            w->close();
        });
        return true;
    };
    open(QStringLiteral("option:省电模式"));  // returns once the window has closed
    QTRY_VERIFY(!shown->window);
    QVERIFY(!shown->heldOpen);
    QVERIFY(openable->contains(1));
    QList<bool> none;
    for (int i = 0; i <= entries.size(); ++i)
        none << false;
    QCOMPARE(openable->value(1), none << false);  // the About box closes with the link too
    QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 2, 10000);
    QList<bool> all;
    for (int i = 0; i <= entries.size() + 1; ++i)
        all << true;
    QCOMPARE(openable->value(2), all);

    shown->seconds = -1;
    user->handler = [readPowerSave](QWidget* w) {
        if (!readPowerSave(w))
            return false;
        w->close();
        return true;
    };
    open(QStringLiteral("option:省电模式"));
    QVERIFY(shown->on);
    QCOMPARE(shown->seconds, 120);
    int word = 0;
    proc->with_state([&word](dsp_sim::State& st) { word = st.sys1[sys1::kPowerSave] | st.sys1[sys1::kPowerSave + 1] << 8; });
    QCOMPARE(word, 0x8000 | 120);  // nothing of the window opened without a link was written
    QVERIFY(user->boxes.isEmpty());
    user->handler = nullptr;
}


// Any window tracked as bound to the link closes with it, whatever its class,
// and the loss box names it; a window that is not tracked stays.
void LinkFailuresTest::trackedWindowClosesAtALoss()
{
    link();
    QDialog tracked;
    tracked.setWindowTitle(QStringLiteral("Tracked"));
    linkbound::track(&tracked);
    QDialog untracked;
    untracked.setWindowTitle(QStringLiteral("Untracked"));
    tracked.show();
    untracked.show();
    loseLink(true);
    QTRY_COMPARE(window->currentLinkState(), 0);
    QTRY_VERIFY(!tracked.isVisible());
    QVERIFY(untracked.isVisible());
    QTRY_COMPARE(user->boxes.size(), 1);
    QCOMPARE(user->boxes[0].text, unsentMessage({}, UnsentCause::LinkLost, {QStringLiteral("Tracked")}));
}

void LinkFailuresTest::everyLinkEndKeepsTheStateInStep_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("buttonEnabled");  // right after the link is down
    QTest::newRow("goodbye by the link button") << "goodbye" << true;
    QTest::newRow("unplugged") << "unplug" << true;
    QTest::newRow("keep-alive gives up") << "loss" << false;  // an attempt follows
    QTest::newRow("close button") << "close" << true;
    QTest::newRow("window shut down") << "shutdown" << true;
}

// However a link ends, the state, the process-wide link flag, the link
// button and the signal change together, and the end is signalled once.
void LinkFailuresTest::everyLinkEndKeepsTheStateInStep()
{
    QFETCH(QString, end);
    QFETCH(bool, buttonEnabled);

    link();
    xdsp_link_set_reply_timeout_ms(300);  // the attempts after a silent loss end quickly
    struct Seen {
        int state;
        bool deviceLinked;
        QString text;
    };
    auto seen = std::make_shared<QVector<Seen>>();
    QPushButton* button = linkButton();
    connect(window, &QuelmoAudio::si_linkStateChanged, this, [this, seen, button](int state) {
        QCOMPARE(window->currentLinkState(), state);
        seen->append({state, AppData::deviceLinked.load(), button->text()});
    });

    if (end == QLatin1String("goodbye")) {
        button->click();
    } else if (end == QLatin1String("unplug") || end == QLatin1String("loss")) {
        loseLink(end == QLatin1String("unplug"));
    } else if (end == QLatin1String("close")) {
        window->findChild<QPushButton*>(QStringLiteral("closeBtn"))->click();
    } else {
        window->close();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!seen->isEmpty(), 5000);
    QCOMPARE(seen->at(0).state, 0);
    QCOMPARE(window->currentLinkState(), 0);
    QVERIFY(!AppData::deviceLinked);
    QCOMPARE(button->isEnabled(), buttonEnabled);
    if (end == QLatin1String("close") || end == QLatin1String("shutdown")) {
        // The window closes as the link goes down, and says so once.
        QVERIFY(!window->isVisible());
        QCOMPARE(seen->size(), 1);
    }
    const QStringList texts = {QStringLiteral("未连接"), QStringLiteral("正在连接"), QStringLiteral("已连接")};
    for (const Seen& s : qAsConst(*seen)) {
        QCOMPARE(s.deviceLinked, s.state != 0);
        QCOMPARE(s.text, texts.value(s.state));
    }
    disconnect(window, &QuelmoAudio::si_linkStateChanged, this, nullptr);
}

QTEST_MAIN(LinkFailuresTest)
#include "test_linkfailures.moc"
