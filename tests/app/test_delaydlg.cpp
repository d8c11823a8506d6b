// The delay window: steps and their three units, typed values, the send
// throttle, delay groups, keys, and writes the processor refuses.
#include "command_ids.h"
#include "dialog_sim.h"

#include "appdata.h"
#include "failureboxes.h"
#include "failuretexts.h"
#include "widgets/delaychild.h"
#include "widgets/delaydlg.h"

#include "xdsp_product_v2.h"

#include <QtTest>

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {

// Returns the panel's spin box with the given object name ("delay_ms", "delay_cm" or "delay_inch"
// in these tests), or null when the panel has no such child.
QDoubleSpinBox* field(DelayChildWidget* panel, const char* name)
{
    return panel->findChild<QDoubleSpinBox*>(QLatin1String(name));
}

// The panel's step slider; its value is the delay in samples, so at 48 kHz 48 steps are 1 ms and
// the maximum of 960 is 20 ms.
QSlider* slider(DelayChildWidget* panel)
{
    return panel->findChild<QSlider*>(QStringLiteral("horizontalSlider"));
}

// The delay the library holds for an output, in microseconds.
int deviceDelayUs(int output)
{
    // Starts at -1 so that a get that leaves the value untouched reads as -1000000 us instead of a
    // plausible delay.
    float seconds = -1.0f;
    xdsp_audio_output_delay_get(output, &seconds);
    // Rounds to whole microseconds, so 0.002 s becomes 2000 and one sample (1/48000 s) becomes 21.
    return int(std::lround(seconds * 1e6));
}

// Writes behind the window's back, converting milliseconds to the library's seconds; the QCOMPARE
// fails the test if the library returns a nonzero status.
void setDeviceDelayMs(int output, double ms)
{
    QCOMPARE(xdsp_audio_output_delay_set(output, float(ms / 1000.0)), 0);
}

// The 300 ms send timer runs out now.
void expire(DelayChildWidget* panel)
{
    // Stops the timer before firing it so the pending value is sent synchronously and the timer
    // cannot fire a second time later during the test.
    QTimer* timer = panel->findChild<QTimer*>(QStringLiteral("sendTimer"));
    QVERIFY(timer && timer->isActive());
    timer->stop();
    // Emits the timer's timeout signal directly, which runs the panel's send path exactly as if
    // the interval had elapsed.
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
}

// Clicks the panel's "Group<n>" button; the tests use group 0 to leave a group.
void joinGroup(DelayChildWidget* panel, int group)
{
    QPushButton* button = panel->findChild<QPushButton*>(QStringLiteral("Group%1").arg(group));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Moves relative to the panel's current step; QSlider clamps the value to its range, so a move
// below 0 or above the top stops at the limit.
void moveSlider(DelayChildWidget* panel, int steps)
{
    // A programmatic setValue goes through the same valueChanged path as dragging, so it triggers
    // the throttle and group logic.
    slider(panel)->setValue(panel->step() + steps);
}

void wheelUp(QWidget* w)
{
    // Aims the wheel at the widget centre and maps it to global coordinates so the event looks
    // like a real notch over the field.
    const QPointF at(w->rect().center());
    // An angle delta of 120 is one standard wheel notch upward.
    QWheelEvent wheel(at, QPointF(w->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

} // namespace

// Each test gets a freshly opened library and a fresh window, so delays, groups and throttles do
// not leak between tests.
class TestDelayDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void panels();
    void display_data();
    void display();
    void delayLongerThanThePanel();
    void typedValues_data();
    void typedValues();
    void keysAndWheel();
    void throttle();
    void focusOutWritesTheShownValue();
    void groupMovesTogether();
    void groupMemberClampsAtZero();
    void groupWriteIsNotTakenBackByAPendingValue();
    void groupWriteAfterAnotherGroupMoved();
    void closingWritesTheLastValue();
    void groupsOutliveTheWindow();
    void keysOfTheWindow();
    void refusedWriteShowsTheLibrarysDelay_data();
    void refusedWriteShowsTheLibrarysDelay();

private:
    // A QPointer becomes null when the window deletes itself on close, which
    // closingWritesTheLastValue checks and which keeps cleanup from deleting a window twice.
    QPointer<DelayDlg> dlg;
    // Valid only while dlg exists; index i is the output number.
    DelayChildWidget* panel(int i) { return dlg->panels().at(i); }
};

void TestDelayDlg::init()
{
    // The library must be open before the window is built, because the window reads every output's
    // delay when it is constructed.
    QCOMPARE(xdsp_open("KRVA615", 3, nullptr), 0);   // 48 kHz, ten outputs, no link
    // delayGroups is global state that outlives each window; resetting it to ten zeros puts every
    // output outside any group.
    delayGroups = QVector<int>(10, 0);
    dlg = new DelayDlg;
}

void TestDelayDlg::cleanup()
{
    // Deleting a null QPointer is a no-op, so this also works after a test closed the window
    // itself.
    delete dlg;
    xdsp_close();
}

void TestDelayDlg::panels()
{
    QCOMPARE(dlg->windowTitle(), QStringLiteral("延时"));
    QVERIFY(dlg->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(dlg->panels().size(), 10);
    DelayChildWidget* p = panel(7);
    QCOMPARE(p->channel(), 7);
    // The top step is 960 samples, 20 ms at 48 kHz.
    QCOMPARE(p->topStep(), 960);
    QCOMPARE(slider(p)->maximum(), 960);
    QCOMPARE(p->findChild<QLabel*>(QStringLiteral("label_channel"))->text(), QStringLiteral("CH8"));
    int position = 0;
    int band = 0;
    xdsp_audio_output_speaker_get(7, &position, &band);
    QCOMPARE(p->findChild<QLabel*>(QStringLiteral("label_position"))->text(),
             AppData::speakerName(position, band));
    // Five per row.
    QGridLayout* grid = dlg->findChild<QGridLayout*>(QStringLiteral("outSettingLay"));
    QVERIFY(grid);
    // Finds the grid cell of the panel's container, returned as (column, row), so output i should
    // sit at column i % 5, row i / 5.
    auto cellOf = [&](int i) {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(panel(i)->parentWidget()), &row, &column, &rowSpan, &columnSpan);
        return QPoint(column, row);
    };
    QCOMPARE(cellOf(0), QPoint(0, 0));
    QCOMPARE(cellOf(4), QPoint(4, 0));
    QCOMPARE(cellOf(5), QPoint(0, 1));
    QCOMPARE(cellOf(9), QPoint(4, 1));

    // The device delays are read when the window is built and on request.
    setDeviceDelayMs(3, 2.0);
    // Still 0 because the new device value is not seen until the window reads again; 2 ms at 48
    // kHz is 96 samples.
    QCOMPARE(panel(3)->step(), 0);
    dlg->sl_DelayReadData();
    QCOMPARE(panel(3)->step(), 96);
}

void TestDelayDlg::display_data()
{
    QTest::addColumn<double>("deviceMs");
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("ms");
    QTest::addColumn<double>("cm");
    QTest::addColumn<double>("inch");
    // One sample is 1000/48000 = 0.0208 ms, shown as 0.021; the cm column uses 34.6 cm per ms, so
    // 2 ms is 69.20 cm and 27.24 in.
    QTest::newRow("one sample") << 1000.0 / 48000 << 1 << 0.021 << 0.72 << 0.28;
    QTest::newRow("2 ms") << 2.0 << 96 << 2.0 << 69.20 << 27.24;
    QTest::newRow("10 ms") << 10.0 << 480 << 10.0 << 346.0 << 136.22;
    QTest::newRow("top") << 20.0 << 960 << 20.0 << 692.0 << 273.0;
    // 10 us is 0.48 samples and rounds to step 0, while 11 us is 0.528 samples and rounds to step
    // 1.
    QTest::newRow("10 us: nearer step 0") << 0.010 << 0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("11 us: nearer step 1") << 0.011 << 1 << 0.021 << 0.72 << 0.28;
}

void TestDelayDlg::display()
{
    QFETCH(double, deviceMs);
    QFETCH(int, step);
    QFETCH(double, ms);
    QFETCH(double, cm);
    QFETCH(double, inch);
    setDeviceDelayMs(2, deviceMs);
    dlg->sl_DelayReadData();
    DelayChildWidget* p = panel(2);
    QCOMPARE(p->step(), step);
    QCOMPARE(slider(p)->value(), step);
    QCOMPARE(field(p, "delay_ms")->value(), ms);
    QCOMPARE(field(p, "delay_cm")->value(), cm);
    QCOMPARE(field(p, "delay_inch")->value(), inch);
    QCOMPARE(deviceDelayUs(2), int(std::lround(deviceMs * 1000)));   // reading sends nothing
}

void TestDelayDlg::delayLongerThanThePanel()
{
    // The processor can hold up to 65 ms; the panel shows its longest delay
    // instead of whatever it showed before.
    DelayChildWidget* p = panel(1);
    // 0.002 s is 96 steps; 0.030 s exceeds the 20 ms panel range and clamps to step 960.
    p->setDelaySeconds(0.002f);
    QCOMPARE(p->step(), 96);
    p->setDelaySeconds(0.030f);
    QCOMPARE(p->step(), 960);
    QCOMPARE(field(p, "delay_ms")->value(), 20.0);
}

void TestDelayDlg::typedValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("step");
    QTest::newRow("10 ms") << "delay_ms" << 10.0 << 480;
    // 0.030 ms is 1.44 samples and rounds to 1, while 0.032 ms is 1.536 samples and rounds to 2.
    QTest::newRow("0.030 ms rounds down") << "delay_ms" << 0.030 << 1;
    QTest::newRow("0.032 ms rounds up") << "delay_ms" << 0.032 << 2;
    QTest::newRow("20 ms") << "delay_ms" << 20.0 << 960;
    QTest::newRow("69.2 cm") << "delay_cm" << 69.2 << 96;
    QTest::newRow("692 cm") << "delay_cm" << 692.0 << 960;
    // 272.50 in is 692.15 cm, just over 20 ms, so it clamps to 960; 272.00 in is 690.88 cm, 19.97
    // ms, 958.4 samples, so 958.
    QTest::newRow("272.50 in: at or above the top") << "delay_inch" << 272.50 << 960;
    QTest::newRow("272.00 in") << "delay_inch" << 272.00 << 958;
    QTest::newRow("27.24 in") << "delay_inch" << 27.24 << 96;
}

void TestDelayDlg::typedValues()
{
    QFETCH(QString, field);
    QFETCH(double, value);
    QFETCH(int, step);
    DelayChildWidget* p = panel(4);
    QSignalSpy moved(p, &DelayChildWidget::si_StepChange);
    // The global scope operator is needed because the local QString named field hides the helper
    // function.
    QDoubleSpinBox* box = ::field(p, field.toLatin1().constData());
    box->setValue(value);
    // The typed value is taken on releasing Return, and it yields exactly one si_StepChange
    // carrying (output, step).
    QTest::keyRelease(box, Qt::Key_Return);
    QCOMPARE(p->step(), step);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.at(0), QVariantList({4, step}));
    // Written at once, as the shown milliseconds.
    QCOMPARE(deviceDelayUs(4), int(std::lround(p->shownDelayMs() * 1000)));
}

void TestDelayDlg::keysAndWheel()
{
    DelayChildWidget* p = panel(0);
    QDoubleSpinBox* ms = field(p, "delay_ms");
    QSignalSpy moved(p, &DelayChildWidget::si_StepChange);

    // Up and Down step on release; the spin box never steps by itself.
    QTest::keyClick(ms, Qt::Key_Up);
    // The spin box's own stepping is suppressed, so one Up moves exactly one sample and a Down at
    // 0 emits nothing, leaving two signals in total.
    QCOMPARE(p->step(), 1);
    QTest::keyClick(ms, Qt::Key_Down);
    QTest::keyClick(ms, Qt::Key_Down);   // at 0: nothing
    QCOMPARE(p->step(), 0);
    QCOMPARE(moved.size(), 2);

    // On the slider, Right and Up each add one step and Left removes one.
    QTest::keyClick(slider(p), Qt::Key_Right);
    QTest::keyClick(slider(p), Qt::Key_Up);
    QCOMPARE(p->step(), 2);
    QTest::keyClick(slider(p), Qt::Key_Left);
    QCOMPARE(p->step(), 1);

    QWheelEvent up(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    // A wheel notch on the cm field moves one sample like the other inputs, and a notch down on
    // the slider takes it back.
    QCoreApplication::sendEvent(field(p, "delay_cm"), &up);
    QCOMPARE(p->step(), 2);
    QWheelEvent down(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(slider(p), &down);
    QCOMPARE(p->step(), 1);

    // Tab goes round the three fields.
    dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg));
    ms->setFocus();
    QTest::keyClick(ms, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field(p, "delay_cm"));
    QTest::keyClick(field(p, "delay_cm"), Qt::Key_Tab);
    QTest::keyClick(field(p, "delay_inch"), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ms);
}

void TestDelayDlg::throttle()
{
    DelayChildWidget* p = panel(0);
    // The first write after an idle period goes out at once: 48 steps give 1000 us.
    moveSlider(p, 48);                  // sent at once
    QCOMPARE(deviceDelayUs(0), 1000);
    moveSlider(p, 48);                  // waits for the timer
    moveSlider(p, 48);
    // Within the 300 ms interval later moves only replace the pending value, so the device keeps 1
    // ms until the timer fires.
    QCOMPARE(deviceDelayUs(0), 1000);
    QVERIFY(p->hasPending());
    expire(p);                          // the last value goes out
    QCOMPARE(deviceDelayUs(0), 3000);
    QVERIFY(!p->hasPending());
    // Sending a pending value starts another interval, so this move at 4 ms also has to wait.
    moveSlider(p, 48);                  // still cooling: waits
    QCOMPARE(deviceDelayUs(0), 3000);
    expire(p);
    QCOMPARE(deviceDelayUs(0), 4000);
    // A timeout with nothing pending ends the interval, so the next move (4 ms minus 2 ms) is
    // written immediately.
    expire(p);                          // nothing pending: ready again
    moveSlider(p, -96);
    QCOMPARE(deviceDelayUs(0), 2000);

    // Each panel has its own throttle.
    moveSlider(panel(1), 96);
    QCOMPARE(deviceDelayUs(1), 2000);
}

void TestDelayDlg::focusOutWritesTheShownValue()
{
    DelayChildWidget* p = panel(6);
    // The focus-out writes the panel's shown delay, 0, over the 5 ms set in the library.
    setDeviceDelayMs(6, 5.0);   // changed behind the panel's back
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field(p, "delay_inch"), &out);
    QCOMPARE(deviceDelayUs(6), 0);
}

