// The main window shows what the library holds: refused writes of the master
// volume, the sources and the option menus are undone with one message per
// gesture, the menu ticks and sliders follow the library's values, the
// sources offered without a link, the mix source follows the main source,
// the mixer keeps the source it was built
// for, the lock overlay follows the window, and nothing a child emits while
// the window shuts down reaches the library.
#include "appdata.h"
#include "appresources.h"
#include "command_ids.h"
#include "quelmoaudio.h"
#include "failuretexts.h"
#include "dialogs/jmscreendlg.h"
#include "dialogs/nodevinfodlg.h"
#include "widgets/bandeditor.h"
#include "widgets/mixercell.h"
#include "widgets/mixerdlg.h"

#include "fakehid.h"
#include "mainwindow_sim.h"

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// The status the simulated processor answers with when a fault made by Fault::answer refuses a
// command.
constexpr std::uint8_t kRefused = dsp_sim::status::kRefused;

// Walks the entries once. It returns the index of the single ticked entry, -1 if none is ticked,
// and -2 as soon as a second tick turns up. For example, ticks at 1 and 3 return -2 when index 3
// is reached.
int checkedIndex(const QMenu* menu)
{
    const QList<QAction*> entries = menu->actions();
    int found = -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i)->isChecked()) {
            if (found >= 0)
                return -2;  // two ticks
            found = i;
        }
    }
    return found;
}

// Looks the volume up in the table, so 33 gives 2 and 75 gives 4; any volume not in the table,
// such as 40 or 100, gives entry 0.
int carbackEntry(int volume)
{
    const int volumes[] = {0, 25, 33, 50, 75};
    for (int i = 0; i < 5; ++i)
        if (volumes[i] == volume)
            return i;
    return 0;
}

} // namespace

// Each test opens its own window over a fresh KRVA524, sets up the library or the processor, and
// then works a widget or emits a report. It judges the window by three things: the library's
// getters, the widgets, and the requests counted in the processor's log, which openWindow clears
// once the link is done.
class MainWindowStateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void refusedWritesShowTheLibrary_data();
    void refusedWritesShowTheLibrary();
    void menuTicksFollowTheLibrary_data();
    void menuTicksFollowTheLibrary();
    void unlinkedSourceLists();
    void mixSourceFollowsTheMainSource_data();
    void mixSourceFollowsTheMainSource();
    void mixSourceNotOfferedAfterAReport();
    void refusedMixChoiceWithAnUnofferedSource();
    void slidersRoundTheLibrarysGain_data();
    void slidersRoundTheLibrarysGain();
    void mixerKeepsItsSource();
    void lockOverlayFollowsTheWindow();
    void layoutFollowsTheWindowManager();
    void focusedQBoxWritesNothingOnShutdown_data();
    void focusedQBoxWritesNothingOnShutdown();

private:
    // prepare runs on the processor's state before the link reads it.
    void openWindow(bool linked, const std::function<void(dsp_sim::State&)>& prepare = {});
    template <class T> T* child(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }
    // Returns the submenu behind the option menu's entry at index: 0 is reverse gear and 1 is
    // voice enhance, as the tick tests use them.
    QMenu* optionSubmenu(int index) const { return window->optionMenuForTest()->actions().at(index)->menu(); }
    // Counts only requests, not answers, that have the given command, and only those since the
    // last clear_log.
    int requestCount(std::uint16_t command) const
    {
        int n = 0;
        for (const dsp_sim::LogEntry& e : proc->log())
            if (e.dir == dsp_sim::LogEntry::Dir::Request && e.command == command)
                ++n;
        return n;
    }

    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QuelmoAudio* window = nullptr;
};

void MainWindowStateTest::initTestCase()
{
    mainwindowsim::initSuite(workDir, 60, 200);
}

// prepare runs before the window exists, so the link reads the state it leaves. After the link the
// helper waits for the processor to go idle and clears the log, so requestCount sees only what the
// test itself causes.
void MainWindowStateTest::openWindow(bool linked, const std::function<void(dsp_sim::State&)>& prepare)
{
    proc = mainwindowsim::plugIn("KRVA524", 0);
    if (prepare)
        proc->with_state(prepare);
    window = mainwindowsim::showWindow();
    if (linked) {
        mainwindowsim::linkWindow(window);
        // A failed check inside linkWindow returns only from that helper, so this stops here
        // instead of going on with a window that is not linked.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(proc->wait_idle());
    }
    proc->clear_log();
}

