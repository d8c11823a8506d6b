// The main window's crossover boxes against the simulated processor (fake
// hidapi): their captions and pop-up lists, characteristics that the type
// list has no entry for, the slopes a Linkwitz-Riley filter takes, and the
// high-pass held below the low-pass.
#include "appdata.h"
#include "appresources.h"
#include "devicenotifier.h"
#include "quelmoaudio.h"
#include "widgets/xoverlab.h"

#include "fakehid.h"
#include "mainwindow_sim.h"

#include <QtTest>

#include <QComboBox>
#include <QListView>
#include <QSpinBox>
#include <QTemporaryDir>

#include <memory>

// Checks the main window's high-pass and low-pass boxes against a simulated processor. init plugs
// the processor in and shows and links a window; cleanup closes both, so each case starts from
// fresh settings. Cases either write a filter through the library's hpf and lpf setters and let
// the window show it, or change a box and read back what the window wrote with the getters. Every
// read-back comes after mainwindowsim::waitForWrites.
class MainWindowXoverTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void labelsAndPopUps();
    void editsKeepTheHeldCharacteristic_data();
    void editsKeepTheHeldCharacteristic();
    void linkwitzRileyKeepsOddSlopes_data();
    void linkwitzRileyKeepsOddSlopes();
    void highPassNeverAboveLowPass();

private:
    // findChild searches every level below the window and gives null when no child of that type
    // has the name; the cases dereference the result, so every name used must exist in the window.
    template <class T> T* child(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }

    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QPointer<QuelmoAudio> window;
};

void MainWindowXoverTest::initTestCase()
{
    mainwindowsim::initSuite(workDir, 60, 50);
}

void MainWindowXoverTest::init()
{
    proc = mainwindowsim::plugIn("KRVA524", 0);
    window = mainwindowsim::showWindow();
    mainwindowsim::linkWindow(window);
}

void MainWindowXoverTest::cleanup()
{
    mainwindowsim::closeWindow(window, proc);
}

void MainWindowXoverTest::labelsAndPopUps()
{
    auto* high = child<XoverLab>("highPassLab");
    auto* low = child<XoverLab>("lowPassLab");
    QCOMPARE(high->caption, QStringLiteral("高通"));
    QCOMPARE(high->kind, 0);
    QCOMPARE(low->caption, QStringLiteral("低通"));
    QVERIFY(low->kind != 0);

    // The four crossover pop-ups keep a plain QListView, while the two source pop-ups use
    // CustomListView; inherits() compares meta-object class names, so the check goes by that name
    // as a string.
    for (const char* name : {"hOctCom", "hTypeCom", "lOctCom", "lTypeCom"}) {
        QAbstractItemView* view = child<QComboBox>(name)->view();
        QVERIFY2(qobject_cast<QListView*>(view), name);
        QVERIFY2(!view->inherits("CustomListView"), name);
    }
    for (const char* name : {"audioSourceCom", "matrixSourceCom"})
        QVERIFY2(child<QComboBox>(name)->view()->inherits("CustomListView"), name);
}

void MainWindowXoverTest::editsKeepTheHeldCharacteristic_data()
{
    QTest::addColumn<bool>("highPass");
    QTest::addColumn<int>("characteristic");
    QTest::addColumn<int>("shownEntry");
    // Characteristics 3 to 7 have no entry in the type list, so the box shows no entry (-1) while
    // the library still holds them; Bessel, 1, has entry 1 and shows it.
    QTest::newRow("high-pass linear phase") << true << 4 << -1;
    QTest::newRow("high-pass 3") << true << 3 << -1;
    QTest::newRow("high-pass 7") << true << 7 << -1;
    QTest::newRow("low-pass 5") << false << 5 << -1;
    QTest::newRow("low-pass 6") << false << 6 << -1;
    QTest::newRow("low-pass Bessel") << false << 1 << 1;
}

