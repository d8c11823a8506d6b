// Every dialog the main window opens from a button or a menu entry, ended
// each way it can be, against the simulated processor (fake hidapi): the
// program stays up, and the output joint and speaker roles shown afterwards
// are the ones the processor and the library hold.
#include "appdata.h"
#include "appresources.h"
#include "command_ids.h"
#include "devicenotifier.h"
#include "failuretexts.h"
#include "quelmoaudio.h"
#include "unsentwrites.h"
#include "writequeue.h"
#include "dialogs/noisegatedlg.h"
#include "dialogs/powersavedlg.h"
#include "widgets/bandeditor.h"
#include "widgets/carpicture.h"
#include "widgets/channelframe.h"
#include "widgets/eqplot.h"
#include "widgets/plothandle.h"

#include "dsp_sim_state.h"
#include "fakehid.h"
#include "mainwindow_sim.h"
#include "xdsp_link_internal.h"

#include <QtTest>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

// Ends every modal window that opens while it lives: the first with the
// given steps, the ones it opens in turn (messages, progress) by closing
// them or letting them end on their own.
class Answerer : public QObject
{
public:
    explicit Answerer(QStringList firstSteps) : steps(std::move(firstSteps))
    {
        timer.setInterval(2);
        connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start();
    }

    QStringList classes;  // of the windows answered, in order
    QString failure;      // a step that found no button

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        for (const QPointer<QWidget>& w : handled)
            if (w == modal)
                return;
        handled.append(modal);
        if (modal->inherits("LinkProcessDlg"))
            return;  // ends on its own
        classes << QString::fromLatin1(modal->metaObject()->className());
        const QStringList mine = first ? steps : QStringList{QStringLiteral("close")};
        first = false;
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, this, [this, mine, target] {
            for (const QString& step : mine) {
                if (!target)
                    return;
                if (step == QLatin1String("esc")) {
                    QTest::keyClick(target, Qt::Key_Escape);
                } else if (step == QLatin1String("close")) {
                    target->close();
                } else if (auto* button = target->findChild<QAbstractButton*>(step)) {
                    button->click();
                } else {
                    failure = step;
                    target->close();
                    return;
                }
            }
        });
    }

    QTimer timer;
    QStringList steps;
    bool first = true;
    QList<QPointer<QWidget>> handled;
};

} // namespace

class MainWindowDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void everyDialogEveryAnswer_data();
    void everyDialogEveryAnswer();
    void linkOutputFindsEveryPair_data();
    void linkOutputFindsEveryPair();
    void linkOutputShowsTheCopyOnTheShownOutput_data();
    void linkOutputShowsTheCopyOnTheShownOutput();
    void settingsDialogFailureIsToldOnce_data();
    void settingsDialogFailureIsToldOnce();
    void optionSettingLostWithTheLinkIsNamed_data();
    void optionSettingLostWithTheLinkIsNamed();

private:
    void openWindow(int modelIndex);
    void open(const QString& opener);
    void checkJoint(int expected);
    void checkRolesShown();

    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QPointer<QuelmoAudio> window;
};

void MainWindowDialogsTest::initTestCase()
{
    mainwindowsim::initSuite(workDir, 60, 50);
}

void MainWindowDialogsTest::openWindow(int modelIndex)
{
    proc = mainwindowsim::plugIn(AppData::modelName(modelIndex).toStdString(), modelIndex);
    window = mainwindowsim::showWindow();
    // A failed link ends in the window's error box: closed here, so that the
    // row fails on the link state instead of waiting on the box.
    QTimer boxCloser;
    connect(&boxCloser, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            if (modal->inherits("NoDevInfoDlg"))
                modal->close();
    });
    boxCloser.start(5);
    mainwindowsim::linkWindow(window);
}

void MainWindowDialogsTest::cleanup()
{
    mainwindowsim::closeWindow(window, proc);
}

