// The delay window opened from the main window, against the simulated
// processor (fake hidapi): a refused delay write is told in the main window's
// refusal box, once for a held slider, and the panel shows the library's
// delay again.
#include "appdata.h"
#include "appresources.h"
#include "command_ids.h"
#include "quelmoaudio.h"
#include "failuretexts.h"
#include "dialogs/nodevinfodlg.h"
#include "widgets/delaychild.h"
#include "widgets/delaydlg.h"

#include "fakehid.h"
#include "mainwindow_sim.h"

#include <QtTest>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <memory>

class MainWindowDelayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void refusedDelayUsesTheWindowsBox();
    void refusalEndsTheHeldSlider();

private:
    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QuelmoAudio* window = nullptr;
};

void MainWindowDelayTest::initTestCase()
{
    mainwindowsim::initSuite(workDir, 60, 200);
}

void MainWindowDelayTest::cleanup()
{
    mainwindowsim::closeWindow(window, proc);
}

void MainWindowDelayTest::refusedDelayUsesTheWindowsBox()
{
    proc = mainwindowsim::plugIn("KRVA524", 0);
    window = mainwindowsim::showWindow();
    mainwindowsim::linkWindow(window);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(xdsp_audio_output_delay_set(0, 0.002f), XDSP_OK);

    window->findChild<QPushButton*>(QStringLiteral("DelayBtn"))->click();
    DelayDlg* delays = window->findChild<DelayDlg*>();
    QVERIFY(delays && delays->isVisible());
    DelayChildWidget* panel = delays->panels().at(0);
    QCOMPARE(panel->step(), 96);   // 2 ms at 48 kHz

    proc->add_fault(cmd_id::kChannelRecord, dsp_sim::Fault::answer(3));
    proc->clear_log();
    // The user reads the box a while: the refusal of the gesture's next move
    // (sent by the worker once the first one is back) meets it still open.
    mainwindowsim::BoxWatcher boxes(3000);
    QSlider* slider = panel->findChild<QSlider*>(QStringLiteral("horizontalSlider"));
    // The gesture goes on while the box is open (in the box's own loop):
    // refused again, no second box.
    bool secondMove = false;
    QTimer mover;
    connect(&mover, &QTimer::timeout, [&] {
        if (!secondMove && boxes.texts.size() == 1) {
            secondMove = true;
            QCOMPARE(panel->step(), 96);
            slider->setValue(192);
        }
    });
    mover.start(5);
    slider->setValue(144);   // sent at once, refused
    QTRY_VERIFY_WITH_TIMEOUT(secondMove, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!window->refusalBoxPending(), 10000);
    mover.stop();
    QTRY_VERIFY(!panel->hasPending());
    mainwindowsim::waitForWrites(window);
    QTRY_COMPARE(panel->step(), 96);
    QCOMPARE(boxes.texts.size(), 1);
    QTest::qWait(2 * DelayChildWidget::kSendIntervalMs);
    const int status = xdsp_audio_output_delay_set(1, 0.001f);
    QVERIFY(status != XDSP_OK);
    QCOMPARE(boxes.texts, QStringList{failuretexts::deviceErrorText(status)});
    int writes = 0;
    for (const dsp_sim::LogEntry& e : proc->log())
        writes += e.dir == dsp_sim::LogEntry::Dir::Request && e.command == cmd_id::kChannelRecord;
    QCOMPARE(writes, 3);   // both moves, and the probe just now

    QCOMPARE(panel->step(), 96);
    QCOMPARE(panel->findChild<QDoubleSpinBox*>(QStringLiteral("delay_ms"))->value(), 2.0);
    QCOMPARE(slider->value(), 96);
    float seconds = 0.0f;
    QCOMPARE(xdsp_audio_output_delay_get(0, &seconds), XDSP_OK);
    QCOMPARE(int(std::lround(seconds * 1e6)), 2000);
    proc->clear_faults();
    delays->close();
}

// A press held on a delay slider's groove steps until the release; the
// refusal of its first step ends it: one write, one box, and nothing moves
// once the processor accepts again.
void MainWindowDelayTest::refusalEndsTheHeldSlider()
{
    proc = mainwindowsim::plugIn("KRVA524", 0);
    window = mainwindowsim::showWindow();
    mainwindowsim::linkWindow(window);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(xdsp_audio_output_delay_set(0, 0.001f), XDSP_OK);
    window->findChild<QPushButton*>(QStringLiteral("DelayBtn"))->click();
    DelayDlg* delays = window->findChild<DelayDlg*>();
    QVERIFY(delays && delays->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(delays));
    DelayChildWidget* panel = delays->panels().at(0);
    QCOMPARE(panel->step(), 48);
    QSlider* slider = panel->findChild<QSlider*>(QStringLiteral("horizontalSlider"));

    proc->add_fault(cmd_id::kChannelRecord, dsp_sim::Fault::answer(3));
    proc->clear_log();
    mainwindowsim::BoxWatcher boxes(200);
    const QPoint groove(slider->width() - 3, slider->height() / 2);  // right of the handle
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, groove);
    QTest::qWait(900);   // longer than the slider's wait before it repeats
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, groove);
    proc->clear_faults();
    QTRY_VERIFY_WITH_TIMEOUT(!window->refusalBoxPending(), 10000);
    QTest::qWait(2 * DelayChildWidget::kSendIntervalMs);
    mainwindowsim::waitForWrites(window);
    int writes = 0;
    for (const dsp_sim::LogEntry& e : proc->log())
        writes += e.dir == dsp_sim::LogEntry::Dir::Request && e.command == cmd_id::kChannelRecord;
    QCOMPARE(writes, 1);
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(panel->step(), 48);
    QCOMPARE(slider->value(), 48);
    QVERIFY(!slider->isSliderDown());
    float seconds = 0.0f;
    QCOMPARE(xdsp_audio_output_delay_get(0, &seconds), XDSP_OK);
    QCOMPARE(int(std::lround(seconds * 1e6)), 1000);
    delays->close();
}

QTEST_MAIN(MainWindowDelayTest)
#include "test_mainwindow_delay.moc"