void TestDelayDlg::groupMovesTogether()
{
    setDeviceDelayMs(0, 2.0);
    setDeviceDelayMs(1, 5.0);
    dlg->sl_DelayReadData();
    joinGroup(panel(0), 3);
    joinGroup(panel(1), 3);
    QCOMPARE(delayGroups.at(0), 3);
    QCOMPARE(delayGroups.at(1), 3);
    // The chosen group button gets a red border and every other button the grey one.
    QCOMPARE(panel(0)->findChild<QPushButton*>(QStringLiteral("Group3"))->styleSheet(),
             QStringLiteral("QPushButton{border: 1px solid red;}"));
    QCOMPARE(panel(0)->findChild<QPushButton*>(QStringLiteral("Group0"))->styleSheet(),
             QStringLiteral("QPushButton{border: 1px solid #DCDCDC;}"));
    // Joining does not align the delays.
    QCOMPARE(deviceDelayUs(0), 2000);
    QCOMPARE(deviceDelayUs(1), 5000);

    // Members keep their own spacing: one move of 48 steps adds 1 ms to both, 2 to 3 ms and 5 to 6
    // ms.
    moveSlider(panel(0), 48);
    QCOMPARE(field(panel(0), "delay_ms")->value(), 3.0);
    QCOMPARE(field(panel(1), "delay_ms")->value(), 6.0);
    QCOMPARE(deviceDelayUs(0), 3000);
    QCOMPARE(deviceDelayUs(1), 6000);
    QCOMPARE(deviceDelayUs(2), 0);   // not a member

    // Leaving the group.
    joinGroup(panel(1), 0);
    // The interval started at 743 is still running, so this move waits for the timer and then goes
    // only to output 0.
    moveSlider(panel(0), 48);
    expire(panel(0));
    QCOMPARE(deviceDelayUs(0), 4000);
    QCOMPARE(deviceDelayUs(1), 6000);
}