// "button:NAME" clicks a button of the window, "option:TEXT" and
// "scene:TEXT" trigger an entry of the option or scene menu.
void MainWindowDialogsTest::open(const QString& opener)
{
    const QString kind = opener.section(QLatin1Char(':'), 0, 0);
    const QString name = opener.section(QLatin1Char(':'), 1);
    if (kind == QLatin1String("button")) {
        auto* button = window->findChild<QAbstractButton*>(name);
        QVERIFY2(button, qPrintable(name));
        button->click();
        return;
    }
    QMenu* menu = kind == QLatin1String("option") ? window->optionMenuForTest()
                                                  : window->findChild<QToolButton*>(QStringLiteral("sceneToolBtn"))->menu();
    QVERIFY(menu);
    for (QAction* action : menu->actions()) {
        if (action->text() == name) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no menu entry ") + name));
}

// The joint as the button, the role menus, the library and the processor
// show it.
void MainWindowDialogsTest::checkJoint(int expected)
{
    mainwindowsim::waitForWrites(window);
    auto* button = window->findChild<QAbstractButton*>(QStringLiteral("jointTestBtn"));
    QCOMPARE(button->isChecked(), expected != 0);
    int joint = -1;
    QCOMPARE(xdsp_output_joint_get(&joint), XDSP_OK);
    QCOMPARE(joint, expected);
    int held = -1;
    proc->with_state([&](dsp_sim::State& s) { held = s.sys2[dsp_sim::sys2_rec::kJoint]; });
    QCOMPARE(held, expected);
    for (int out = 0; out < AppData::outputCount(); ++out)
        QCOMPARE(window->channelFrame(out)->typeBtn->isEnabled(), expected == 0);
}

void MainWindowDialogsTest::checkRolesShown()
{
    mainwindowsim::waitForWrites(window);
    for (int out = 0; out < AppData::outputCount(); ++out) {
        int position = -1;
        int band = -1;
        QCOMPARE(xdsp_audio_output_speaker_get(out, &position, &band), XDSP_OK);
        QCOMPARE(window->channelFrame(out)->currentIndexType(), position);
        QCOMPARE(window->channelFrame(out)->currentSpeakerType(), band);
    }
}

void MainWindowDialogsTest::everyDialogEveryAnswer_data()
{
    QTest::addColumn<int>("modelIndex");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("check");  // "" alive only, "joint N", "unlink N", "roles"

    struct Ending {
        const char* name;
        QStringList steps;
        const char* check;
    };
    auto rows = [](int model, const char* opener, const char* dialog, const QList<Ending>& endings) {
        for (const Ending& e : endings)
            QTest::addRow("%s %s", opener, e.name)
                << model << QString::fromUtf8(opener) << QString::fromLatin1(dialog) << e.steps
                << QString::fromLatin1(e.check);
    };
    const Ending esc{"Escape", {"esc"}, ""};
    const Ending close{"close", {"close"}, ""};

    rows(0, "button:outResetBtn", "OutResetDlg",
         {{"Emptied", {"clearBtn"}, "roles"}, {"Default", {"defaultBtn"}, "roles"},
          {"Cancel", {"cancelBtn"}, "roles"}, {"Escape", {"esc"}, "roles"}, close});
    rows(0, "button:balanceResetBtn", "ResetEqPassDlg", {{"OK", {"sureBtn"}, ""}, {"Cancel", {"cancelBtn"}, ""}, esc, close});
    rows(0, "button:balanceBtn2", "RestoreBalance", {{"OK", {"Confirm"}, ""}, {"Cancel", {"Cancer"}, ""}, esc, close});
    rows(0, "button:jointTestBtn", "OutLinkedDlg",
         {{"Ok left to right", {"sureBtn"}, "unlink 1"}, {"Ok right to left", {"r2lBtn", "sureBtn"}, "unlink 2"},
          {"Cancel", {"cancelBtn"}, "joint 0"}, {"Escape", {"esc"}, "joint 0"}, {"close", {"close"}, "joint 0"}});
    rows(0, "button:DelayBtn", "DelayDlg", {esc, close});
    rows(0, "button:matrixBtn", "MatrixSettingDlg", {close});

    rows(2, "option:动态低音", "DynamicBassDlg", {{"switch", {"pushButton", "close"}, ""}, esc, close});
    rows(0, "option:噪声门", "NoisegateDlg", {esc, close});
    rows(0, "option:方向盘学习", "SteeringWheelControlDlg", {{"close button", {"pushButton_close"}, ""}, esc, close});
    rows(0, "option:恢复出厂设置", "FactorySettingDlg",
         {{"OK", {"sureBtn"}, "roles"}, {"Cancel", {"cancelBtn"}, ""}, esc, close});
    rows(0, "option:输入音量", "InputVolDlg", {esc, close});
    rows(0, "option:开机默认音源", "BootDefaultSourceDlg", {esc, close});
    rows(0, "option:主音源衰减比例", "SRCattenuationDlg", {esc, close});
    rows(0, "option:开关机延时", "PowerOn_OffDlg", {esc, close});
    rows(0, "option:省电模式", "PowerSaveDlg", {{"switch", {"pushButton", "close"}, ""}, esc, close});
    rows(0, "option:加密", "EnterJmValue", {{"empty password", {"pushButton_2", "close"}, ""}, {"cancel", {"pushButton"}, ""}, esc, close});
    rows(0, "option:固件升级", "UpgradeDlg", {{"close button", {"pushButton_close"}, ""}, {"Cancel", {"cancerBtn"}, ""}, esc, close});
    rows(0, "option:关于", "AboutDlg", {esc, close});
    rows(0, "scene:加载 机器预置场景", "DevSceneDlg", {esc, close});
    rows(0, "scene:另存为 机器预置场景", "DevSceneDlg", {esc, close});
}

void MainWindowDialogsTest::everyDialogEveryAnswer()
{
    QFETCH(int, modelIndex);
    QFETCH(QString, opener);
    QFETCH(QString, dialog);
    QFETCH(QStringList, steps);
    QFETCH(QString, check);
    openWindow(modelIndex);
    QVERIFY(proc->wait_idle());
    proc->clear_log();

    {
        Answerer answers(steps);
        open(opener);
        QTRY_VERIFY_WITH_TIMEOUT(!answers.classes.isEmpty() && !QApplication::activeModalWidget(), 10000);
        QCOMPARE(answers.classes.first(), dialog);
        QCOMPARE(answers.failure, QString());
    }
    QTest::qWait(20);
    QVERIFY(window);
    QVERIFY(window->isVisible());

    if (check == QLatin1String("roles")) {
        checkRolesShown();
    } else if (check.startsWith(QLatin1String("joint"))) {
        checkJoint(check.section(QLatin1Char(' '), 1).toInt());
        for (const dsp_sim::LogEntry& e : proc->log())
            QVERIFY2(e.command != cmd_id::kSystem2, "a dialog ended without Ok wrote the joint");
    } else if (check.startsWith(QLatin1String("unlink"))) {
        checkJoint(check.section(QLatin1Char(' '), 1).toInt());
        // A click on the checked button unlinks without asking.
        Answerer none({QStringLiteral("close")});
        window->findChild<QAbstractButton*>(QStringLiteral("jointTestBtn"))->click();
        QCOMPARE(none.classes, QStringList());
        checkJoint(0);
    }
}

void MainWindowDialogsTest::linkOutputFindsEveryPair_data()
{
    // Roles of outputs 0 and 1 as (position, band); the others unassigned.
    QTest::addColumn<QList<int>>("roles");
    QTest::addColumn<int>("partner");  // of output 0
    QTest::newRow("front 1-2") << QList<int>{1, 1, 2, 1} << 1;
    QTest::newRow("surround 7-8") << QList<int>{7, 0, 8, 0} << 1;
    QTest::newRow("extra 9-10") << QList<int>{9, 2, 10, 2} << 1;
    QTest::newRow("extra 11-12") << QList<int>{11, 6, 12, 6} << 1;
    QTest::newRow("other band") << QList<int>{9, 2, 10, 3} << -1;
    QTest::newRow("not a pair") << QList<int>{10, 2, 12, 2} << -1;
}

// The window, the plot and the worker share the library's partner rule: the
// pair is found for Link Output, highlighted, and gets the gain.
void MainWindowDialogsTest::linkOutputFindsEveryPair()
{
    QFETCH(QList<int>, roles);
    QFETCH(int, partner);
    openWindow(0);
    QCOMPARE(xdsp_audio_output_speaker_clear(), XDSP_OK);
    QCOMPARE(xdsp_audio_output_speaker_set(0, roles[0], roles[1]), XDSP_OK);
    QCOMPARE(xdsp_audio_output_speaker_set(1, roles[2], roles[3]), XDSP_OK);
    window->sl_out_reset(0);
    QCOMPARE(window->partnerChannel(0), partner);

    Answerer answers({QStringLiteral("sureBtn")});
    window->findChild<QAbstractButton*>(QStringLiteral("jointTestBtn"))->click();
    QTRY_VERIFY(!answers.classes.isEmpty() && !QApplication::activeModalWidget());
    if (partner < 0) {
        QCOMPARE(answers.classes, QStringList{QStringLiteral("NoDevInfoDlg")});  // no pair to link
        checkJoint(0);
        return;
    }
    QCOMPARE(answers.classes, QStringList{QStringLiteral("OutLinkedDlg")});
    checkJoint(1);
    QVERIFY(window->channelFrame(partner)->isSelected);
    QCOMPARE(window->findChild<CarHornWidget*>(QStringLiteral("channelWidget"))->linkedChannel, partner);

    QVERIFY(proc->wait_idle());
    proc->clear_log();
    window->findChild<QDoubleSpinBox*>(QStringLiteral("channelGainDSB"))->setValue(-9.0);
    window->writeQueue()->drain();
    bool partnerWritten = false;
    for (const dsp_sim::LogEntry& e : proc->log())
        partnerWritten = partnerWritten || (e.command == cmd_id::kChannelRecord && !e.payload.empty() && e.payload[0] == partner);
    QVERIFY(partnerWritten);
}

void MainWindowDialogsTest::linkOutputShowsTheCopyOnTheShownOutput_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("copiedTo");  // the output shown, which the processor overwrites
    QTest::newRow("left to right, right shown") << QStringList{QStringLiteral("sureBtn")} << 1;
    QTest::newRow("right to left, left shown") << QStringList{QStringLiteral("r2lBtn"), QStringLiteral("sureBtn")} << 0;
}

