// The main window's output strip against the simulated processor (fake
// hidapi): the frames laid out per model, choosing the current output, gain
// edits, the phase angle steps and the joint refusal.
#include "appdata.h"
#include "appresources.h"
#include "devicenotifier.h"
#include "quelmoaudio.h"
#include "writequeue.h"
#include "dialogs/nodevinfodlg.h"
#include "widgets/channelframe.h"

#include "fakehid.h"
#include "xdsp_link_internal.h"
#include "mainwindow_sim.h"

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include "lastpaths.h"
#include <QMenu>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include "widgets/bandeditor.h"
#include "dialogs/jmscreendlg.h"
#include <QTemporaryDir>
#include <QTimer>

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
    void unlinkedSourceLists();
    void sourceAndVolumeFollowProcessorReports();
    void linkwitzRileyKeepsOddSlopes_data();
    void linkwitzRileyKeepsOddSlopes();
    void highPassNeverAboveLowPass();
    void enterInLastBandSelectsFirst();
    void optionMenuPerModel_data();
    void optionMenuPerModel();
    void reverseGearEntrySetsVolume();
    void lockedDataShowOverlayAndRefuseDelay();
    void sceneLoadWithoutLinkRemembersThePath();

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
    mainwindowsim::initSuite(workDir, 60, 200);
}

void MainWindowStripTest::openWindow(const char* model, int modelIndex, bool linked)
{
    proc = mainwindowsim::plugIn(model, modelIndex);
    window = mainwindowsim::showWindow();
    if (linked)
        mainwindowsim::linkWindow(window);
}

void MainWindowStripTest::cleanup()
{
    mainwindowsim::closeWindow(window, proc);
}

void MainWindowStripTest::framesPerModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("outputs");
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
    QCOMPARE(grid->count(), outputs);
    for (int out = 0; out < outputs; ++out) {
        ChannelFrame* frame = window->channelFrame(out);
        QVERIFY(frame);
        int row = -1, column = -1, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(frame), &row, &column, &rs, &cs);
        QCOMPARE(row, 0);
        QCOMPARE(column, out);
    }
    QVERIFY(!window->channelFrame(outputs));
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
    QCOMPARE(xdsp_audio_output_gain_set(3, 1, -12.3f, 1), XDSP_OK);

    emit window->channelFrame(3)->si_channel_selecte(3);

    QCOMPARE(AppData::currentChannel.load(), 3);
    QVERIFY(window->channelFrame(3)->isSelected);
    QVERIFY(!window->channelFrame(0)->isSelected);
    QCOMPARE(child<QDoubleSpinBox>("channelGainDSB")->value(), -12.3);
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
    child<QPushButton>("channelMuteBtn")->setChecked(false);
    window->writeQueue()->drain();
    proc->clear_log();

    child<QSlider>("channelVolumeHSlider")->setValue(-123);

    QCOMPARE(child<QDoubleSpinBox>("channelGainDSB")->value(), -12.3);
    window->writeQueue()->drain();
    QVERIFY(!proc->log().empty());
    int invert = -1, mute = -1;
    float gain = 0.0f;
    QCOMPARE(xdsp_audio_output_gain_get(2, &invert, &gain, &mute), XDSP_OK);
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
    box->setValue(-5.0);
    QSignalSpy changes(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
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
    QTest::newRow("100") << 100.0 << 101.25;
    QTest::newRow("half step goes up") << 2.8125 << 5.625;
    QTest::newRow("just below half") << 2.8 << 0.0;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("top") << 354.375 << 354.375;
    QTest::newRow("near 360") << 359.0 << 354.375;
}

void MainWindowStripTest::phaseSnapsToProcessorSteps()
{
    QFETCH(double, typed);
    QFETCH(double, snapped);
    QCOMPARE(double(QuelmoAudio::snapPhase(typed)), snapped);
}