void TestDelayDlg::groupMemberClampsAtZero()
{
    setDeviceDelayMs(0, 2.0);
    dlg->sl_DelayReadData();
    joinGroup(panel(0), 1);
    joinGroup(panel(1), 1);   // at 0
    // Output 1 is already at 0 and cannot go lower, so the spacing between the two members shrinks
    // from 96 to 48 steps.
    moveSlider(panel(0), -48);
    QCOMPARE(panel(1)->step(), 0);
    // Flushes the pending move so the next one is sent at once.
    expire(panel(0));
    moveSlider(panel(0), 48);
    QCOMPARE(panel(0)->step(), 96);
    QCOMPARE(panel(1)->step(), 48);   // the new spacing
    QCOMPARE(deviceDelayUs(1), 1000);
}

void TestDelayDlg::groupWriteIsNotTakenBackByAPendingValue()
{
    joinGroup(panel(0), 2);
    joinGroup(panel(1), 2);
    // The first move is sent at once for both members, putting output 0 at 1 ms as well.
    moveSlider(panel(1), 48);          // sent: 1 ms (and output 0 to 1 ms)
    moveSlider(panel(1), 48);          // 2 ms waits in panel 1
    QCOMPARE(panel(0)->step(), 96);
    // Panel 0's move adds 1 ms to panel 1's shown 2 ms and writes 3 ms for both members straight
    // away.
    moveSlider(panel(0), 48);          // moves panel 1 to 3 ms, written with the group
    QCOMPARE(deviceDelayUs(1), 3000);
    expire(panel(1));                  // panel 1's waiting value must not undo that
    QCOMPARE(field(panel(1), "delay_ms")->value(), 3.0);
    QCOMPARE(deviceDelayUs(1), 3000);
}