void MainWindowStateTest::cleanup()
{
    // A mixer opened by matrixBtn is found among the top-level widgets, as mixerKeepsItsSource
    // finds it, so it is deleted here before the window and processor are closed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<MatrixSettingDlg*>(w))
            delete w;
    mainwindowsim::closeWindow(window, proc);
}

// --- Refused writes ---------------------------------------------------------------

void MainWindowStateTest::refusedWritesShowTheLibrary_data()
{
    // control names the gesture; command is the command the processor is made to refuse for that
    // row.
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("command");
    QTest::newRow("master box, three steps") << "box" << int(cmd_id::kMainVolume);
    QTest::newRow("master slider, held") << "slider" << int(cmd_id::kMainVolume);
    QTest::newRow("master mute") << "mute" << int(cmd_id::kMainVolume);
    QTest::newRow("main source") << "main" << int(cmd_id::kSource);
    QTest::newRow("mix source") << "mix" << int(cmd_id::kSource);
    QTest::newRow("reverse gear") << "carback" << int(cmd_id::kSystem1);
    QTest::newRow("voice enhance") << "voice" << int(cmd_id::kSystem1);
}

// Each gesture meets a refused command and must leave exactly one message box. The library, the
// widgets and AppData must all keep the values set beforehand.
void MainWindowStateTest::refusedWritesShowTheLibrary()
{
    QFETCH(QString, control);
    QFETCH(int, command);
    openWindow(true);
    auto* box = child<QDoubleSpinBox>("totalVolumeDSB");
    auto* slider = child<QSlider>("totalVlumeHSlider");
    auto* mute = child<QPushButton>("totalMuteBtn");
    auto* mainCombo = child<QComboBox>("audioSourceCom");
    auto* mixCombo = child<QComboBox>("matrixSourceCom");
    // Start from values the refused edits would move away from.
    QCOMPARE(xdsp_dev_sys_set_main_volume(-12.3f, 0), XDSP_OK);
    QCOMPARE(xdsp_dev_sys_set_input_source(1), XDSP_OK);
    QCOMPARE(xdsp_dev_sys_set_mix_source(2), XDSP_OK);
    QCOMPARE(xdsp_carback_set(0, 33), XDSP_OK);
    QCOMPARE(xdsp_voiceEnhance_set(4), XDSP_OK);
    // Refreshes the window as after a link, so the widgets start from -12.3 dB, source 1, mix 2,
    // reverse 33 and voice 4.
    window->sl_xdsp_dev_link_ret(1);
    QVERIFY(proc->wait_idle());
    // The fault is added only after the refresh, so only the gesture's writes are refused. The log
    // is then cleared so the request count covers the gesture alone.
    proc->add_fault(std::uint16_t(command), dsp_sim::Fault::answer(kRefused));
    proc->clear_log();

    mainwindowsim::BoxWatcher boxes;
    if (control == "box") {
        // Three steps make three edits in one gesture, and the test still expects a single
        // message.
        for (int i = 0; i < 3; ++i)
            box->stepBy(1);
    } else if (control == "slider") {
        // Five values, -120, -115, -110, -105 and -100 tenths (-12.0 to -10.0 dB), as if the
        // slider were held and dragged.
        for (int v = -120; v <= -100; v += 5)
            slider->setValue(v);
    } else if (control == "mute") {
        mute->click();
    } else if (control == "main") {
        mainCombo->setCurrentText(AppData::sourceName(4));
    } else if (control == "mix") {
        mixCombo->setCurrentText(AppData::sourceName(5));
    } else if (control == "carback") {
        optionSubmenu(0)->actions().at(4)->trigger();
    } else if (control == "voice") {
        optionSubmenu(1)->actions().at(9)->trigger();
    }
    QTRY_VERIFY(requestCount(quint16(command)) >= 1);  // the volume goes through the worker
    QTRY_COMPARE(boxes.texts.size(), 1);
    // The box count has already reached one; the pause lets a late second box show up before the
    // list is compared.
    QTest::qWait(50);  // no second box follows
    QCOMPARE(boxes.texts, QStringList{failuretexts::deviceErrorText(XDSP_ERR_NOT_ALLOWED)});

    float gain = 0.0f;
    int muted = -1;
    QCOMPARE(xdsp_dev_sys_get_main_volume(&gain, &muted), XDSP_OK);
    QCOMPARE(gain, -12.3f);
    QCOMPARE(box->value(), -12.3);
    // The slider counts in tenths of a dB, so the -12.3 dB held by the library shows as -123.
    QCOMPARE(slider->value(), -123);
    QCOMPARE(mute->isChecked(), muted != 0);
    int source = -1;
    int mix = -1;
    xdsp_dev_sys_get_input_source(&source);
    xdsp_dev_sys_get_mix_source(&mix);
    QCOMPARE(source, 1);
    QCOMPARE(mix, 2);
    QCOMPARE(mainCombo->currentText(), AppData::sourceName(1));
    QCOMPARE(mixCombo->currentText(), AppData::sourceName(2));
    QCOMPARE(AppData::audioSource.load(), 1);
    QCOMPARE(AppData::matrixSource.load(), 2);
    // The reverse volume set above was 33, which carbackEntry maps to entry 2. The voice menu's
    // tick at index 4 matches the value 4 set above.
    QCOMPARE(checkedIndex(optionSubmenu(0)), carbackEntry(33));
    QCOMPARE(checkedIndex(optionSubmenu(1)), 4);
}

