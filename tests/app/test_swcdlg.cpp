// The steering-wheel learning dialog against the device library on the
// simulated processor. Learning reports travel as in the program: the
// library's report callback copies the result and queues it to the dialog.
#include "command_ids.h"
#include "dialog_sim.h"

#include "appresources.h"
#include "dialogs/mycomboboxdlg.h"
#include "dialogs/steeringwheelcontroldlg.h"

#include "dsp_sim_swc.h"

#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <memory>

using dialogsim::Device;
using dialogsim::ModalAnswers;

namespace {

// Sub-command bytes that the dialog puts first in each steering-wheel request payload. swcRequests
// filters the device log by them, so learn, keep-after-clash and clear-all requests are counted
// separately.
constexpr std::uint8_t kLearnCmd = 2, kKeepCmd = 3, kClearCmd = 5;

// Key names in dialog order. Index k builds the button name pushButton_<name>, the label name
// state_<name> and the icon file name, so this order must match functions[] in
// keyStatesAndTheFunctionMap.
const char* const kKeys[7] = {"up", "down", "Play", "mute", "source", "minus", "add"};

// Guarded pointer to the current fixture's dialog. It becomes null when that dialog is destroyed,
// so a late report is dropped instead of being sent to a deleted object.
QPointer<SteeringWheelControlDlg> reportTarget;

// Stands in for the program's report callback. Only steering-wheel reports that carry data are
// passed on, and only while a dialog is alive.
void onReport(int type, void* data)
{
    if (type != XDSP_REPORT_SWC || !data || !reportTarget) return;
    // The result is copied here because the queued call runs later on the event loop, after the
    // callback has returned.
    const tSwcFuncResult result = *static_cast<const tSwcFuncResult*>(data);
    // Because the call is queued, the dialog sees the result only when the test spins the event
    // loop. That is why the checks after a report use QTRY_*.
    QMetaObject::invokeMethod(reportTarget.data(), "update_SteeringWheelControl", Qt::QueuedConnection,
                              Q_ARG(tSwcFuncResult, result));
}

// Fixture that owns one shown dialog and routes the library's reports to it. Building a new one
// retargets the reports, and destroying it removes the callback before the dialog is deleted.
struct Swc {
    std::unique_ptr<SteeringWheelControlDlg> dlg;

    // opener becomes the dialog's parent widget, which inputWhileLearning uses to check that the
    // main window is held off.
    explicit Swc(QWidget* opener = nullptr)
        : dlg(new SteeringWheelControlDlg(opener))
    {
        // Stops close() from deleting the dialog, because the unique_ptr owns it and
        // closeWithUnsavedKeys shows it again after closing.
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);
        reportTarget = dlg.get();
        xdsp_set_devReport_callback(&onReport);
        // Shown before any check, so visibility, hidden children and window exposure reflect a
        // live dialog.
        dlg->show();
    }
    // Runs before dlg is destroyed, so the library holds no callback while the dialog is being
    // torn down.
    ~Swc() { xdsp_set_devReport_callback(nullptr); }
    QPushButton* button(const char* name) const
    {
        // Searches all descendants by object name, so each name must be unique within the dialog.
        return dlg->findChild<QPushButton*>(QLatin1String(name));
    }
    // For k = 2 this looks up pushButton_Play. The lookup is case-sensitive, which is why kKeys
    // keeps the capital letter.
    QPushButton* key(int k) const { return button(qPrintable(QStringLiteral("pushButton_%1").arg(kKeys[k]))); }
    QString state(int k) const
    {
        // Text of key k's state label, compared against kLearned, kNotLearned or the learning and
        // failure texts.
        return dlg->findChild<QLabel*>(QStringLiteral("state_%1").arg(kKeys[k]))->text();
    }
    // All seven labels in kKeys order, so a list literal in a test names them key by key.
    QStringList states() const
    {
        QStringList out;
        for (int k = 0; k < 7; ++k) out << state(k);
        return out;
    }
    // True when key k shows its icon of the given kind ("", "_study", "_disable").
    bool showsIcon(int k, const char* kind) const
    {
        // For example, k = 0 with kind "_study" gives the resource
        // SteeringWheelControl_up_study.png.
        const QString path = QStringLiteral(":/QuelmoAudio/resources/icon/SteeringWheelControl_%1%2.png")
                                 .arg(kKeys[k], QLatin1String(kind));
        // Both icons are rendered at this one size, so the image comparison is pixel for pixel;
        // QImage equality also needs equal size and format.
        const QSize size(206, 156);
        // Compares what the two icons draw rather than the icon objects, since the dialog's icon
        // and a freshly loaded one are separate objects.
        return key(k)->icon().pixmap(size).toImage() == QIcon(path).pixmap(size).toImage();
    }
    // Idle means the dialog is not learning and Save is shown again; learningAKey sees Save hidden
    // during learning.
    bool idle() const { return !dlg->isLearning() && !button("SaveBtn")->isHidden(); }
    // Tests fire this timer's timeout by hand instead of waiting real seconds.
    QTimer* watchdog() const { return dlg->findChild<QTimer*>(QStringLiteral("learnWatchdog")); }
};