void TestDelayDlg::groupWriteAfterAnotherGroupMoved()
{
    joinGroup(panel(0), 1);
    joinGroup(panel(1), 1);
    joinGroup(panel(2), 2);
    joinGroup(panel(3), 2);
    moveSlider(panel(0), 48);          // sent with its member
    moveSlider(panel(0), 48);          // waits; member 1 shows 2 ms
    // Group 2's move writes outputs 2 and 3 at 1 ms; the later timeout of panel 0 must write only
    // group 1.
    moveSlider(panel(2), 48);          // another group moves in between
    expire(panel(0));
    QCOMPARE(deviceDelayUs(0), 2000);
    QCOMPARE(deviceDelayUs(1), 2000);
    QCOMPARE(deviceDelayUs(3), 1000);
}

void TestDelayDlg::closingWritesTheLastValue()
{
    joinGroup(panel(4), 5);
    joinGroup(panel(5), 5);
    moveSlider(panel(4), 48);
    moveSlider(panel(4), 48);          // waiting when the window closes
    dlg->show();
    // Escape closes the window; because it deletes itself on close, the deferred delete is flushed
    // so the QPointer turns null.
    QTest::keyClick(dlg, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dlg.isNull());
    // The 2 ms still waiting in the throttle is written for both group members when the window
    // closes.
    QCOMPARE(deviceDelayUs(4), 2000);
    QCOMPARE(deviceDelayUs(5), 2000);
}