// --- Menu ticks ----------------------------------------------------------------

void MainWindowStateTest::menuTicksFollowTheLibrary_data()
{
    QTest::addColumn<int>("menu");       // 0 reverse gear, 1 voice enhance
    QTest::addColumn<int>("ticked");     // entry the user ticks first
    QTest::addColumn<int>("value");      // then the library holds this
    QTest::addColumn<int>("expected");   // entry ticked after the refresh, -1 none
    // Reverse rows go through carbackEntry: 33 gives 2, while 40 and 100 are not in its table and
    // give entry 0. Voice rows tick the entry whose index equals the value (7 and 10); 11 and 200
    // leave no entry ticked.
    QTest::newRow("reverse 1/3") << 0 << 4 << 33 << 2;
    QTest::newRow("reverse 40 ticks mute") << 0 << 4 << 40 << 0;
    QTest::newRow("reverse 100 ticks mute") << 0 << 2 << 100 << 0;
    QTest::newRow("voice 7") << 1 << 3 << 7 << 7;
    QTest::newRow("voice 10") << 1 << 3 << 10 << 10;
    QTest::newRow("voice 11 ticks none") << 1 << 3 << 11 << -1;
    QTest::newRow("voice 200 ticks none") << 1 << 10 << 200 << -1;
}

void MainWindowStateTest::menuTicksFollowTheLibrary()
{
    QFETCH(int, menu);
    QFETCH(int, ticked);
    QFETCH(int, value);
    QFETCH(int, expected);
    openWindow(true);
    QMenu* sub = optionSubmenu(menu);
    // Triggering an entry moves the tick at once, before its write has gone out.
    sub->actions().at(ticked)->trigger();
    QCOMPARE(checkedIndex(sub), ticked);
    mainwindowsim::waitForWrites(window);  // the entry's write goes out through the queue
    // The value is written straight through the library, behind the window's back, and the refresh
    // below has to bring the menu in line with it.
    QCOMPARE(menu == 0 ? xdsp_carback_set(0, value) : xdsp_voiceEnhance_set(value), XDSP_OK);
    window->sl_xdsp_dev_link_ret(1);
    QCOMPARE(checkedIndex(sub), expected);

    // Choosing the ticked entry again keeps it ticked.
    if (expected >= 0) {
        sub->actions().at(expected)->trigger();
        QCOMPARE(checkedIndex(sub), expected);
    }
}

// --- Mix source -------------------------------------------------------------------

void MainWindowStateTest::unlinkedSourceLists()
{
    // Unlinked, the main list offers codes 1 to 7 and 10 in that order.
    openWindow(false);
    auto* mainCombo = child<QComboBox>("audioSourceCom");
    QStringList expected;
    for (int code : {1, 2, 3, 4, 5, 6, 7, 10})
        expected << AppData::sourceName(code);
    QStringList offered;
    for (int i = 0; i < mainCombo->count(); ++i)
        offered << mainCombo->itemText(i);
    QCOMPARE(offered, expected);

    // With main source 1 the mix list leaves out code 1 and starts with 0. The choice reaches
    // AppData::audioSource even without a link.
    mainCombo->setCurrentText(AppData::sourceName(1));
    auto* mixCombo = child<QComboBox>("matrixSourceCom");
    QStringList mixExpected;
    for (int code : {0, 2, 3, 4, 5, 6, 7, 10})
        mixExpected << AppData::sourceName(code);
    QStringList mixOffered;
    for (int i = 0; i < mixCombo->count(); ++i)
        mixOffered << mixCombo->itemText(i);
    QCOMPARE(mixOffered, mixExpected);
    QCOMPARE(AppData::audioSource.load(), 1);
}