// The sub-command requests of the steering-wheel record, as [sub, arg].
QList<QPair<int, int>> swcRequests(const Device& device, std::uint8_t sub)
{
    // Collects every steering-wheel request whose first byte is sub. arg is the second byte, or -1
    // for a one-byte payload; for example, learning key 0 logs {2, XDSP_SWC_FUNC_PREV}.
    QList<QPair<int, int>> out;
    for (const auto& payload : device.requests(cmd_id::kSteeringWheel))
        if (!payload.empty() && payload[0] == sub) out.append({payload[0], payload.size() > 1 ? payload[1] : -1});
    return out;
}

// Label texts for the learned and not-learned states, as the dialog writes them.
const QString kLearned = QStringLiteral("已学习");
const QString kNotLearned = QStringLiteral("未学习");

} // namespace

// Each slot builds its own Device and Swc, so dialog and simulator state are made fresh for each
// case.
class TestSwcDlg : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the whole run rather than before each case.
    void initTestCase();
    void keyStatesAndTheFunctionMap();
    void swiModeRefusesLearning();
    void learningAKey();
    void keyClashAnswer_data();
    void keyClashAnswer();
    void inputWhileLearning();
    void learningEndsWithoutAReport();
    void closeWithUnsavedKeys();
    void clearAllAndSave();
    void refusedWriteKeepsTheDialog_data();
    void refusedWriteKeepsTheDialog();
    void bottomBarIsPainted();
};

void TestSwcDlg::initTestCase()
{
    // Runs before any case; showsIcon loads its reference icons from :/ resource paths.
    AppResources::init();
}

// The records are read by function id: play/pause (id 0) keeps its state
// whatever the functions without a key read, and ids 7..9 have no key.
void TestSwcDlg::keyStatesAndTheFunctionMap()
{
    Device device;
    dsp_sim::swc_set_function(device.sim(), XDSP_SWC_FUNC_PLAY_PAUSE, 1, 0, 0x41);
    dsp_sim::swc_set_function(device.sim(), XDSP_SWC_FUNC_VOL_UP, 3, 0, 0x42);
    // Function 8 has no key (keyOfFunction returns -1 below), so its record must not change any
    // label.
    dsp_sim::swc_set_function(device.sim(), 8, 1, 0, 0x43);
    Swc s;
    // Key 2 (Play, function 0) and key 6 (the volume-up record) read as learned, with states 1 and
    // 3 alike; the others read as not learned.
    QCOMPARE(s.states(), (QStringList{kNotLearned, kNotLearned, kLearned, kNotLearned, kNotLearned, kNotLearned,
                                      kLearned}));
    QCOMPARE(s.button("pushButton_mode")->text(), QStringLiteral("SWC"));
    QVERIFY(!s.button("pushButton_mode")->isChecked());
    QVERIFY(s.showsIcon(0, ""));
    QVERIFY(!s.showsIcon(0, "_disable"));
    // The tips are hidden whenever the dialog is not learning.
    QVERIFY(s.dlg->findChild<QWidget*>(QStringLiteral("tips"))->isHidden());
    QVERIFY(s.dlg->windowFlags() & Qt::FramelessWindowHint);

    // functions[k] is the function id of key k; for example, key 0 (up) is function 1 and key 2
    // (Play) is function 0. keyOfFunction must invert this map.
    const int functions[7] = {1, 2, 0, 5, 6, 4, 3};
    for (int k = 0; k < 7; ++k) {
        QCOMPARE(SteeringWheelControlDlg::functionOfKey(k), functions[k]);
        QCOMPARE(SteeringWheelControlDlg::keyOfFunction(functions[k]), k);
    }
    for (int id : {7, 8, 9}) QCOMPARE(SteeringWheelControlDlg::keyOfFunction(id), -1);
}