// Linking copies the leading output over its partner on the processor: when
// the partner is the output shown, its strip, band editors, handles and
// equaliser button show the copy, not the settings the copy replaced.
void MainWindowDialogsTest::linkOutputShowsTheCopyOnTheShownOutput()
{
    QFETCH(QStringList, steps);
    QFETCH(int, copiedTo);
    constexpr int kBand = 19;
    openWindow(0);
    QCOMPARE(xdsp_audio_output_speaker_clear(), XDSP_OK);
    QCOMPARE(xdsp_audio_output_speaker_set(0, 1, 0), XDSP_OK);
    QCOMPARE(xdsp_audio_output_speaker_set(1, 2, 0), XDSP_OK);
    // The output to be overwritten is tuned, its partner flat and bypassed.
    QCOMPARE(xdsp_audio_output_gain_set(copiedTo, 0, -9.0f, 0), XDSP_OK);
    QCOMPARE(xdsp_audio_output_eq_set_enable(copiedTo, 1), XDSP_OK);
    QCOMPARE(xdsp_audio_output_eq_set_bqf(copiedTo, kBand, 1, XDSP_BQF_PEAK, 1600.0f, 4.32f, 5.0f), XDSP_OK);
    window->sl_out_reset(0);
    window->sl_channelFrame_pressed(copiedTo);
    auto* gainBox = window->findChild<QDoubleSpinBox*>(QStringLiteral("channelGainDSB"));
    auto* eqButton = window->findChild<QAbstractButton*>(QStringLiteral("balanceBtn2"));
    auto* editor = window->findChild<EqCtrlWidget*>(QStringLiteral("eqWidget%1").arg(kBand + 1));
    auto* editorGain = editor->findChild<QDoubleSpinBox*>(QStringLiteral("gainDoublespin"));
    auto* plot = window->findChild<CustomEqPlot*>(QStringLiteral("eqPlot"));
    QCOMPARE(gainBox->value(), -9.0);
    QCOMPARE(editorGain->value(), 5.0);

    Answerer answers(steps);
    window->findChild<QAbstractButton*>(QStringLiteral("jointTestBtn"))->click();
    QTRY_VERIFY(!answers.classes.isEmpty() && !QApplication::activeModalWidget());
    checkJoint(steps.size() == 1 ? 1 : 2);

    const dsp_sim::Output held = proc->state().outputs.at(copiedTo);
    const int gainTenths = dsp_sim::wire::u16(held.channel.data() + dsp_sim::channel_rec::kGain) - 600;
    const int bandTenths = dsp_sim::wire::u16(held.bands.at(kBand).data() + dsp_sim::band_rec::kGain) - 600;
    const bool eqOn = held.channel[dsp_sim::channel_rec::kEqState] == dsp_sim::channel_rec::kEqActive;
    QCOMPARE(gainTenths, 0);  // the partner's, copied
    QCOMPARE(bandTenths, 0);
    QVERIFY(!eqOn);
    QCOMPARE(qRound(gainBox->value() * 10.0), gainTenths);
    QCOMPARE(qRound(editorGain->value() * 10.0), bandTenths);
    QCOMPARE(qRound(plot->findBandItem(kBand)->gain * 10.0f), bandTenths);
    QCOMPARE(eqButton->isChecked(), eqOn);
}