void MainWindowStateTest::mixSourceFollowsTheMainSource_data()
{
    // KRVA524: main 1 allows mix 0, 2..7, 10; main 3 allows 0..2, 4..7, 10;
    // main 4 allows 0..3.
    QTest::addColumn<int>("fromMain");
    QTest::addColumn<int>("fromMix");
    QTest::addColumn<int>("toMain");
    QTest::addColumn<int>("mix");          // mix source afterwards
    QTest::addColumn<int>("mixWrites");    // mix-source writes after the main one
    // The allowed lists in the comment above decide each row. Mix 2 stays with main 3. Mix 5 is
    // not allowed with main 4, so it falls to 0 and costs one more source write. The row named
    // same list keeps mix 3 when main goes from 4 to 5.
    QTest::newRow("mix still allowed") << 1 << 2 << 3 << 2 << 0;
    QTest::newRow("mix not allowed falls to OFF") << 1 << 5 << 4 << 0 << 1;
    QTest::newRow("same list, mix kept") << 4 << 3 << 5 << 3 << 0;
}

void MainWindowStateTest::mixSourceFollowsTheMainSource()
{
    QFETCH(int, fromMain);
    QFETCH(int, fromMix);
    QFETCH(int, toMain);
    QFETCH(int, mix);
    QFETCH(int, mixWrites);
    openWindow(true);
    auto* mainCombo = child<QComboBox>("audioSourceCom");
    auto* mixCombo = child<QComboBox>("matrixSourceCom");
    mainCombo->setCurrentText(AppData::sourceName(fromMain));
    mixCombo->setCurrentText(AppData::sourceName(fromMix));
    QCOMPARE(AppData::matrixSource.load(), fromMix);
    mainwindowsim::waitForWrites(window);
    QVERIFY(proc->wait_idle());
    proc->clear_log();

    mainCombo->setCurrentText(AppData::sourceName(toMain));
    mainwindowsim::waitForWrites(window);
    QVERIFY(proc->wait_idle());
    // The main source's own write plus any mix write that the change forces.
    QCOMPARE(requestCount(cmd_id::kSource), 1 + mixWrites);

    int held = -1;
    xdsp_dev_sys_get_mix_source(&held);
    QCOMPARE(held, mix);
    QCOMPARE(AppData::matrixSource.load(), mix);
    QCOMPARE(mixCombo->currentText(), AppData::sourceName(mix));
    // The processor's own record of the mix source must agree too, not only the library and the
    // combo.
    QCOMPARE(int(proc->state().source[dsp_sim::source_rec::kMix]), mix);
}

// A report that the main source is now 4 clears the mix combo, because mix 5 is not allowed with
// main 4. AppData keeps 5, and no source write goes out: a report only updates the view.
void MainWindowStateTest::mixSourceNotOfferedAfterAReport()
{
    openWindow(true);
    auto* mixCombo = child<QComboBox>("matrixSourceCom");
    child<QComboBox>("audioSourceCom")->setCurrentText(AppData::sourceName(1));
    mixCombo->setCurrentText(AppData::sourceName(5));
    mainwindowsim::waitForWrites(window);
    // The processor moves to main source 4, which does not allow mix 5.
    QCOMPARE(xdsp_dev_sys_set_input_source(4), XDSP_OK);
    QVERIFY(proc->wait_idle());
    proc->clear_log();

    // Emitted as the processor's report would be; the window reads the library in answer, and the
    // QTRY waits for that.
    emit window->si_sourceReport();
    QTRY_COMPARE(AppData::audioSource.load(), 4);
    QCOMPARE(child<QComboBox>("audioSourceCom")->currentText(), AppData::sourceName(4));
    QCOMPARE(mixCombo->currentIndex(), -1);
    QCOMPARE(AppData::matrixSource.load(), 5);
    QVERIFY(proc->wait_idle());
    QCOMPARE(requestCount(cmd_id::kSource), 0);
}