void TestSwcDlg::swiModeRefusesLearning()
{
    Device device;
    // The mode is set through the library before the dialog opens, so the dialog reads SWI at
    // start. clearLog drops that request so only requests made from the dialog are counted.
    QCOMPARE(xdsp_swc_set_mode(XDSP_SWC_MODE_SWI), 0);
    device.clearLog();
    Swc s;
    QCOMPARE(s.button("pushButton_mode")->text(), QStringLiteral("SWI"));
    QVERIFY(s.button("pushButton_mode")->isChecked());
    // In SWI mode every key shows its disabled icon; a failure message names the key.
    for (int k = 0; k < 7; ++k) QVERIFY2(s.showsIcon(k, "_disable"), kKeys[k]);

    // answers.seen lists the modal boxes shown; in SWI mode it must stay empty.
    ModalAnswers answers;
    s.key(0)->click();
    s.button("ClearBtn")->click();
    s.button("SaveBtn")->click();
    QVERIFY(s.dlg->isVisible());
    QVERIFY(answers.seen.empty());
    QVERIFY(swcRequests(device, kLearnCmd).isEmpty());
    QVERIFY(!s.dlg->isLearning());

    // The mode button writes to the simulator at once, which then holds 0 for SWC.
    s.button("pushButton_mode")->click();  // back to SWC
    QCOMPARE(dsp_sim::swc_mode(device.sim()), 0);
    QCOMPARE(s.button("pushButton_mode")->text(), QStringLiteral("SWC"));
    QVERIFY(s.showsIcon(3, ""));
}

void TestSwcDlg::learningAKey()
{
    Device device;
    Swc s;
    QCOMPARE(s.dlg->findChild<QLabel*>(QStringLiteral("label_up"))->text(), QStringLiteral("上一曲"));
    // With no answer scripted, the dialog stays learning until the test pushes a report by hand.
    dsp_sim::swc_script_learning(device.sim(), {dsp_sim::SwcOutcome::NoAnswer, 0, 0, 0});
    s.key(0)->click();
    QVERIFY(s.dlg->isLearning());
    QCOMPARE(s.state(0), QStringLiteral("正在学习"));
    QVERIFY(s.showsIcon(0, "_study"));
    QVERIFY(s.button("SaveBtn")->isHidden());
    QVERIFY(s.button("ClearBtn")->isHidden());
    QVERIFY(s.button("pushButton_close")->isHidden());
    QVERIFY(!s.dlg->findChild<QWidget*>(QStringLiteral("tips"))->isHidden());
    // QTRY because the request may go out after the click returns. Its second byte is key 0's
    // function, previous track.
    QTRY_COMPARE(swcRequests(device, kLearnCmd), (QList<QPair<int, int>>{{kLearnCmd, XDSP_SWC_FUNC_PREV}}));
    // Third byte of the last steering-wheel request, checked against the value the dialog sends
    // when learning starts.
    QCOMPARE(int(device.requests(cmd_id::kSteeringWheel).back()[2]), 15);

    // The report goes through onReport and the queued call, so QTRY_VERIFY waits for the event
    // loop to deliver it.
    device.sim().push_swc_report(XDSP_SWC_LEARNED, XDSP_SWC_FUNC_PREV, 0xFF);
    QTRY_VERIFY(s.idle());
    QCOMPARE(s.state(0), kLearned);
    QVERIFY(s.showsIcon(0, ""));
    QVERIFY(s.dlg->findChild<QWidget*>(QStringLiteral("tips"))->isHidden());

    // A failed attempt, through the simulated driver.
    dsp_sim::swc_script_learning(device.sim(), {dsp_sim::SwcOutcome::Failed, 0, 0, 0});
    // With a scripted failure, the simulated driver reports on its own; no hand-pushed report is
    // needed before the dialog goes idle.
    s.key(6)->click();
    QTRY_VERIFY(s.idle());
    QCOMPARE(s.state(6), QStringLiteral("学习失败"));
}

