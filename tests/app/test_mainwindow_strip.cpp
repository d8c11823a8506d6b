// The main window's output strip against the simulated processor (fake
// hidapi): the frames laid out per model, choosing the current output, gain
// edits, the phase angle steps and the joint refusal.
#include "appdata.h"
#include "quelmoaudio.h"
#include "writequeue.h"
#include "widgets/channelframe.h"

#include "fakehid.h"
#include "mainwindow_sim.h"

#include <QtTest>

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include <memory>

class MainWindowStripTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void framesPerModel_data();
    void framesPerModel();
    void selectingAnOutputShowsItsValues();
    void gainEditsReachTheProcessor();
    void negativeZeroGainIsZero();
    void phaseSnapsToProcessorSteps_data();
    void phaseSnapsToProcessorSteps();
    void jointWithoutPairIsRefused();

private:
    void openWindow(const char* model, int modelIndex, bool linked);
    template <class T> T* child(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }

    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QuelmoAudio* window = nullptr;
};

void MainWindowStripTest::initTestCase()
{
    // Runs once before all cases; workDir is a member, so it lives as long as the test object.
    mainwindowsim::initSuite(workDir, 60, 200);
}

void MainWindowStripTest::openWindow(const char* model, int modelIndex, bool linked)
{
    // Only selected cases pass linked; framesPerModel stays unlinked because it checks only the
    // layout that the model gives.
    proc = mainwindowsim::plugIn(model, modelIndex);
    window = mainwindowsim::showWindow();
    if (linked)
        mainwindowsim::linkWindow(window);
}

void MainWindowStripTest::cleanup()
{
    // Runs after every case, a failed one too, so each case opens its own window on its own
    // processor.
    mainwindowsim::closeWindow(window, proc);
}

void MainWindowStripTest::framesPerModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("outputs");
    // The expected output count is given per model: KRVA524 has 8 frames and KRVA615 has 10.
    QTest::newRow("KRVA524") << "KRVA524" << 0 << 8;
    QTest::newRow("KRVA615") << "KRVA615" << 1 << 10;
}

void MainWindowStripTest::framesPerModel()
{
    QFETCH(QString, model);
    QFETCH(int, index);
    QFETCH(int, outputs);
    openWindow(model.toLatin1().constData(), index, false);

    auto* grid = child<QGridLayout>("channelGridLay");
    QVERIFY(grid);
    // Every item in the grid is an output frame, so the item count equals the output count.
    QCOMPARE(grid->count(), outputs);
    for (int out = 0; out < outputs; ++out) {
        ChannelFrame* frame = window->channelFrame(out);
        QVERIFY(frame);
        int row = -1, column = -1, rs = 0, cs = 0;
        // Each frame sits on row 0 at the column of its output index; output 5, for example, is at
        // column 5.
        grid->getItemPosition(grid->indexOf(frame), &row, &column, &rs, &cs);
        QCOMPARE(row, 0);
        QCOMPARE(column, out);
    }
    // Asking for one output past the last returns no frame.
    QVERIFY(!window->channelFrame(outputs));
    // There are 16 labels whatever the model, and only the first `outputs` are visible. For
    // KRVA524, chLab1 to chLab8 show and chLab9 to chLab16 are hidden.
    for (int i = 1; i <= 16; ++i) {
        auto* lab = child<ChannelLab>(QStringLiteral("chLab%1").arg(i).toLatin1().constData());
        QVERIFY(lab);
        QCOMPARE(lab->channelIndex, qint16(i - 1));
        QCOMPARE(lab->isVisibleTo(window), i <= outputs);
    }
}

void MainWindowStripTest::selectingAnOutputShowsItsValues()
{
    openWindow("KRVA524", 0, true);
    // The gain is set through the library before selecting the output, so selecting must read it
    // back. The first and last arguments come back below as the checked phase and mute buttons.
    QCOMPARE(xdsp_audio_output_gain_set(3, 1, -12.3f, 1), XDSP_OK);

    emit window->channelFrame(3)->si_channel_selecte(3);

    QCOMPARE(AppData::currentChannel.load(), 3);
    QVERIFY(window->channelFrame(3)->isSelected);
    QVERIFY(!window->channelFrame(0)->isSelected);
    QCOMPARE(child<QDoubleSpinBox>("channelGainDSB")->value(), -12.3);
    // The slider counts tenths of a dB, so -12.3 dB becomes -123.
    QCOMPARE(child<QSlider>("channelVolumeHSlider")->value(), -123);
    QVERIFY(child<QPushButton>("phaseBtn")->isChecked());
    QCOMPARE(child<QPushButton>("phaseBtn")->text(), QStringLiteral("反相"));
    QVERIFY(child<QPushButton>("channelMuteBtn")->isChecked());
    QVERIFY(window->channelLab(3)->highlighted);
    QVERIFY(!window->channelLab(0)->highlighted);
}