void MainWindowStateTest::refusedMixChoiceWithAnUnofferedSource()
{
    // The external Bluetooth source is marked "not detected"; the processor's
    // mix source 9 is not allowed with main source 1, so no entry is current.
    openWindow(true, [](dsp_sim::State& st) {
        // source_list is indexed by code minus one, so this marks source 7.
        st.source_list[7 - 1] = 2;
        st.source[dsp_sim::source_rec::kCurrent] = 1;
        st.source[dsp_sim::source_rec::kMix] = 9;
    });
    auto* mixCombo = child<QComboBox>("matrixSourceCom");
    QCOMPARE(mixCombo->currentIndex(), -1);
    QVERIFY(mixCombo->findText(AppData::sourceName(7)) >= 0);

    mainwindowsim::BoxWatcher boxes;
    mixCombo->setCurrentText(AppData::sourceName(7));
    // Picking the source marked not detected shows only this message. The combo goes back to no
    // entry, the library keeps mix 9, and nothing is written.
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("未检测到外置蓝牙")});
    QCOMPARE(mixCombo->currentIndex(), -1);
    int mix = -1;
    xdsp_dev_sys_get_mix_source(&mix);
    QCOMPARE(mix, 9);
    QVERIFY(proc->wait_idle());
    QCOMPARE(requestCount(cmd_id::kSource), 0);
}

// --- Sliders ----------------------------------------------------------------------

void MainWindowStateTest::slidersRoundTheLibrarysGain_data()
{
    // The processor holds gains in tenths of a dB above -60; the library's
    // float of many of them lies just below the tenth (-25.6 as -25.5999...).
    QTest::addColumn<int>("tenths");
    // Rows cover negative, zero and positive gains and the ends -60 and 6 dB.
    QTest::newRow("-25.6") << -256;
    QTest::newRow("-12.3") << -123;
    QTest::newRow("-0.1") << -1;
    QTest::newRow("0") << 0;
    QTest::newRow("2.3") << 23;
    QTest::newRow("5.7") << 57;
    QTest::newRow("6") << 60;
    QTest::newRow("-60") << -600;
}

void MainWindowStateTest::slidersRoundTheLibrarysGain()
{
    QFETCH(int, tenths);
    // The processor's encoding: 600 plus the tenths, stored low byte first. For example, -256
    // gives 344 = 0x158, stored as bytes 0x58 and 0x01.
    const auto wire = [](int t) { return std::uint16_t(600 + t); };
    // Outputs go up to 0 dB only: the first output holds the negative gain.
    openWindow(true, [&](dsp_sim::State& st) {
        st.master[dsp_sim::master_rec::kGain] = std::uint8_t(wire(tenths) & 0xFF);
        st.master[dsp_sim::master_rec::kGain + 1] = std::uint8_t(wire(tenths) >> 8);
        // The output's gain is the negative of the row's magnitude: a row of 57 stores wire(-57) =
        // 543.
        const std::uint16_t out = wire(-std::abs(tenths));
        st.outputs[0].channel[dsp_sim::channel_rec::kGain] = std::uint8_t(out & 0xFF);
        st.outputs[0].channel[dsp_sim::channel_rec::kGain + 1] = std::uint8_t(out >> 8);
    });
    // A plain int cast of -255.99... tenths would give -255, so an exact -256 shows the window
    // rounds the library's float.
    QCOMPARE(child<QSlider>("totalVlumeHSlider")->value(), tenths);
    QCOMPARE(child<QSlider>("channelVolumeHSlider")->value(), -std::abs(tenths));
    // QCOMPARE on doubles is fuzzy, so the box only has to be close to tenths / 10.
    QCOMPARE(child<QDoubleSpinBox>("totalVolumeDSB")->value(), tenths / 10.0);

    // A report of the same value and the master box give the same step.
    emit window->si_mainvolReport();
    QTRY_COMPARE(child<QSlider>("totalVlumeHSlider")->value(), tenths);
    auto* box = child<QDoubleSpinBox>("totalVolumeDSB");
    // The box is first moved to a different value, -1.0 when the row is 0 and 0.0 otherwise, so
    // the next setValue is a real change that reaches the slider.
    box->setValue(tenths == 0 ? -1.0 : 0.0);
    box->setValue(tenths / 10.0);
    QCOMPARE(child<QSlider>("totalVlumeHSlider")->value(), tenths);
}