void TestSwcDlg::keyClashAnswer_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<int>("kept");
    // keep answers the box with sureBtn, and the keep request then names 1, the function being
    // learned. Otherwise cancelBtn is clicked and it names 3, the function that already had the
    // key.
    QTest::newRow("keep: the function being learned") << true << 1;
    QTest::newRow("do not keep: the function that had the key") << false << 3;
}

void TestSwcDlg::keyClashAnswer()
{
    QFETCH(bool, keep);
    QFETCH(int, kept);
    Device device;
    Swc s;
    // The two trailing fields of the clash script are the functions the keep request chooses
    // between.
    dsp_sim::swc_script_learning(device.sim(), {dsp_sim::SwcOutcome::Clash, 0x77, 3, 1});
    ModalAnswers answers;
    QString clashText;
    // The handler runs while the box is open, so clashText captures key 0's label before the
    // answer is given.
    answers.add([&](QWidget* w) {
        clashText = s.state(0);
        w->findChild<QPushButton*>(keep ? QStringLiteral("sureBtn") : QStringLiteral("cancelBtn"))->click();
    });
    s.key(0)->click();
    // The box appears only after the queued clash report, and the keep request follows the answer,
    // so both checks wait.
    QTRY_COMPARE(answers.seen.size(), size_t(1));
    QTRY_COMPARE(swcRequests(device, kKeepCmd).size(), 1);
    QCOMPARE(answers.seen[0].text, QStringLiteral("按键冲突是否保留"));
    QCOMPARE(answers.seen[0].title, QStringLiteral("提示"));
    QCOMPARE(clashText, QStringLiteral("按键冲突"));
    QCOMPARE(swcRequests(device, kKeepCmd), (QList<QPair<int, int>>{{kKeepCmd, kept}}));
    QVERIFY(s.idle());
}

void TestSwcDlg::inputWhileLearning()
{
    Device device;
    // Counts presses that reach the main window; during learning the dialog must swallow them.
    struct Counter : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } mainWindow;
    Swc s(&mainWindow);  // opened over the main window, which it holds off by itself
    dsp_sim::swc_script_learning(device.sim(), {dsp_sim::SwcOutcome::NoAnswer, 0, 0, 0});
    s.key(0)->click();
    QVERIFY(s.dlg->isLearning());

    // From here to the mode click, each input is tried while learning, and none may take effect.
    s.key(1)->click();  // a second key: nothing
    QTest::keyClick(s.dlg.get(), Qt::Key_Escape);
    QTest::mouseClick(&mainWindow, Qt::LeftButton);
    const QPoint before = s.dlg->pos();
    // A press and move on the frameless dialog would drag it, so its position must stay unchanged.
    QTest::mousePress(s.dlg.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(s.dlg.get(), QPoint(60, 60));
    s.button("pushButton_mode")->click();  // no mode change while learning
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(mainWindow.presses, 0);
    QCOMPARE(s.dlg->pos(), before);
    QVERIFY(!s.button("pushButton_mode")->isChecked());
    QCOMPARE(s.state(1), kNotLearned);
    // Exactly one learn request: the second key did not start another.
    QTRY_COMPARE(swcRequests(device, kLearnCmd).size(), 1);
    QCOMPARE(swcRequests(device, 7).size(), 0);

    // The report ends learning; then Escape closes the dialog again.
    device.sim().push_swc_report(XDSP_SWC_LEARNED, XDSP_SWC_FUNC_PREV, 0xFF);
    QTRY_VERIFY(s.idle());
    // Once idle, the main window receives clicks again and Escape closes the dialog.
    QTest::mouseClick(&mainWindow, Qt::LeftButton);
    QCOMPARE(mainWindow.presses, 1);
    QTest::keyClick(s.dlg.get(), Qt::Key_Escape);
    QVERIFY(!s.dlg->isVisible());
}

