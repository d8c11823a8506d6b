// The about box (build stamp, version lines) and the program's message box.
#include "appdata.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/nodevinfodlg.h"

#include "dsp_sim.h"
#include "xdsp_product_v2.h"

#include <QtTest>

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

namespace {

QString labelText(QWidget* w, const char* name)
{
    QLabel* label = w->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no label>");
}

// A dialog window whose only button is the close button (Qt adds the title
// and system-menu hints itself).
bool closeButtonOnly(QWidget* w)
{
    const Qt::WindowFlags f = w->windowFlags();
    return w->windowType() == Qt::Dialog && (f & Qt::WindowCloseButtonHint) &&
           !(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
}

// The library opened on a simulated processor, fed straight from its
// receiver (no HID in between).
struct SimLibrary {
    std::unique_ptr<dsp_sim::Processor> processor;
    explicit SimLibrary(const char* model)
    {
        dsp_sim::Options options;
        options.model = model;
        processor = std::make_unique<dsp_sim::Processor>(options);
        processor->set_receiver([](const std::uint8_t* data, std::size_t size) {
            xdsp_com_send_data(data, int(size));
        });
        const tCommCfg cfg{&dsp_sim::Processor::write_callback, processor.get(), 4000};
        opened = xdsp_open(model, 3, &cfg) == 0;
    }
    ~SimLibrary()
    {
        xdsp_close();
        processor->stop();
    }
    bool opened = false;
};

}  // namespace

class TestAboutDlg : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void buildStamp_data();
    void buildStamp();
    void buildStampOfThisBuild();
    void window();
    void versionWithoutLink();
    void versionReadFails();
    void versionOfTheLinkedProcessor();

    void messageBoxDefaults();
    void messageBoxTitleAndText();
    void messageBoxFitsLongTexts();
    void messageBoxScrollsWhatCannotWrap_data();
    void messageBoxScrollsWhatCannotWrap();
    void messageBoxExistsFlag();
};

void TestAboutDlg::cleanup()
{
    AppData::deviceLinked = false;
    AppData::setModelType(0);
}

void TestAboutDlg::buildStamp_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("one-digit day") << "Sep  1 2025" << "14:02:05" << "20250901140205";
    QTest::newRow("day 10") << "Oct 10 2025" << "00:00:00" << "20251010000000";
    QTest::newRow("day 31, last second") << "Dec 31 2024" << "23:59:59" << "20241231235959";
    QTest::newRow("Jan") << "Jan  9 2026" << "09:30:07" << "20260109093007";
    QTest::newRow("Feb") << "Feb 28 2026" << "12:00:00" << "20260228120000";
    QTest::newRow("Mar") << "Mar  3 2026" << "12:00:00" << "20260303120000";
    QTest::newRow("Apr") << "Apr 30 2026" << "12:00:00" << "20260430120000";
    QTest::newRow("May") << "May  5 2026" << "12:00:00" << "20260505120000";
    QTest::newRow("Jun") << "Jun 15 2026" << "12:00:00" << "20260615120000";
    QTest::newRow("Jul") << "Jul  4 2026" << "12:00:00" << "20260704120000";
    QTest::newRow("Aug") << "Aug 20 2026" << "12:00:00" << "20260820120000";
    QTest::newRow("Nov") << "Nov 11 2026" << "11:11:11" << "20261111111111";
}

void TestAboutDlg::buildStamp()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, stamp);
    QCOMPARE(AboutDlg::buildStamp(date, time), stamp);
}

void TestAboutDlg::buildStampOfThisBuild()
{
    const QString stamp = AboutDlg::buildStamp();
    QVERIFY2(QRegularExpression(QStringLiteral("^20\\d{12}$")).match(stamp).hasMatch(), qPrintable(stamp));
}

