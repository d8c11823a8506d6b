// The main window's minimum size, for every model's frame layout and each
// translation, with the program's font and style sheet: it fits the form's
// starting size of 1280 x 728, so a 1366 x 768 screen shows the whole window.
#include "appdata.h"
#include "appresources.h"
#include "devicenotifier.h"
#include "quelmoaudio.h"

#include "fakehid.h"

#include <QtTest>

#include <QTranslator>
#include <QTemporaryDir>

class MainWindowSizeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void minimumSizeFitsTheStartingSize_data();
    void minimumSizeFitsTheStartingSize();

private:
    QTemporaryDir workDir;
    QuelmoAudio* window = nullptr;
};

void MainWindowSizeTest::initTestCase()
{
    QVERIFY(workDir.isValid());
    QVERIFY(QDir::setCurrent(workDir.path()));
    AppResources::init();
    AppResources::applyApplicationFont(*qApp);
    AppResources::applyStyleSheet(*qApp);
    QuelmoAudio::setNotifierFactory([](QObject* parent) { return new FakeDeviceNotifier(parent); });
}

void MainWindowSizeTest::cleanup()
{
    delete window;
    window = nullptr;
    fakehid::unplug();
}

void MainWindowSizeTest::minimumSizeFitsTheStartingSize_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("translation");
    for (const char* translation : {"app_zh_Hans", "app_zh_Hant", "app_en"})
        for (int model = 0; model < 6; ++model)
            QTest::addRow("%s, model index %d", translation, model) << model << QString::fromLatin1(translation);
}

void MainWindowSizeTest::minimumSizeFitsTheStartingSize()
{
    QFETCH(int, model);
    QFETCH(QString, translation);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/qt/%1.qm").arg(translation)));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    AppData::setModelType(model);
    window = QuelmoAudio::getInstance();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QSize minimum = window->minimumSize();
    QVERIFY2(minimum.width() <= 1280, qPrintable(QString::number(minimum.width())));
    QVERIFY2(minimum.height() <= 728, qPrintable(QString::number(minimum.height())));
    QCOMPARE(window->size(), QSize(1280, 728));
    // The lowest rows, the band editors and the equaliser buttons, are whole.
    for (const char* name : {"eqCtrlWidget", "balanceBtn1", "balanceBtn2"}) {
        QWidget* w = window->findChild<QWidget*>(QLatin1String(name));
        QVERIFY2(w, name);
        QVERIFY2(w->mapTo(window, w->rect().bottomRight()).y() < window->height(), name);
    }
    QCOMPARE(window->findChild<QWidget*>(QStringLiteral("eqPlot"))->minimumHeight(), 150);
    delete window;
    window = nullptr;
    QCoreApplication::removeTranslator(&translator);
}

QTEST_MAIN(MainWindowSizeTest)
#include "test_mainwindow_size.moc"