// Without a report learning still ends: at once when the link is gone, and
// after kLearnTimeoutSeconds otherwise.
void TestSwcDlg::learningEndsWithoutAReport()
{
    Device device;
    Swc s;
    QTimer* watchdog = s.watchdog();
    QVERIFY(!watchdog->isActive());
    dsp_sim::swc_script_learning(device.sim(), {dsp_sim::SwcOutcome::NoAnswer, 0, 0, 0});
    // Two scripts, one for each of the first two attempts (keys 2 and 3).
    dsp_sim::swc_script_learning(device.sim(), {dsp_sim::SwcOutcome::NoAnswer, 0, 0, 0});

    s.key(2)->click();
    QVERIFY(watchdog->isActive());
    // The timer ticks once a second and the dialog counts ticks, so one tick short of
    // kLearnTimeoutSeconds it must still be learning.
    QCOMPARE(watchdog->interval(), 1000);
    for (int i = 1; i < SteeringWheelControlDlg::kLearnTimeoutSeconds; ++i)
        QMetaObject::invokeMethod(watchdog, "timeout", Qt::DirectConnection);
    QVERIFY(s.dlg->isLearning());
    // The last tick reaches the limit: the key fails and the timer stops.
    QMetaObject::invokeMethod(watchdog, "timeout", Qt::DirectConnection);
    QVERIFY(s.idle());
    QCOMPARE(s.state(2), QStringLiteral("学习失败"));
    QVERIFY(!watchdog->isActive());

    s.key(3)->click();
    QVERIFY(s.dlg->isLearning());
    // With the link flag cleared, the next single tick ends learning, whatever count had been
    // reached.
    AppData::deviceLinked = false;  // the main window dropped the link
    QMetaObject::invokeMethod(watchdog, "timeout", Qt::DirectConnection);
    QVERIFY(s.idle());
    QCOMPARE(s.state(3), QStringLiteral("学习失败"));

    // A start the library refuses fails at once.
    xdsp_dev_link(0, 0);
    // No tick is fired here: a start the library refuses must show as failed immediately.
    s.key(4)->click();
    QVERIFY(s.idle());
    QCOMPARE(s.state(4), QStringLiteral("学习失败"));
}

void TestSwcDlg::closeWithUnsavedKeys()
{
    Device device;
    // State 3 is learned but not saved, so closing asks first.
    dsp_sim::swc_set_function(device.sim(), XDSP_SWC_FUNC_MUTE, 3, 0, 0x41);
    Swc s;
    ModalAnswers answers;
    // Cancel keeps the dialog open; the sureBtn answer below closes it.
    answers.add([](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("cancelBtn"))->click(); });
    s.button("pushButton_close")->click();
    QCOMPARE(answers.seen.size(), size_t(1));
    QCOMPARE(answers.seen[0].text, QStringLiteral("配置未保存，是否退出"));
    QVERIFY(s.dlg->isVisible());

    answers.add([](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("sureBtn"))->click(); });
    s.button("pushButton_close")->click();
    QVERIFY(!s.dlg->isVisible());

    s.dlg->show();
    // seen stays at two, confirming that no box was shown for Escape.
    QTest::keyClick(s.dlg.get(), Qt::Key_Escape);  // Escape does not ask
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(answers.seen.size(), size_t(2));
}

void TestSwcDlg::clearAllAndSave()
{
    Device device;
    dsp_sim::swc_set_function(device.sim(), XDSP_SWC_FUNC_NEXT, 1, 0, 0x41);
    Swc s;
    QCOMPARE(s.state(1), kLearned);
    ModalAnswers answers;
    answers.add([](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("cancelBtn"))->click(); });
    s.button("ClearBtn")->click();
    // Cancelling the clear question sends no clear request and leaves the labels as they were.
    QVERIFY(swcRequests(device, kClearCmd).isEmpty());
    QCOMPARE(s.state(1), kLearned);

    answers.add([](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("sureBtn"))->click(); });
    s.button("ClearBtn")->click();
    QCOMPARE(answers.seen.size(), size_t(2));
    QCOMPARE(answers.seen[1].text, QStringLiteral("是否确认清除所有"));
    QCOMPARE(swcRequests(device, kClearCmd).size(), 1);
    // After confirming, one clear request is sent and all seven labels read not learned.
    QCOMPARE(s.states(), QVector<QString>(7, kNotLearned).toList());

    s.button("SaveBtn")->click();
    // Save sends one request with sub-command 4 and closes the dialog.
    QCOMPARE(swcRequests(device, 4).size(), 1);
    QVERIFY(!s.dlg->isVisible());
}