void TestAboutDlg::window()
{
    AboutDlg* dlg = new AboutDlg;
    QPointer<AboutDlg> alive(dlg);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("关于"));
    QVERIFY(closeButtonOnly(dlg));
    QCOMPARE(dlg->minimumSize(), QSize(300, 120));
    QCOMPARE(dlg->maximumSize(), QSize(300, 120));
    QCOMPARE(labelText(dlg, "label"), QStringLiteral("软件版本信息：") + AboutDlg::buildStamp());
    dlg->show();
    dlg->close();
    QTRY_VERIFY(alive.isNull());
}

// Without a link the box names the model chosen at start and asks nothing.
void TestAboutDlg::versionWithoutLink()
{
    SimLibrary lib("KRVA615");
    QVERIFY(lib.opened);
    lib.processor->clear_log();
    AppData::deviceLinked = false;
    AppData::setModelType(0);
    AboutDlg dlg;
    QCOMPARE(labelText(&dlg, "label_2"), QStringLiteral("设备版本信息：KRVA524"));
    QVERIFY(lib.processor->wait_idle());
    QVERIFY(lib.processor->requests().empty());
}

// The HID device is open but the library has no link (or is not open).
void TestAboutDlg::versionReadFails()
{
    AppData::deviceLinked = true;
    {
        AboutDlg notOpen;
        QCOMPARE(labelText(&notOpen, "label_2"), QStringLiteral("设备版本信息：获取设备版本失败"));
    }
    SimLibrary lib("KRVA615");
    QVERIFY(lib.opened);
    AboutDlg notConnected;
    QCOMPARE(labelText(&notConnected, "label_2"), QStringLiteral("设备版本信息：获取设备版本失败"));
}

void TestAboutDlg::versionOfTheLinkedProcessor()
{
    SimLibrary lib("KRVA615");
    QVERIFY(lib.opened);
    QCOMPARE(xdsp_dev_link(1, 0), 0);
    char version[128] = {};
    QCOMPARE(xdsp_dev_get_version(version), 0);
    QVERIFY(QByteArray(version).startsWith("KRVA615-"));

    AppData::deviceLinked = true;
    AboutDlg dlg;
    QCOMPARE(labelText(&dlg, "label_2"), QStringLiteral("设备版本信息：") + QString::fromLatin1(version));
    xdsp_dev_link(0, 0);
}