void MainWindowStripTest::jointWithoutPairIsRefused()
{
    openWindow("KRVA524", 0, true);
    // Every output a distinct role with no mirrored partner: no pair.
    for (int out = 0; out < AppData::outputCount(); ++out)
        xdsp_audio_output_speaker_set(out, 0, 0);
    window->sl_out_reset(0);
    mainwindowsim::BoxWatcher boxes;
    child<QPushButton>("jointTestBtn")->setChecked(true);
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("没有可联调声道")});
    QVERIFY(!child<QPushButton>("jointTestBtn")->isChecked());
    int joint = -1;
    QCOMPARE(xdsp_output_joint_get(&joint), XDSP_OK);
    QCOMPARE(joint, 0);
}

void MainWindowStripTest::unlinkedSourceLists()
{
    openWindow("KRVA524", 0, false);
    auto* mainCombo = child<QComboBox>("audioSourceCom");
    QStringList expected;
    for (int code : {1, 2, 3, 4, 5, 6, 7, 10})
        expected << AppData::sourceName(code);
    QStringList offered;
    for (int i = 0; i < mainCombo->count(); ++i)
        offered << mainCombo->itemText(i);
    QCOMPARE(offered, expected);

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

void MainWindowStripTest::sourceAndVolumeFollowProcessorReports()
{
    openWindow("KRVA524", 0, true);
    QVERIFY(proc->wait_idle());
    proc->press_source_button(2);
    proc->set_master_volume_local(400, 1);  // -20 dB, muted

    xdsp_link_clock_advance(5.0);  // the beat is due
    QCOMPARE(xdsp_dev_set_beat(), 0);

    QTRY_COMPARE(child<QComboBox>("audioSourceCom")->currentText(), AppData::sourceName(2));
    QCOMPARE(AppData::audioSource.load(), 2);
    QTRY_COMPARE(child<QDoubleSpinBox>("totalVolumeDSB")->value(), -20.0);
    QCOMPARE(child<QSlider>("totalVlumeHSlider")->value(), -200);
    QVERIFY(child<QPushButton>("totalMuteBtn")->isChecked());
}

void MainWindowStripTest::linkwitzRileyKeepsOddSlopes_data()
{
    QTest::addColumn<int>("slope");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("enabled");
    QTest::newRow("24 dB/oct stays") << 3 << 1 << 1;
    QTest::newRow("18 dB/oct turns off") << 2 << 4 << 0;
}

void MainWindowStripTest::linkwitzRileyKeepsOddSlopes()
{
    QFETCH(int, slope);
    QFETCH(int, entry);
    QFETCH(int, enabled);
    openWindow("KRVA524", 0, true);
    QCOMPARE(xdsp_audio_output_hpf_set(0, 1, 0, 80.0f, slope), XDSP_OK);
    window->sl_xover_valueChange(1, 1, 0, 80.0f, slope);  // the plot shows the filter
    auto* oct = child<QComboBox>("hOctCom");
    QCOMPARE(oct->currentIndex(), slope);

    child<QComboBox>("hTypeCom")->setCurrentIndex(2);

    QCOMPARE(oct->count(), 5);
    QCOMPARE(oct->itemText(4), QStringLiteral("OFF"));
    QCOMPARE(oct->currentIndex(), entry);
    mainwindowsim::waitForWrites(window);
    int enable = -1, characteristic = -1, written = -1;
    float freq = 0.0f;
    QCOMPARE(xdsp_audio_output_hpf_get(0, &enable, &characteristic, &freq, &written), XDSP_OK);
    QCOMPARE(enable, enabled);
    QCOMPARE(characteristic, 2);
    QCOMPARE(written, slope);
    QCOMPARE(freq, 80.0f);
}

void MainWindowStripTest::highPassNeverAboveLowPass()
{
    openWindow("KRVA524", 0, true);
    window->sl_xover_valueChange(1, 0, 0, 2000.0f, 3);
    window->sl_xover_valueChange(1, 1, 0, 100.0f, 3);
    auto* high = child<QSpinBox>("hFreqSpin");
    high->setValue(3000);
    QCOMPARE(high->value(), 2000);
    mainwindowsim::waitForWrites(window);
    int enable = 0, characteristic = 0, slope = 0;
    float freq = 0.0f;
    QCOMPARE(xdsp_audio_output_hpf_get(0, &enable, &characteristic, &freq, &slope), XDSP_OK);
    QCOMPARE(freq, 2000.0f);
}

void MainWindowStripTest::enterInLastBandSelectsFirst()
{
    openWindow("KRVA524", 0, false);
    window->sl_bqf_selected(30);
    auto* last = child<EqCtrlWidget>("eqWidget31");
    auto* first = child<EqCtrlWidget>("eqWidget1");
    QVERIFY(last->bandSelected);
    window->sl_bqf_selected(31);  // a crossover handle: no band editor is selected
    QVERIFY(!last->bandSelected);
    window->sl_bqf_selected(30);
    window->sl_EqCtrlWidget_gainDoublespin_Enter();
    QVERIFY(!last->bandSelected);
    QVERIFY(first->bandSelected);
}

void MainWindowStripTest::optionMenuPerModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("dynamicBass");
    QTest::newRow("KRVA615") << "KRVA615" << 1 << false;
    QTest::newRow("model 2") << "KRVA524" << 2 << true;  // the entry follows the model index
}