void MainWindowStripTest::gainEditsReachTheProcessor()
{
    openWindow("KRVA524", 0, true);
    emit window->channelFrame(2)->si_channel_selecte(2);
    // The output is unmuted so that mute reads back 0. Draining and clearing the log leaves only
    // the slider's write to check.
    child<QPushButton>("channelMuteBtn")->setChecked(false);
    window->writeQueue()->drain();
    proc->clear_log();

    // Slider and spin box mirror each other: slider -123 shows -12.3 in the box, and box -6.5
    // moves the slider to -65.
    child<QSlider>("channelVolumeHSlider")->setValue(-123);

    QCOMPARE(child<QDoubleSpinBox>("channelGainDSB")->value(), -12.3);
    window->writeQueue()->drain();
    QVERIFY(!proc->log().empty());
    int invert = -1, mute = -1;
    float gain = 0.0f;
    QCOMPARE(xdsp_audio_output_gain_get(2, &invert, &gain, &mute), XDSP_OK);
    // Gain is compared in rounded tenths to absorb float error, for example -12.3f * 10 rounds to
    // -123.
    QCOMPARE(qRound(gain * 10.0f), -123);
    QCOMPARE(mute, 0);

    child<QDoubleSpinBox>("channelGainDSB")->setValue(-6.5);
    QCOMPARE(child<QSlider>("channelVolumeHSlider")->value(), -65);
    window->writeQueue()->drain();
    QCOMPARE(xdsp_audio_output_gain_get(2, &invert, &gain, &mute), XDSP_OK);
    QCOMPARE(qRound(gain * 10.0f), -65);
    // Output 0 was not touched.
    QCOMPARE(xdsp_audio_output_gain_get(0, &invert, &gain, &mute), XDSP_OK);
    QVERIFY(qRound(gain * 10.0f) != -65);
}

void MainWindowStripTest::negativeZeroGainIsZero()
{
    openWindow("KRVA524", 0, true);
    auto* box = child<QDoubleSpinBox>("channelGainDSB");
    // Starting from -5.0 makes the next setValue a real change, so exactly one valueChanged fires.
    box->setValue(-5.0);
    QSignalSpy changes(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    // -0.04 rounds to one decimal as negative zero. It must show as "0.0dB", and the gain the
    // processor stores must read back as exactly 0.0.
    box->setValue(-0.04);  // shown as "-0.0dB"
    QCOMPARE(box->text(), QStringLiteral("0.0dB"));
    QCOMPARE(changes.count(), 1);
    window->writeQueue()->drain();
    int invert = 0, mute = 0;
    float gain = -1.0f;
    QCOMPARE(xdsp_audio_output_gain_get(0, &invert, &gain, &mute), XDSP_OK);
    QCOMPARE(gain, 0.0f);
}

void MainWindowStripTest::phaseSnapsToProcessorSteps_data()
{
    QTest::addColumn<double>("typed");
    QTest::addColumn<double>("snapped");
    // Phase moves in 5.625 degree steps. Typing 100 gives 100 / 5.625 ≈ 17.78, which rounds to
    // step 18, or 101.25.
    QTest::newRow("100") << 100.0 << 101.25;
    // 2.8125 is exactly half a step, and it rounds up to 5.625.
    QTest::newRow("half step goes up") << 2.8125 << 5.625;
    QTest::newRow("just below half") << 2.8 << 0.0;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("top") << 354.375 << 354.375;
    // 359 would round to step 64, which is 360. It stays at the top step instead, 63 × 5.625 =
    // 354.375.
    QTest::newRow("near 360") << 359.0 << 354.375;
}

void MainWindowStripTest::phaseSnapsToProcessorSteps()
{
    QFETCH(double, typed);
    QFETCH(double, snapped);
    // snapPhase is static, so no window is opened for these rows.
    QCOMPARE(double(QuelmoAudio::snapPhase(typed)), snapped);
}

void MainWindowStripTest::jointWithoutPairIsRefused()
{
    openWindow("KRVA524", 0, true);
    // Every output a distinct role with no mirrored partner: no pair.
    for (int out = 0; out < AppData::outputCount(); ++out)
        xdsp_audio_output_speaker_set(out, 0, 0);
    window->sl_out_reset(0);
    // The watcher is created before the click so it records the message box that the refusal
    // raises.
    mainwindowsim::BoxWatcher boxes;
    child<QPushButton>("jointTestBtn")->setChecked(true);
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("没有可联调声道")});
    // A refused joint unchecks its own button, and the processor's joint flag stays 0.
    QVERIFY(!child<QPushButton>("jointTestBtn")->isChecked());
    int joint = -1;
    QCOMPARE(xdsp_output_joint_get(&joint), XDSP_OK);
    QCOMPARE(joint, 0);
}

QTEST_MAIN(MainWindowStripTest)
#include "test_mainwindow_strip.moc"