// --- Mixer ----------------------------------------------------------------------

void MainWindowStateTest::mixerKeepsItsSource()
{
    // The mixer is opened for main source 1, and the main source then changes under it. An edit in
    // its cell must still land on source 1, and source 2's values, read first as a baseline, must
    // stay untouched.
    openWindow(true);
    child<QComboBox>("audioSourceCom")->setCurrentText(AppData::sourceName(1));
    mainwindowsim::waitForWrites(window);
    child<QPushButton>("matrixBtn")->click();
    MatrixSettingDlg* mixer = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MatrixSettingDlg*>(w))
            mixer = m;
    QVERIFY(mixer);
    MatrixChildCtrlWidget* cell = mixer->cell(0, 1);
    QVERIFY(cell);
    int enable2 = -1;
    int level2 = -1;
    QCOMPARE(xdsp_get_matrix(2, 0, 1, &enable2, &level2), XDSP_OK);

    // The processor reports a change to source 2 while the mixer is open.
    QCOMPARE(xdsp_dev_sys_set_input_source(2), XDSP_OK);
    emit window->si_sourceReport();
    QTRY_COMPARE(AppData::audioSource.load(), 2);

    // The new level is chosen to differ from source 2's level, so the checks below can tell the
    // two sources apart.
    const int level = level2 == 37 ? 38 : 37;
    cell->findChild<QSpinBox*>(QStringLiteral("spinBox"))->setValue(level);
    mainwindowsim::waitForWrites(window);
    int enable = -1;
    int held = -1;
    QCOMPARE(xdsp_get_matrix(1, 0, 1, &enable, &held), XDSP_OK);
    QCOMPARE(held, level);
    QCOMPARE(enable, 1);
    int after2 = -1;
    int afterEnable2 = -1;
    QCOMPARE(xdsp_get_matrix(2, 0, 1, &afterEnable2, &after2), XDSP_OK);
    QCOMPARE(after2, level2);
    QCOMPARE(afterEnable2, enable2);

    // Turning it off and on again reads the same source back.
    QPushButton* onOff = cell->findChild<QPushButton*>(QStringLiteral("pushButton"));
    // Two clicks turn the cell off and on again; the spin box must show the level held for the
    // mixer's own source.
    onOff->click();
    onOff->click();
    QCOMPARE(cell->findChild<QSpinBox*>(QStringLiteral("spinBox"))->value(), level);
}

// --- Lock overlay -------------------------------------------------------------------

void MainWindowStateTest::lockOverlayFollowsTheWindow()
{
    // The overlay must cover the window below its top 64 pixels through every resize, move,
    // maximise and restore, and must stay hidden once the lock is lifted.
    openWindow(true);
    QCOMPARE(xdsp_encryption_set("abc123", 1), XDSP_OK);
    window->sl_xdsp_dev_link_ret(1);
    JMScreenDlg* overlay = window->lockOverlayWidget();
    QVERIFY(overlay && overlay->isVisible());
    auto placedOver = [&] {
        return overlay->geometry() == QRect(window->pos() + QPoint(0, 64),
                                            QSize(window->width(), window->height() - 64));
    };
    QVERIFY(placedOver());

    window->resize(window->width() + 40, window->height() + 30);
    QTRY_VERIFY(placedOver());
    window->move(window->pos() + QPoint(17, 9));
    QTRY_VERIFY(placedOver());
    // The maximise is done through maxBtn, the program's own button, so the overlay is checked
    // after both the program's maximise and its restore.
    child<QPushButton>("maxBtn")->click();
    QTRY_VERIFY(window->isMaximized());
    QTRY_VERIFY(placedOver());
    child<QPushButton>("maxBtn")->click();
    QTRY_VERIFY(!window->isMaximized());
    QTRY_VERIFY(placedOver());

    // Once unlocked the overlay stays hidden whatever the window does.
    QCOMPARE(xdsp_encryption_set("abc123", 0), XDSP_OK);
    window->sl_xdsp_dev_link_ret(1);
    QVERIFY(!overlay->isVisible());
    window->resize(window->width() - 40, window->height() - 30);
    QVERIFY(!overlay->isVisible());
}

// --- Shutdown ---------------------------------------------------------------------