void TestDelayDlg::groupsOutliveTheWindow()
{
    joinGroup(panel(8), 4);
    delete dlg;
    // The membership survives the window because it lives in delayGroups, and the next window
    // restores the button styles from it.
    QCOMPARE(delayGroups.at(8), 4);
    dlg = new DelayDlg;
    QCOMPARE(panel(8)->findChild<QPushButton*>(QStringLiteral("Group4"))->styleSheet(),
             QStringLiteral("QPushButton{border: 1px solid red;}"));
    QCOMPARE(panel(8)->findChild<QPushButton*>(QStringLiteral("Group0"))->styleSheet(),
             QStringLiteral("QPushButton{border: 1px solid #DCDCDC;}"));

    // A group list shorter than the outputs is read as "no group".
    delayGroups.clear();
    delete dlg;
    dlg = new DelayDlg;
    moveSlider(panel(9), 48);
    QCOMPARE(deviceDelayUs(9), 1000);
}

void TestDelayDlg::keysOfTheWindow()
{
    dlg->show();
    // Return leaves the window open; only Escape closes it.
    QTest::keyClick(dlg, Qt::Key_Return);
    QVERIFY(dlg->isVisible());
    QTest::keyClick(dlg, Qt::Key_Escape);
    QVERIFY(!dlg->isVisible());
}