void TestSwcDlg::refusedWriteKeepsTheDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("confirm");  // the clear-all question comes first
    QTest::newRow("save") << QStringLiteral("SaveBtn") << false;
    QTest::newRow("clear all") << QStringLiteral("ClearBtn") << true;
    QTest::newRow("mode") << QStringLiteral("pushButton_mode") << false;
}

// A save, clear or mode switch the processor refuses is told once, and the
// dialog stays open showing what the processor holds: a refused save never
// closes the dialog as if the keys were stored.
void TestSwcDlg::refusedWriteKeepsTheDialog()
{
    QFETCH(QString, button);
    QFETCH(bool, confirm);
    Device device;
    // State 3 is learned but not saved, so Save has a write to make.
    dsp_sim::swc_set_function(device.sim(), XDSP_SWC_FUNC_NEXT, 3, 0, 0x41);  // learned, not saved
    Swc s;
    QSignalSpy refused(s.dlg.get(), &SteeringWheelControlDlg::si_refused);
    ModalAnswers answers;
    if (confirm)
        answers.add([](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("sureBtn"))->click(); });
    // While this fault is set, every steering-wheel request is answered as refused; it is cleared
    // at the end of the case.
    device.sim().add_fault(cmd_id::kSteeringWheel, dsp_sim::Fault::answer(dsp_sim::status::kRefused));
    s.button(qPrintable(button))->click();
    // si_refused is emitted exactly once, and its first argument is negative.
    QTRY_COMPARE(refused.size(), 1);
    QVERIFY(refused.at(0).at(0).toInt() < 0);
    QVERIFY(s.dlg->isVisible());
    // The dialog still shows what the processor holds: key 1 learned and the mode SWC, unchecked.
    QCOMPARE(s.state(1), kLearned);
    QVERIFY(!s.button("pushButton_mode")->isChecked());
    QCOMPARE(s.button("pushButton_mode")->text(), QStringLiteral("SWC"));
    device.sim().clear_faults();
}

QTEST_MAIN(TestSwcDlg)
#include "test_swcdlg.moc"

// The window is frameless and translucent: the bottom bar, which has no
// background of its own, shows the dialog's dark background, fully opaque.
void TestSwcDlg::bottomBarIsPainted()
{
    Device device;
    Swc s;
    // Waits for exposure so the grab matches the window as drawn on screen.
    QVERIFY(QTest::qWaitForWindowExposed(s.dlg.get()));
    // ARGB32 keeps the alpha channel, so pixelColor reports it exactly.
    const QImage shot = s.dlg->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QWidget* bar = s.dlg->findChild<QWidget*>(QStringLiteral("widget_4"));
    QWidget* strip = s.dlg->findChild<QWidget*>(QStringLiteral("widget_3"));
    const QRect clear = s.button("ClearBtn")->geometry();
    const QRect save = s.button("SaveBtn")->geometry();
    QVERIFY(bar && strip);
    QCOMPARE(bar->height(), 100);

    // A point midway between the two buttons, mapped from their parent into dialog coordinates.
    const QPoint betweenButtons = s.button("ClearBtn")->parentWidget()->mapTo(
        s.dlg.get(), QPoint((clear.right() + save.left()) / 2, clear.center().y()));
    // Samples the strip's centre and two points near its top corners, a point just below the bar's
    // top edge, and the gap between the buttons.
    const QList<QPoint> points = {
        strip->mapTo(s.dlg.get(), strip->rect().center()),
        strip->mapTo(s.dlg.get(), QPoint(20, 5)),
        strip->mapTo(s.dlg.get(), QPoint(strip->width() - 20, 5)),
        bar->mapTo(s.dlg.get(), QPoint(bar->width() / 2, 2)),
        betweenButtons,
    };
    for (const QPoint& p : points) {
        // The grab is in device pixels, so logical points are scaled; at ratio 2, point (30, 40)
        // is read at (60, 80).
        const QColor c = shot.pixelColor(p * shot.devicePixelRatio());
        QVERIFY2(c.alpha() == 255, qPrintable(QStringLiteral("alpha %1 at %2,%3").arg(c.alpha()).arg(p.x()).arg(p.y())));
        // Every sampled point must show exactly the dialog's dark background colour.
        QCOMPARE(c.name(), QStringLiteral("#292c33"));
    }
}