void TestAboutDlg::messageBoxDefaults()
{
    NoDevInfoDlg box;
    QCOMPARE(box.windowTitle(), QStringLiteral("提示"));
    QCOMPARE(labelText(&box, "label"), QStringLiteral("未连接到设备！"));
    QVERIFY(closeButtonOnly(&box));
    QVERIFY(box.testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(box.minimumSize(), QSize(400, 120));
    QCOMPARE(box.maximumSize(), QSize(400, 120));
    QLabel* label = box.findChild<QLabel*>(QStringLiteral("label"));
    QCOMPARE(label->font().pointSize(), 12);
    QCOMPARE(label->alignment(), Qt::AlignCenter);
}

void TestAboutDlg::messageBoxTitleAndText()
{
    NoDevInfoDlg box;
    box.setTitle(QStringLiteral("错误提示"));
    box.setText(AppData::errorText(-10));
    QCOMPARE(box.windowTitle(), QStringLiteral("错误提示"));
    QCOMPARE(labelText(&box, "label"), QStringLiteral("超时！"));

    // A path is shown and copied as it stands, even one that reads as markup.
    const QString path = QStringLiteral("/tmp/<b>scene</b>.tqc could not be read");
    box.setText(path);
    auto* label = box.findChild<QLabel*>(QStringLiteral("label"));
    QVERIFY(label);
    label->setSelection(0, path.size());
    QCOMPARE(label->selectedText(), path);
}

void TestAboutDlg::messageBoxFitsLongTexts()
{
    NoDevInfoDlg box;
    box.setText(AppData::errorText(-10));
    QCOMPARE(box.size(), QSize(400, 120));  // a short text keeps the box as it is

    // A file's path and the system's reason, then a command to run.
    const QString text = QStringLiteral("无法写入文件 /home/installer/scenes/customer-car/front-stage.tqc：Not a directory\n"
                                        "sudo install -m 644 resources/udev/70-talvorine.rules /etc/udev/rules.d/");
    box.setText(text);
    QLabel* label = box.findChild<QLabel*>(QStringLiteral("label"));
    QVERIFY(label->wordWrap());
    QVERIFY(box.width() > 400);
    QVERIFY(box.width() <= 760);
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(box.height() - 2 * 11 >= label->heightForWidth(box.width() - 2 * 11));  // inside the margins
}

void TestAboutDlg::messageBoxScrollsWhatCannotWrap_data()
{
    QTest::addColumn<QString>("text");
    // Nothing in the name is a place to break a line.
    const QString path = QStringLiteral("customer_car_front_stage_").repeated(12) + QStringLiteral("scene.tqc");
    QTest::newRow("a path longer than the box") << QStringLiteral("无法写入文件 %1 : Not a directory").arg(path);
    QTest::newRow("more lines than the screen holds")
        << QStringLiteral("Could not read the item\n").repeated(200);
}

// What cannot wrap within the box (a long path) or is taller than the screen
// is all reachable by scrolling, and the box stays on the screen.
void TestAboutDlg::messageBoxScrollsWhatCannotWrap()
{
    QFETCH(QString, text);
    NoDevInfoDlg box;
    box.setText(text);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QLabel* label = box.findChild<QLabel*>(QStringLiteral("label"));
    QCOMPARE(label->text(), text);   // shown and copied as given
    auto* area = box.findChild<QScrollArea*>(QStringLiteral("textArea"));
    QVERIFY(area);
    QVERIFY(box.width() <= 760);
    QVERIFY(box.height() <= box.screen()->availableGeometry().height());
    QVERIFY(box.rect().contains(QRect(area->mapTo(&box, QPoint()), area->size())));

    const QFontMetrics fm(label->font());
    int widestWord = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+"))))
        widestWord = qMax(widestWord, fm.horizontalAdvance(word));
    const QScrollBar* across = area->horizontalScrollBar();
    const QScrollBar* down = area->verticalScrollBar();
    QVERIFY2(across->maximum() + area->viewport()->width() >= widestWord,
             qPrintable(QStringLiteral("%1 + %2 < %3").arg(across->maximum()).arg(area->viewport()->width()).arg(widestWord)));
    QVERIFY(down->maximum() + area->viewport()->height() >= label->heightForWidth(label->width()));
    // A bar that is needed is in view, not below the box's edge.
    for (const QScrollBar* bar : {across, down}) {
        if (bar->maximum() > 0) {
            QVERIFY(bar->isVisible());
            QVERIFY(box.rect().contains(QRect(bar->mapTo(&box, QPoint()), bar->size())));
        }
    }
}

void TestAboutDlg::messageBoxExistsFlag()
{
    QVERIFY(!NoDevInfoDlg::exists);
    NoDevInfoDlg* open = new NoDevInfoDlg;
    QVERIFY(NoDevInfoDlg::exists);
    open->show();
    QVERIFY(NoDevInfoDlg::exists);

    // Closing deletes it; the flag follows.
    QPointer<NoDevInfoDlg> watch(open);
    open->close();
    QTRY_VERIFY(watch.isNull());
    QVERIFY(!NoDevInfoDlg::exists);

    // One flag for all boxes: the last destruction clears it.
    NoDevInfoDlg* a = new NoDevInfoDlg;
    NoDevInfoDlg* b = new NoDevInfoDlg;
    delete a;
    QVERIFY(!NoDevInfoDlg::exists);
    delete b;
    QVERIFY(!NoDevInfoDlg::exists);
}

QTEST_MAIN(TestAboutDlg)
#include "test_aboutdlg.moc"
