// Embedded resources: style sheet, icons, application font and palette.
#include "appresources.h"

#include <QtTest>

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QWidget>

namespace {

QStringList gWarnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        gWarnings << message;
}

QColor pixelAt(QWidget& w, QPoint p)
{
    w.ensurePolished();
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w.render(&img);
    return img.pixelColor(p);
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void styleSheetFirstLine();
    void styleSheetAppliesWithoutWarnings();
    void styleSheetColours_data();
    void styleSheetColours();
    void icons_data();
    void icons();
    void applicationFont();
};

void TestResources::initTestCase()
{
    AppResources::init();
}

void TestResources::styleSheetFirstLine()
{
    QFile file(QString::fromLatin1(AppResources::kStyleSheetPath));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QTextStream stream(&file);
    QCOMPARE(stream.readLine(), QStringLiteral("QPalette{background:#292c33;}"));

    QString sheet;
    QVERIFY(AppResources::readStyleSheet(&sheet));
    QVERIFY(sheet.startsWith(QStringLiteral("QPalette{background:#292c33;}\n")));
    QVERIFY(!sheet.contains(QLatin1Char('\r')));
    QCOMPARE(AppResources::paletteColor(sheet), QColor(0x29, 0x2c, 0x33));
}

void TestResources::styleSheetAppliesWithoutWarnings()
{
    gWarnings.clear();
    QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const bool applied = AppResources::applyStyleSheet(*qApp);
    // Polishing a few widgets makes Qt parse every rule.
    QWidget window;
    QPushButton button(&window);
    QLineEdit edit(&window);
    window.ensurePolished();
    button.ensurePolished();
    edit.ensurePolished();
    qInstallMessageHandler(previous);

    QVERIFY(applied);
    QCOMPARE(gWarnings, QStringList());
    QCOMPARE(QApplication::palette().color(QPalette::Button), QColor(0x29, 0x2c, 0x33));
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x29, 0x2c, 0x33));
    QVERIFY(qApp->styleSheet().startsWith(QStringLiteral("QPalette{background:#292c33;}")));
}

void TestResources::styleSheetColours_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("title bar") << "widget" << "titleWidget" << QColor(0x3f, 0x48, 0x4d);
    QTest::newRow("line edit") << "lineedit" << "" << QColor(0xc5, 0xc5, 0xcf);
    QTest::newRow("phase button checked") << "checked" << "phaseBtn" << QColor(0xfc, 0x43, 0x41);
    QTest::newRow("joint button checked") << "checked" << "jointTestBtn" << QColor(Qt::red);
    QTest::newRow("other button checked") << "checked" << "linkBtn" << QColor(0x29, 0x2c, 0x33);
}

void TestResources::styleSheetColours()
{
    QFETCH(QString, kind);
    QFETCH(QString, objectName);
    QFETCH(QColor, colour);
    QVERIFY(AppResources::applyStyleSheet(*qApp));

    // Each widget sits on a window so that a transparent background shows
    // the window colour.
    QWidget window;
    window.resize(120, 60);
    QWidget* w = nullptr;
    if (kind == QLatin1String("widget")) {
        w = new QWidget(&window);
    } else if (kind == QLatin1String("lineedit")) {
        w = new QLineEdit(&window);
    } else {
        auto* b = new QPushButton(&window);
        b->setCheckable(true);
        b->setChecked(true);
        w = b;
    }
    w->setObjectName(objectName);
    w->setGeometry(0, 0, 100, 40);
    window.ensurePolished();
    QCOMPARE(pixelAt(window, QPoint(50, 20)), colour);
}

void TestResources::icons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");

    QTest::newRow("title") << "title.png" << QSize(380, 40);
    QTest::newRow("adf") << "adf.png" << QSize(20, 20);
    QTest::newRow("car") << "car.png" << QSize(260, 350);
    QTest::newRow("mute") << "mute.png" << QSize(18, 18);
    QTest::newRow("voice") << "voice.png" << QSize(18, 18);
    QTest::newRow("down") << "down.png" << QSize(12, 12);
    QTest::newRow("checked") << "checked.png" << QSize(16, 16);
    QTest::newRow("checked_hover") << "checked_hover.png" << QSize(16, 16);
    QTest::newRow("min") << "min.ico" << QSize(20, 20);
    QTest::newRow("max") << "max.ico" << QSize(20, 20);
    QTest::newRow("close") << "close.ico" << QSize(20, 20);
    QTest::newRow("title_close") << "title_close.ico" << QSize(16, 16);
    QTest::newRow("v_null") << "v_null.png" << QSize(29, 41);
    QTest::newRow("h_null") << "h_null.png" << QSize(41, 29);

    const struct {
        const char* base;
        QSize size;
    } speakers[] = {
        {"left", {24, 35}}, {"right", {24, 35}}, {"left_high", {25, 29}}, {"right_high", {25, 29}},
        {"top", {35, 24}}, {"top_high", {29, 25}}, {"bottom", {42, 34}}, {"left_bottom", {42, 34}},
        {"right_bottom", {42, 34}}, {"bottom_high", {41, 29}},
    };
    for (const auto& s : speakers) {
        for (const char* variant : {"_horn", "_hover_horn", "_check_horn"}) {
            const QString name = QLatin1String(s.base) + QLatin1String(variant) + QLatin1String(".png");
            QTest::newRow(qPrintable(name)) << name << s.size;
        }
    }
    for (const char* key : {"up", "down", "Play", "mute", "source", "minus", "add"}) {
        for (const char* state : {"", "_study", "_disable"}) {
            const QString name = QStringLiteral("SteeringWheelControl_%1%2.png")
                                     .arg(QLatin1String(key), QLatin1String(state));
            QTest::newRow(qPrintable(name)) << name << QSize(206, 156);
        }
    }
}

void TestResources::icons()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QImageReader reader(AppResources::iconPath(name));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
    if (name.endsWith(QLatin1String("_null.png"))) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(qAlpha(image.pixel(x, y)), 0);
    }
}

void TestResources::applicationFont()
{
    AppResources::applyApplicationFont(*qApp);
    const QFont font = QApplication::font();
    QCOMPARE(font.family(), QStringLiteral("Microsoft Yahei"));
    QCOMPARE(font.pixelSize(), 13);
    // The family the forms ask for is served by the CJK font, whatever its
    // spelling.
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Noto Sans CJK SC"));
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Microsoft YaHei"))).family(),
             QStringLiteral("Noto Sans CJK SC"));
}

QTEST_MAIN(TestResources)
#include "test_resources.moc"