QTEST_MAIN(TestDelayDlg)
#include "test_delaydlg.moc"

// The processor refuses (status 3) the output's own writes or the group's:
// every panel shows what the library holds afterwards, the window reports
// each refused write, and told by the program's refusal rule one gesture
// (one move, a held slider, a wheel burst) brings one box. After a refusal
// nothing waits for the throttle: the gesture's later values are written
// (and refused) before the box opens, none after it.
void TestDelayDlg::refusedWriteShowsTheLibrarysDelay_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("grouped");
    // Rows name the command the simulator answers with status 3; shown0 and shown1 are the
    // expected milliseconds afterwards.
    QTest::addColumn<int>("refused");   // command the processor refuses
    QTest::addColumn<double>("shown0");
    QTest::addColumn<double>("shown1");
    QTest::addColumn<int>("outputWrites");
    QTest::addColumn<int>("groupWrites");

    QTest::newRow("one output, one move") << "move" << false << int(cmd_id::kChannelRecord) << 2.0 << 5.0 << 1 << 0;
    // After a refusal nothing waits for the throttle, so every value of the gesture is written: 3
    // moves give 3 writes and 5 wheel notches give 5.
    QTest::newRow("one output, held slider") << "held" << false << int(cmd_id::kChannelRecord) << 2.0 << 5.0 << 3 << 0;
    QTest::newRow("one output, wheel burst") << "wheel" << false << int(cmd_id::kChannelRecord) << 2.0 << 5.0 << 5 << 0;
    QTest::newRow("group, the mover refused") << "move" << true << int(cmd_id::kChannelRecord) << 2.0 << 5.0 << 1 << 0;
    QTest::newRow("group, held slider, the mover refused")
        << "held" << true << int(cmd_id::kChannelRecord) << 2.0 << 5.0 << 3 << 0;
    // Only the group command is refused here: the mover's own write is accepted and it shows 3 ms,
    // while the member keeps 5 ms.
    QTest::newRow("group, the members refused") << "move" << true << int(cmd_id::kDelayGroup) << 3.0 << 5.0 << 1 << 1;
}

