// The main window's minimum size, for every model's frame layout and each
// translation, with the program's font and style sheet: it fits the form's
// starting size of 1280 x 728, so a 1366 x 768 screen shows the whole window.
// Maximised, the window fits the screen it is on, and restored it has its
// normal size and minimum again.
#include "appdata.h"
#include "appresources.h"
#include "devicenotifier.h"
#include "quelmoaudio.h"

#include "fakehid.h"

#include <QtTest>

#include <QGridLayout>
#include <QPushButton>
#include <QTranslator>
#include <QTemporaryDir>

namespace {

// Notes the window's minimum size at the moment its state becomes normal,
// before the window manager restores its geometry.
class RestoreProbe : public QObject
{
public:
    using QObject::QObject;
    QSize minimumAtRestore;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && event->type() == QEvent::WindowStateChange && w->windowState() == Qt::WindowNoState)
            minimumAtRestore = w->minimumSize();
        return false;
    }
};

} // namespace

class MainWindowSizeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void minimumSizeFitsTheStartingSize_data();
    void minimumSizeFitsTheStartingSize();
    void maximisedFitsTheScreenAndRestores_data();
    void maximisedFitsTheScreenAndRestores();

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

void MainWindowSizeTest::maximisedFitsTheScreenAndRestores_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QSize>("screen");
    for (const char* translation : {"app_zh_Hans", "app_en"})
        for (const QSize screen : {QSize(1366, 768), QSize(1600, 1000)})
            for (int model = 0; model < 6; ++model)
                QTest::addRow("%s, %dx%d, model index %d", translation, screen.width(), screen.height(), model)
                    << model << QString::fromLatin1(translation) << screen;
}

void MainWindowSizeTest::maximisedFitsTheScreenAndRestores()
{
    QFETCH(int, model);
    QFETCH(QString, translation);
    QFETCH(QSize, screen);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/qt/%1.qm").arg(translation)));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    AppData::setModelType(model);
    window = QuelmoAudio::getInstance();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QSize normalMinimum = window->minimumSize();
    const QSize normalSize = window->size();
    RestoreProbe probe;
    window->installEventFilter(&probe);

    auto* maxBtn = window->findChild<QPushButton*>(QStringLiteral("maxBtn"));
    maxBtn->click();
    QTRY_VERIFY(window->isMaximized());
    // The offscreen screen has a size of its own: the maximised layout is
    // computed again for the screen of this row.
    window->applyMaximizedLayout(screen.width());
    const QSize maximisedMinimum = window->minimumSize();
    QVERIFY2(maximisedMinimum.width() <= screen.width(), qPrintable(QString::number(maximisedMinimum.width())));
    QVERIFY2(maximisedMinimum.height() <= screen.height(), qPrintable(QString::number(maximisedMinimum.height())));
    // The frames share the whole row: what one column leaves over is below a
    // pixel per column.
    auto* grid = window->findChild<QGridLayout*>(QStringLiteral("channelGridLay"));
    const int row = grid->minimumSize().width();
    QVERIFY2(row <= screen.width() && row > screen.width() - grid->columnCount(), qPrintable(QString::number(row)));

    maxBtn->click();
    QTRY_VERIFY(!window->isMaximized());
    QCOMPARE(probe.minimumAtRestore, normalMinimum);
    QTRY_COMPARE(window->size(), normalSize);
    QCOMPARE(window->minimumSize(), normalMinimum);
    delete window;
    window = nullptr;
    QCoreApplication::removeTranslator(&translator);
}

QTEST_MAIN(MainWindowSizeTest)
#include "test_mainwindow_size.moc"