void MainWindowDialogsTest::settingsDialogFailureIsToldOnce_data()
{
    QTest::addColumn<bool>("answered");  // refused, else never answered
    QTest::addColumn<bool>("lost");      // the link is lost while the dialog is open
    QTest::newRow("refused") << true << false;
    QTest::newRow("not answered") << false << false;
    QTest::newRow("not answered, link lost") << false << true;
}

// A write of an Option-menu dialog that fails is told in one box with its
// cause, as a refused edit of the window is; one that is not answered is
// told once the link is known to be still there, and when the processor has
// fallen silent the loss that closes the dialog is the one box.
void MainWindowDialogsTest::settingsDialogFailureIsToldOnce()
{
    QFETCH(bool, answered);
    QFETCH(bool, lost);
    openWindow(0);
    QVERIFY(proc->wait_idle());
    xdsp_link_set_reply_timeout_ms(300);
    proc->add_fault(cmd_id::kSystem1, answered ? dsp_sim::Fault::answer(dsp_sim::status::kRefused)
                                               : dsp_sim::Fault::hold());
    mainwindowsim::BoxWatcher boxes;
    // Once the dialog's write has failed, the processor falls silent and the
    // keep-alive gives up (more than 5 s of its ticks without a byte).
    QTimer loss;
    loss.setInterval(20);
    connect(&loss, &QTimer::timeout, [&] {
        const auto log = proc->log();
        if (std::none_of(log.begin(), log.end(), [](const dsp_sim::LogEntry& e) { return e.command == cmd_id::kSystem1; }))
            return;
        loss.stop();
        proc->set_silent(true);
        xdsp_keepalive_manual(1);
        xdsp_keepalive_step(60);
        xdsp_keepalive_manual(0);
    });
    if (lost)
        loss.start();
    {
        QStringList steps{QStringLiteral("pushButton")};
        if (!lost)
            steps << QStringLiteral("close");  // else the loss closes it
        Answerer answers(steps);
        open(QStringLiteral("option:省电模式"));
        QTRY_VERIFY_WITH_TIMEOUT(!answers.classes.isEmpty() && !QApplication::activeModalWidget(), 10000);
        QCOMPARE(answers.classes.first(), QStringLiteral("PowerSaveDlg"));
    }
    const QString refusal = failuretexts::operationErrorText(answered ? XDSP_ERR_NOT_ALLOWED : XDSP_ERR_TIMEOUT);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 10000);
    if (lost) {
        QVERIFY2(boxes.texts[0].contains(PowerSaveDlg().windowTitle()), qPrintable(boxes.texts[0]));
        // Answering again, the processor is linked anew before the window's
        // wait for the lost link's fate is over; the write is still not told
        // as a time-out.
        proc->set_silent(false);
        QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 2, 10000);
        QTest::qWait(QuelmoAudio::timings().verdictMs + 500);
    } else {
        QCOMPARE(boxes.texts[0], refusal);
        QCOMPARE(window->currentLinkState(), 2);
    }
    QVERIFY2(boxes.texts.size() == 1, qPrintable(boxes.texts.join(QStringLiteral(" | "))));
    proc->set_silent(false);
    proc->clear_faults();
    xdsp_link_set_reply_timeout_ms(4000);
}

