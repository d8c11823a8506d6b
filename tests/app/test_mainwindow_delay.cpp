// The delay window opened from the main window, against the simulated
// processor (fake hidapi): a refused delay write is told in the main window's
// refusal box, once for a held slider, and the panel shows the library's
// delay again.
#include "appdata.h"
#include "appresources.h"
#include "quelmoaudio.h"
#include "dialogs/deviceerrorbox.h"
#include "dialogs/nodevinfodlg.h"
#include "widgets/delaychild.h"
#include "widgets/delaydlg.h"

#include "fakehid.h"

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

namespace {

constexpr std::uint16_t kOutputWrite = 0x0201;

// Answers every error box, recording its text.
class BoxWatcher : public QObject
{
public:
    QStringList texts;

    BoxWatcher()
    {
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<NoDevInfoDlg*>(w);
                if (!box || !box->isVisible() || box->property("answered").toBool())
                    continue;
                box->setProperty("answered", true);
                const QLabel* label = box->findChild<QLabel*>(QStringLiteral("label"));
                texts << (label ? label->text() : QString());
                box->reject();
            }
        });
        timer.start();
    }

private:
    QTimer timer;
};

} // namespace

class MainWindowDelayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void refusedDelayUsesTheWindowsBox();

private:
    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QuelmoAudio* window = nullptr;
};

void MainWindowDelayTest::initTestCase()
{
    QVERIFY(workDir.isValid());
    QVERIFY(QDir::setCurrent(workDir.path()));
    AppResources::init();
    QuelmoAudio::Timings t;
    t.retryMs = 60;
    t.closeMs = 20;
    t.pollMs = 200;
    QuelmoAudio::setTimings(t);
    QuelmoAudio::setNotifierFactory([](QObject*) { return nullptr; });
}

void MainWindowDelayTest::cleanup()
{
    delete window;
    window = nullptr;
    fakehid::unplug();
    if (proc)
        proc->stop();
    proc.reset();
}

void MainWindowDelayTest::refusedDelayUsesTheWindowsBox()
{
    AppData::setModelType(0);
    AppData::setCurrentChannel(0);
    dsp_sim::Options options;
    options.model = "KRVA524";
    proc = fakehid::plug_in(options);
    window = QuelmoAudio::getInstance();
    window->initialRefresh();
    window->show();
    window->sl_open_hid();
    QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 2, 10000);
    QCOMPARE(xdsp_audio_output_delay_set(0, 0.002f), XDSP_OK);

    window->findChild<QPushButton*>(QStringLiteral("DelayBtn"))->click();
    DelayDlg* delays = window->findChild<DelayDlg*>();
    QVERIFY(delays && delays->isVisible());
    DelayChildWidget* panel = delays->panels().at(0);
    QCOMPARE(panel->step(), 96);   // 2 ms at 48 kHz

    proc->add_fault(kOutputWrite, dsp_sim::Fault::answer(3));
    proc->clear_log();
    BoxWatcher boxes;
    QSlider* slider = panel->findChild<QSlider*>(QStringLiteral("horizontalSlider"));
    slider->setValue(144);   // sent at once, refused
    QVERIFY(window->refusalBoxPending());
    QCOMPARE(panel->step(), 96);
    slider->setValue(192);   // the same gesture: refused again, no second box
    QVERIFY(!panel->hasPending());
    QTRY_COMPARE(boxes.texts.size(), 1);
    QTRY_VERIFY(!window->refusalBoxPending());
    QTest::qWait(2 * DelayChildWidget::kSendIntervalMs);
    const int status = xdsp_audio_output_delay_set(1, 0.001f);
    QVERIFY(status != XDSP_OK);
    QCOMPARE(boxes.texts, QStringList{deviceErrorText(status)});
    int writes = 0;
    for (const dsp_sim::LogEntry& e : proc->log())
        writes += e.dir == dsp_sim::LogEntry::Dir::Request && e.command == kOutputWrite;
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

QTEST_MAIN(MainWindowDelayTest)
#include "test_mainwindow_delay.moc"