void TestDelayDlg::refusedWriteShowsTheLibrarysDelay()
{
    QFETCH(QString, gesture);
    QFETCH(bool, grouped);
    QFETCH(int, refused);
    QFETCH(double, shown0);
    QFETCH(double, shown1);
    QFETCH(int, outputWrites);
    QFETCH(int, groupWrites);

    delete dlg;   // this test's library runs on a linked simulated processor
    xdsp_close();
    dialogsim::Device device("KRVA615");
    QCOMPARE(device.linkResult, 0);
    setDeviceDelayMs(0, 2.0);
    setDeviceDelayMs(1, 5.0);
    std::unique_ptr<DelayDlg> window(new DelayDlg);
    // The unique_ptr owns the window, so deleting itself on close is turned off to avoid a second
    // deletion.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    FailureBoxes refusals;
    QSignalSpy reported(window.get(), &DelayDlg::si_delay_refused);
    connect(window.get(), &DelayDlg::si_delay_refused, &refusals, &FailureBoxes::reportRefusal);
    window->show();
    DelayChildWidget* mover = window->panels().at(0);
    DelayChildWidget* member = window->panels().at(1);
    if (grouped) {
        joinGroup(mover, 2);
        joinGroup(member, 2);
    }
    device.sim().add_fault(std::uint16_t(refused), dsp_sim::Fault::answer(3));
    // The log is cleared after the group joins, so the request counts cover only the gesture.
    device.clearLog();

    QStringList boxes;
    // Stands in for the user, recording each box's text and answering it with 0.
    const FailureBoxes::Answerer user([&boxes](const FailureBoxes::Opened& box) {
        boxes << box.text;
        return 0;
    });
    if (gesture == QLatin1String("move")) {
        moveSlider(mover, 48);
    } else if (gesture == QLatin1String("held")) {
        for (int move = 0; move < 3; ++move) moveSlider(mover, 48);
    } else {
        for (int notch = 0; notch < 5; ++notch) wheelUp(field(mover, "delay_ms"));
    }
    QVERIFY(!mover->hasPending());
    // The QTRY macros spin the event loop until the box has opened and been answered.
    QTRY_COMPARE(boxes.size(), 1);
    QTRY_VERIFY(!refusals.refusalPending());
    // Waiting two send intervals shows that no delayed write or extra box follows the first one.
    QTest::qWait(2 * DelayChildWidget::kSendIntervalMs);   // nothing follows the box
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!mover->hasPending());

    QCOMPARE(field(mover, "delay_ms")->value(), shown0);
    QCOMPARE(field(member, "delay_ms")->value(), shown1);
    QCOMPARE(slider(mover)->value(), mover->step());
    QCOMPARE(deviceDelayUs(0), int(shown0 * 1000));
    QCOMPARE(deviceDelayUs(1), int(shown1 * 1000));
    QCOMPARE(int(device.requests(cmd_id::kChannelRecord).size()), outputWrites);
    QCOMPARE(int(device.requests(cmd_id::kDelayGroup).size()), groupWrites);
    // Every refused write is reported through si_delay_refused, even though only one box opens.
    QCOMPARE(reported.count(), refused == cmd_id::kChannelRecord ? outputWrites : groupWrites);

    // A fresh write on output 9 is refused in the same way when kChannelRecord is faulted, and its
    // status gives the text the box is expected to show.
    const int status = xdsp_audio_output_delay_set(9, 0.001f);
    if (refused == cmd_id::kChannelRecord) {
        QVERIFY(status != 0);
        QCOMPARE(boxes.front(), failuretexts::operationErrorText(status));
    } else {
        QVERIFY(!boxes.front().isEmpty());
    }
    // Destroys the window while the simulated device still exists.
    window.reset();
}