void MainWindowDialogsTest::optionSettingLostWithTheLinkIsNamed_data()
{
    QTest::addColumn<bool>("dialog");  // the noise gate dialog, else the reverse-gear menu
    QTest::newRow("noise gate dialog") << true;
    QTest::newRow("reversing volume entry") << false;
}

// An Option-menu setting goes out behind the user's back: the window is not
// held while the processor keeps its answer, and when the processor has
// fallen silent the loss names the setting that was not sent.
void MainWindowDialogsTest::optionSettingLostWithTheLinkIsNamed()
{
    QFETCH(bool, dialog);
    openWindow(0);
    QVERIFY(proc->wait_idle());
    proc->add_fault(cmd_id::kSystem1, dsp_sim::Fault::hold());
    mainwindowsim::BoxWatcher boxes;
    bool postedWithoutWaiting = false;
    auto loseTheLink = [&] {
        proc->set_silent(true);
        xdsp_keepalive_manual(1);
        xdsp_keepalive_step(60);
        xdsp_keepalive_manual(0);
    };
    SettingWrite lost;
    if (dialog) {
        lost = SettingWrite{SettingWrite::NoiseGate, 0, 0, 7};
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<NoisegateDlg*>(QApplication::activeModalWidget()));
            auto* spin = QApplication::activeModalWidget()->findChild<QSpinBox*>();
            spin->setValue(7);
            postedWithoutWaiting = !window->writeQueue()->idle();
            loseTheLink();  // the loss closes the dialog
        });
        open(QStringLiteral("option:噪声门"));
    } else {
        lost = SettingWrite{SettingWrite::CarbackVolume, 0, 0, 50};
        QMenu* menu = nullptr;
        for (QAction* a : window->optionMenuForTest()->actions())
            if (a->menu() && a->text() == QStringLiteral("倒车音量"))
                menu = a->menu();
        QVERIFY(menu);
        menu->actions().at(3)->trigger();  // 1/2
        postedWithoutWaiting = !window->writeQueue()->idle();
        loseTheLink();
    }
    QVERIFY(postedWithoutWaiting);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 10000);
    QVERIFY2(boxes.texts[0].contains(unsentWriteText(lost)), qPrintable(boxes.texts[0]));
    if (dialog)
        QVERIFY2(boxes.texts[0].contains(NoisegateDlg().windowTitle()), qPrintable(boxes.texts[0]));
    QTest::qWait(QuelmoAudio::timings().verdictMs + 200);
    QCOMPARE(boxes.texts.size(), 1);
    proc->set_silent(false);
    proc->clear_faults();
}

QTEST_MAIN(MainWindowDialogsTest)
#include "test_mainwindow_dialogs.moc"