// Maximised by the program, restored by the window manager (its menu): the
// window gets its normal minimum and size back; maximised by the window
// manager, it gets the maximised layout.
void MainWindowStateTest::layoutFollowsTheWindowManager()
{
    // The spacer named widget is 115 pixels wide only in the normal layout, which lets the test
    // tell which layout is applied.
    openWindow(true);
    const QSize normalMinimum = window->minimumSize();
    const QSize normalSize = window->size();
    auto* spacer = child<QWidget>("widget");
    QCOMPARE(spacer->width(), 115);

    child<QPushButton>("maxBtn")->click();
    QTRY_VERIFY(window->isMaximized());
    // The offscreen screen is narrower than a laptop's: the layout of a
    // 1366 pixel screen holds the window wider than its normal minimum.
    window->applyMaximizedLayout(1366);
    QVERIFY2(window->minimumWidth() > normalMinimum.width(), qPrintable(QString::number(window->minimumWidth())));

    // Setting the state through the window handle stands in for the window manager, bypassing
    // maxBtn.
    window->windowHandle()->setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(!window->isMaximized());
    QTRY_COMPARE(window->minimumSize(), normalMinimum);
    QTRY_COMPARE(window->size(), normalSize);
    QCOMPARE(spacer->width(), 115);

    window->windowHandle()->setWindowState(Qt::WindowMaximized);
    QTRY_VERIFY(window->isMaximized());
    QTRY_VERIFY(spacer->width() != 115);
    window->windowHandle()->setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(!window->isMaximized());
    QTRY_COMPARE(spacer->width(), 115);
    QTRY_COMPARE(window->size(), normalSize);

    // The maximised layout can land before the state does (on X11 the
    // window grown to the maximised minimum is resized as a normal window):
    // that size is not the one a restore comes back to.
    window->applyMaximizedLayout(1366);
    QVERIFY(window->width() > normalSize.width());
    window->windowHandle()->setWindowState(Qt::WindowMaximized);
    QTRY_VERIFY(window->isMaximized());
    window->windowHandle()->setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(!window->isMaximized());
    QTRY_COMPARE(window->minimumSize(), normalMinimum);
    QTRY_COMPARE(window->size(), normalSize);
}

// Covers both ways of ending: closed and then deleted, or deleted while still shown.
void MainWindowStateTest::focusedQBoxWritesNothingOnShutdown_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("closed, then deleted") << true;
    QTest::newRow("deleted while shown") << false;
}

// The Q box is given focus and has text typed into it that has not been committed. Neither close
// nor delete may turn that text into a write: the library's value must stay, and no band request
// may reach the processor.
void MainWindowStateTest::focusedQBoxWritesNothingOnShutdown()
{
    QFETCH(bool, closeFirst);
    openWindow(true);
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 0, 1, XDSP_BQF_PEAK, 1000.0f, 1.0f, 3.0f), XDSP_OK);
    window->showChannel(0);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto* editor = child<EqCtrlWidget>("eqWidget1");
    QVERIFY(editor);
    auto* q = editor->findChild<QDoubleSpinBox*>(QStringLiteral("qDoublespin"));
    q->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(q->hasFocus());
    auto* qText = q->findChild<QLineEdit*>();
    QVERIFY(qText);
    // Only the line edit's text changes here, so the value typed is still pending when the window
    // goes.
    qText->setText(QStringLiteral("4.0"));
    QVERIFY(proc->wait_idle());
    proc->clear_log();

    float before = 0.0f;
    int e = 0, t = 0;
    float f = 0.0f, g = 0.0f;
    // before is read from the fourth value of get_bqf, which the test compares again after close.
    QCOMPARE(xdsp_audio_output_eq_get_bqf(0, 0, &e, &t, &f, &before, &g), XDSP_OK);
    if (closeFirst) {
        window->close();
        QVERIFY(!q->hasFocus());
        float after = 0.0f;
        QCOMPARE(xdsp_audio_output_eq_get_bqf(0, 0, &e, &t, &f, &after, &g), XDSP_OK);
        QCOMPARE(after, before);
        // Lets queued events run after close and before the delete, so anything they would write
        // is counted.
        QTest::qWait(50);
    }
    delete window;
    window = nullptr;
    QVERIFY(proc->wait_idle());
    // Counted after wait_idle, so any band write sent during shutdown has reached the log.
    QCOMPARE(requestCount(cmd_id::kBandEq), 0);
}

QTEST_MAIN(MainWindowStateTest)
#include "test_mainwindow_state.moc"