void MainWindowStripTest::optionMenuPerModel()
{
    QFETCH(QString, model);
    QFETCH(int, index);
    QFETCH(bool, dynamicBass);
    openWindow(model.toLatin1().constData(), index, false);
    const QList<QAction*> entries = window->optionMenuForTest()->actions();
    QStringList texts;
    for (QAction* a : entries)
        texts << a->text();
    QCOMPARE(texts.contains(QStringLiteral("动态低音")), dynamicBass);
    if (dynamicBass)
        QCOMPARE(texts.indexOf(QStringLiteral("动态低音")), 2);
    QCOMPARE(texts.last(), QStringLiteral("关于"));
}

void MainWindowStripTest::reverseGearEntrySetsVolume()
{
    openWindow("KRVA524", 0, true);
    QMenu* reverse = window->optionMenuForTest()->actions().first()->menu();
    QVERIFY(reverse);
    const QList<QAction*> entries = reverse->actions();
    QCOMPARE(entries.size(), 5);
    QVERIFY(entries.first()->isChecked());
    entries.last()->trigger();
    QVERIFY(entries.last()->isChecked());
    QVERIFY(!entries.first()->isChecked());
    int ignored = 0, volume = -1;
    QCOMPARE(xdsp_carback_get(&ignored, &volume), XDSP_OK);
    QCOMPARE(volume, 75);
}

void MainWindowStripTest::lockedDataShowOverlayAndRefuseDelay()
{
    openWindow("KRVA524", 0, true);
    QCOMPARE(xdsp_encryption_set("abc123", 1), XDSP_OK);
    window->sl_xdsp_dev_link_ret(1);  // the refresh after a link reads the lock

    QVERIFY(window->lockState() != 0);
    QVERIFY(window->lockOverlayShown());
    JMScreenDlg* overlay = window->lockOverlayWidget();
    QVERIFY(overlay && overlay->isVisible());
    QCOMPARE(overlay->text(), QStringLiteral("数据已加密"));
    QCOMPARE(overlay->height(), window->height() - 64);

    mainwindowsim::BoxWatcher boxes;
    child<QPushButton>("DelayBtn")->click();
    QCOMPARE(boxes.texts, QStringList{AppData::errorText(-14)});
    QCOMPARE(xdsp_encryption_set("abc123", 0), XDSP_OK);
}

void MainWindowStripTest::sceneLoadWithoutLinkRemembersThePath()
{
    openWindow("KRVA524", 0, false);
    const QString file = workDir.filePath(QStringLiteral("front.tqc"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QTimer chooser;
    chooser.setInterval(5);
    connect(&chooser, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            if (dlg && dlg->isVisible()) {
                chooser.stop();
                dlg->selectFile(file);
                QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
            }
        }
    });
    chooser.start();
    mainwindowsim::BoxWatcher boxes;
    window->sl_load_local_preset_scene();
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("未连接到设备！")});
    QCOMPARE(lastLoadLocalScenePath, file);
}

QTEST_MAIN(MainWindowStripTest)
#include "test_mainwindow_strip.moc"
