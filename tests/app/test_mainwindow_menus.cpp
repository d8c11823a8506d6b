// The main window's option menu against the simulated processor (fake
// hidapi): its entries per model, and the reverse-gear entry's volume.
#include "appdata.h"
#include "quelmoaudio.h"

#include "fakehid.h"
#include "mainwindow_sim.h"

#include <QtTest>

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <memory>

// One window over one simulated processor per test: each test plugs a processor in and shows a
// window through openWindow, and cleanup hands both to closeWindow, so nothing one test sets
// survives into the next.
class MainWindowMenusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void optionMenuPerModel_data();
    void optionMenuPerModel();
    void reverseGearEntrySetsVolume();

private:
    // The processor is plugged in with its model name and index before the window is shown, so the
    // new window meets it already present; only a linked window also goes through linkWindow.
    void openWindow(const char* model, int modelIndex, bool linked)
    {
        proc = mainwindowsim::plugIn(model, modelIndex);
        window = mainwindowsim::showWindow();
        if (linked)
            mainwindowsim::linkWindow(window);
    }

    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QuelmoAudio* window = nullptr;
};

void MainWindowMenusTest::initTestCase()
{
    mainwindowsim::initSuite(workDir, 60, 200);
}

void MainWindowMenusTest::cleanup()
{
    mainwindowsim::closeWindow(window, proc);
}

void MainWindowMenusTest::optionMenuPerModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("dynamicBass");
    QTest::newRow("KRVA615") << "KRVA615" << 1 << false;
    QTest::newRow("model 2") << "KRVA524" << 2 << true;  // the entry follows the model index
}

void MainWindowMenusTest::optionMenuPerModel()
{
    QFETCH(QString, model);
    QFETCH(int, index);
    QFETCH(bool, dynamicBass);
    // The QByteArray from toLatin1 lives to the end of this full expression, so the pointer stays
    // valid for the whole openWindow call.
    openWindow(model.toLatin1().constData(), index, false);
    const QList<QAction*> entries = window->optionMenuForTest()->actions();
    QStringList texts;
    for (QAction* a : entries)
        texts << a->text();
    QCOMPARE(texts.contains(QStringLiteral("动态低音")), dynamicBass);
    if (dynamicBass)
        QCOMPARE(texts.indexOf(QStringLiteral("动态低音")), 2);
    // Whatever the model, the menu ends with the same entry.
    QCOMPARE(texts.last(), QStringLiteral("关于"));
}

void MainWindowMenusTest::reverseGearEntrySetsVolume()
{
    openWindow("KRVA524", 0, true);
    // The option menu's first entry carries the reverse-gear submenu; menu() is null if it has
    // none, which the QVERIFY below catches.
    QMenu* reverse = window->optionMenuForTest()->actions().first()->menu();
    QVERIFY(reverse);
    const QList<QAction*> entries = reverse->actions();
    // The five entries tick one at a time: a fresh link leaves the first ticked, and triggering
    // the last moves the tick to it.
    QCOMPARE(entries.size(), 5);
    QVERIFY(entries.first()->isChecked());
    entries.last()->trigger();
    QVERIFY(entries.last()->isChecked());
    QVERIFY(!entries.first()->isChecked());
    mainwindowsim::waitForWrites(window);  // the entry's write goes out through the queue
    int ignored = 0, volume = -1;
    // Only the second value, the volume, is checked: the last entry stands for 75.
    QCOMPARE(xdsp_carback_get(&ignored, &volume), XDSP_OK);
    QCOMPARE(volume, 75);
}

QTEST_MAIN(MainWindowMenusTest)
#include "test_mainwindow_menus.moc"