void MainWindowXoverTest::editsKeepTheHeldCharacteristic()
{
    QFETCH(bool, highPass);
    QFETCH(int, characteristic);
    QFETCH(int, shownEntry);
    auto set = highPass ? &xdsp_audio_output_hpf_set : &xdsp_audio_output_lpf_set;
    auto get = highPass ? &xdsp_audio_output_hpf_get : &xdsp_audio_output_lpf_get;
    // Both filters start at characteristic 0 and slope 3, the high-pass at 100 Hz and the low-pass
    // at 10 kHz. Only after that does the tested filter get its characteristic, and the frequency
    // edits below stay on their side of the other filter.
    QCOMPARE(set(0, 1, 0, 100.0f, 3), XDSP_OK);
    QCOMPARE(xdsp_audio_output_lpf_set(0, 1, 0, 10000.0f, 3), XDSP_OK);
    QCOMPARE(set(0, 1, characteristic, highPass ? 100.0f : 10000.0f, 3), XDSP_OK);
    window->showChannel(0);  // the plot reports both filters to the boxes

    auto* type = child<QComboBox>(highPass ? "hTypeCom" : "lTypeCom");
    auto* freq = child<QSpinBox>(highPass ? "hFreqSpin" : "lFreqSpin");
    auto* slope = child<QComboBox>(highPass ? "hOctCom" : "lOctCom");
    QCOMPARE(type->currentIndex(), shownEntry);

    int enable = -1, held = -1, heldSlope = -1;
    float hz = 0.0f;
    // 150 Hz stays below the 10 kHz low-pass and 9000 Hz above the 100 Hz high-pass, so the limit
    // checked in highPassNeverAboveLowPass leaves the written value alone.
    freq->setValue(highPass ? 150 : 9000);
    mainwindowsim::waitForWrites(window);
    QCOMPARE(get(0, &enable, &held, &hz, &heldSlope), XDSP_OK);
    // The frequency edit must write back the held characteristic, not the box's -1 or its first
    // entry.
    QCOMPARE(held, characteristic);
    QCOMPARE(int(hz), highPass ? 150 : 9000);

    slope->setCurrentIndex(5);
    mainwindowsim::waitForWrites(window);
    QCOMPARE(get(0, &enable, &held, &hz, &heldSlope), XDSP_OK);
    QCOMPARE(held, characteristic);
    QCOMPARE(heldSlope, 5);
    QCOMPARE(enable, 1);

    // Choosing an entry of the list still changes it.
    type->setCurrentIndex(0);
    mainwindowsim::waitForWrites(window);
    QCOMPARE(get(0, &enable, &held, &hz, &heldSlope), XDSP_OK);
    QCOMPARE(held, 0);
}

void MainWindowXoverTest::linkwitzRileyKeepsOddSlopes_data()
{
    QTest::addColumn<int>("slope");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("enabled");
    // Slope 3 (24 dB/oct) has entry 1 in the Linkwitz-Riley slope list, and the filter stays on.
    // Slope 2 (18 dB/oct) has no entry, so the box shows entry 4, OFF, and the filter is written
    // disabled.
    QTest::newRow("24 dB/oct stays") << 3 << 1 << 1;
    QTest::newRow("18 dB/oct turns off") << 2 << 4 << 0;
}

void MainWindowXoverTest::linkwitzRileyKeepsOddSlopes()
{
    QFETCH(int, slope);
    QFETCH(int, entry);
    QFETCH(int, enabled);
    QCOMPARE(xdsp_audio_output_hpf_set(0, 1, 0, 80.0f, slope), XDSP_OK);
    // A second argument of 1 addresses the high-pass, as 0 addresses the low-pass in
    // highPassNeverAboveLowPass; before the type changes, the slope box index equals the slope.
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
    // In both rows the written slope is the one held, 3 or 2, and only the enable flag records
    // OFF.
    QCOMPARE(written, slope);
    QCOMPARE(freq, 80.0f);
}

void MainWindowXoverTest::highPassNeverAboveLowPass()
{
    // The low-pass is set to 2000 Hz and the high-pass to 100 Hz. Asking the high-pass box for
    // 3000 Hz then leaves it at 2000, and 2000 is what the library receives.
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

QTEST_MAIN(MainWindowXoverTest)
#include "test_mainwindow_xover.moc"
