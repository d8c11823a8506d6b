// The firmware upgrade dialog against the device library on the simulated
// processor: versions, image files, runs with their rows, the retry, and the
// input blocking while a run goes on.
#include "command_ids.h"
#include "dialog_sim.h"
#include "firmware_image.h"

#include "appresources.h"
#include "appdata.h"
#include "failuretexts.h"
#include "dialogs/upgradedlg.h"

#include "dsp_sim_ota.h"

#include <QtTest>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

using dialogsim::Device;
using dialogsim::ModalAnswers;
using firmwareimage::Item;
using firmwareimage::image;

namespace {

struct Upgrade {
    std::unique_ptr<UpgradeDlg> dlg;
    QTableWidget* table = nullptr;
    QTemporaryDir dir;

    explicit Upgrade(QWidget* opener = nullptr)
        : dlg(new UpgradeDlg(opener))
    {
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);
        table = dlg->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    void open(const QByteArray& bytes) { dlg->openWithPath(writeFile(QStringLiteral("fw.bin"), bytes)); }
    QString cell(int row, int column) const
    {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : QString();
    }
    QCheckBox* check(int row) const { return table->cellWidget(row, 0)->findChild<QCheckBox*>(); }
    QProgressBar* bar(int row) const { return qobject_cast<QProgressBar*>(table->cellWidget(row, 3)); }
    QPushButton* state(int row) const { return qobject_cast<QPushButton*>(table->cellWidget(row, 4)); }
    QWidget* widget(const char* name) const { return dlg->findChild<QWidget*>(QLatin1String(name)); }
    QLineEdit* field() const { return dlg->findChild<QLineEdit*>(QStringLiteral("lineEdit")); }
    QStringList versionLines() const
    {
        QStringList lines;
        for (QLabel* l : widget("widget_5")->findChildren<QLabel*>())
            if (l->objectName().isEmpty()) lines << l->text();
        return lines;
    }
    void start() { qobject_cast<QPushButton*>(widget("upgradeBtn"))->click(); }
    void waitForEnd() { QTRY_VERIFY_WITH_TIMEOUT(!dlg->isUpgrading(), 10000); }
};

QStringList receivedNames(Device& device)
{
    QStringList names;
    for (const dsp_sim::OtaReceived& r : dsp_sim::ota_received(device.sim()))
        names << QString::fromStdString(r.name).left(4).remove(QChar('\0'));
    return names;
}

// Stands in for the main window: counts the input that reaches it.
struct InputCounter : QWidget {
    int presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

const std::vector<Item> kTwoItems = {{"dsp", 0x0200, 700}, {"mcu1", 0x0103, 40}};

} // namespace

class TestUpgradeDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deviceVersions();
    void versionsUnreadable();
    void rowsOfAnImage();
    void rememberedPathAtOpening_data();
    void rememberedPathAtOpening();
    void pickedAfterAValidImage_data();
    void pickedAfterAValidImage();
    void versionsAreReadAgainAfterAnUpgrade();
    void runWithNothingChecked();
    void failedItemIsRetriedAlone();
    void upgradeAfterALossSaysNotConnected();
    void inputIsBlockedWhileRunning();
    void dialogGoneMidRun();
};

void TestUpgradeDlg::initTestCase()
{
    AppResources::init();
}

void TestUpgradeDlg::deviceVersions()
{
    Device device;
    dsp_sim::ota_set_versions(device.sim(), {{"MCU1", 0x0105}, {"DSP1", 0x0203}});
    Upgrade u;
    QCOMPARE(u.versionLines(), (QStringList{"MCU1 01.05", "DSP1 02.03", ""}));
    QVERIFY(u.widget("tips")->isHidden());
    QCOMPARE(u.dlg->size(), QSize(584, 496));
}

void TestUpgradeDlg::versionsUnreadable()
{
    Device device("KRVA615", {}, false);
    Upgrade u;
    QCOMPARE(u.versionLines(), QStringList{"获取设备版本信息失败"});
}

void TestUpgradeDlg::rowsOfAnImage()
{
    Device device;
    Upgrade u;
    u.open(image("KRVA615", {{"dsp", 0x0200, 10}, {"mcu1", 0x0103, 10}, {"btm1", 0x0A0B, 10}}));
    QCOMPARE(u.table->rowCount(), 3);
    QCOMPARE(u.cell(0, 1), QStringLiteral("mcu1"));
    QCOMPARE(u.cell(0, 2), QStringLiteral("1.3"));
    QCOMPARE(u.cell(1, 1), QStringLiteral("btm1"));
    QCOMPARE(u.cell(1, 2), QStringLiteral("10.11"));
    QCOMPARE(u.cell(2, 1), QStringLiteral("dsp"));
    QCOMPARE(u.cell(2, 2), QStringLiteral("2.0"));
    QVERIFY(!u.state(0)->isEnabled());
    QVERIFY(u.state(0)->text().isEmpty());
    QVERIFY(!u.bar(0)->isTextVisible());
}

void TestUpgradeDlg::rememberedPathAtOpening_data()
{
    QTest::addColumn<QString>("file");  // in the test folder; "" is the folder itself
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("adopted");
    QTest::addColumn<int>("boxes");
    QByteArray damaged = image("KRVA615", kTwoItems);
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 1);
    QTest::newRow("folder") << "" << QByteArray() << false << 0;
    QTest::newRow("missing file") << "gone.bin" << QByteArray() << false << 0;
    QTest::newRow("valid image") << "fw.bin" << image("KRVA615", kTwoItems) << true << 0;
    QTest::newRow("damaged image") << "fw.bin" << damaged << false << 1;
}

// The remembered path starts the file dialog; the field shows it only once
// its image is adopted, and a folder or a missing file is passed over.
void TestUpgradeDlg::rememberedPathAtOpening()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, adopted);
    QFETCH(int, boxes);
    Device device;
    Upgrade u;
    QSignalSpy newPath(u.dlg.get(), &UpgradeDlg::si_newPath);
    const QString path = file.isEmpty() ? u.dir.path() : bytes.isNull() ? u.dir.filePath(file) : u.writeFile(file, bytes);
    ModalAnswers answers;
    u.dlg->openWithPath(path);
    QCOMPARE(int(answers.seen.size()), boxes);
    QCOMPARE(u.field()->text(), adopted ? path : QString());
    QCOMPARE(u.table->rowCount(), adopted ? 2 : 0);
    QCOMPARE(newPath.size(), 0);  // it is remembered already
}

void TestUpgradeDlg::pickedAfterAValidImage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");  // of the box; "" when adopted
    QTest::newRow("valid") << "valid" << "";
    QTest::newRow("damaged") << "damaged" << "文件已损坏（长度或校验和不符）";
    QTest::newRow("another model") << "another model" << "它是型号 TM702 的固件，当前型号为 KRVA615";
    QTest::newRow("not an image") << "not an image" << "它不是固件文件";
    QTest::newRow("empty") << "empty" << "它不是固件文件";
    QTest::newRow("too large") << "too large"
                               << QStringLiteral("文件过大（%1 字节，固件文件最多 %2 字节）")
                                      .arg(UpgradeDlg::kMaxImageBytes + 1)
                                      .arg(UpgradeDlg::kMaxImageBytes);
    QTest::newRow("a FIFO") << "fifo" << "这不是普通文件（而是管道、设备或套接字）";
}

// Picked through the file dialog after a valid image: the field, the table,
// the remembered path and the bytes an upgrade sends all belong to the image
// that is adopted; a rejected file is named with its cause.
void TestUpgradeDlg::pickedAfterAValidImage()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    Device device;
    Upgrade u;
    const QByteArray first = image("KRVA615", {{"mcu1", 0x0101, 30}});
    const QString firstPath = u.writeFile(QStringLiteral("first.bin"), first);
    u.dlg->openWithPath(firstPath);
    QCOMPARE(u.field()->text(), firstPath);

    const QString picked = u.dir.filePath(QStringLiteral("picked.bin"));
    QByteArray bytes;
    if (kind == QLatin1String("valid")) {
        bytes = image("KRVA615", {{"mcu1", 0x0202, 50}, {"dsp", 0x0300, 20}});
    } else if (kind == QLatin1String("damaged")) {
        bytes = first;
        bytes[bytes.size() - 5] = char(bytes[bytes.size() - 5] ^ 0x40);  // one byte of the item's data
    } else if (kind == QLatin1String("another model")) {
        bytes = image("TM702", {{"mcu1", 0x0202, 50}});
    } else if (kind == QLatin1String("not an image")) {
        bytes = QByteArray("These are the notes of the installer, not a firmware image at all.\n");
    } else if (kind == QLatin1String("empty")) {
        bytes = QByteArray("");
    }
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(picked).constData(), 0600), 0);
    } else if (kind == QLatin1String("too large")) {
        QFile big(picked);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(UpgradeDlg::kMaxImageBytes + 1));  // sparse: nothing is written
    } else {
        u.writeFile(QStringLiteral("picked.bin"), bytes);
    }

    QSignalSpy newPath(u.dlg.get(), &UpgradeDlg::si_newPath);
    ModalAnswers answers;
    answers.add([picked](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        // As the user does: the name typed into the dialog's name box, then OK.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        edit->setText(picked);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    QTest::mouseClick(qobject_cast<QPushButton*>(u.widget("pushButton")), Qt::LeftButton);

    const bool adopted = reason.isEmpty();
    QCOMPARE(answers.seen.size(), size_t(adopted ? 1 : 2));  // the file dialog, then the box
    QCOMPARE(answers.seen[0].title, QStringLiteral("选择固件文件"));
    if (!adopted) {
        QCOMPARE(answers.seen[1].title, QStringLiteral("错误提示"));
        QCOMPARE(answers.seen[1].text,
                 QStringLiteral("未采用固件文件 %1：%2。").arg(QDir::toNativeSeparators(picked), reason));
    }
    QCOMPARE(u.field()->text(), adopted ? picked : firstPath);
    QCOMPARE(newPath.size(), adopted ? 1 : 0);
    if (adopted)
        QCOMPARE(newPath[0][0].toString(), picked);
    QCOMPARE(u.table->rowCount(), adopted ? 2 : 1);
    QCOMPARE(u.cell(0, 1), QStringLiteral("mcu1"));
    QCOMPARE(u.cell(0, 2), adopted ? QStringLiteral("2.2") : QStringLiteral("1.1"));

    u.check(0)->setChecked(true);
    u.start();
    u.waitForEnd();
    QCOMPARE(u.state(0)->text(), QStringLiteral("成功"));
    const auto received = dsp_sim::ota_received(device.sim());
    QCOMPARE(received.size(), size_t(1));
    const QByteArray source = adopted ? bytes : first;
    // The item's data: the last bytes of an image of one item, or of the
    // first item of two.
    const int dataBytes = adopted ? 50 : 30;
    const QByteArray expected = source.mid(40 + 16, dataBytes);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(received[0].data.data()), int(received[0].data.size())),
             expected);
}

// The versions shown are those the processor reports after the upgrade.
void TestUpgradeDlg::versionsAreReadAgainAfterAnUpgrade()
{
    Device device;
    dsp_sim::ota_set_versions(device.sim(), {{"MCU1", 0x0105}});
    Upgrade u;
    QCOMPARE(u.versionLines(), (QStringList{"MCU1 01.05", ""}));
    u.open(image("KRVA615", {{"mcu1", 0x0106, 30}}));
    dsp_sim::ota_set_versions(device.sim(), {{"MCU1", 0x0106}});
    u.check(0)->setChecked(true);
    u.start();
    u.waitForEnd();
    QCOMPARE(u.versionLines(), (QStringList{"MCU1 01.06", ""}));
}

// Also after a new file replaced checked rows: nothing is selected.
void TestUpgradeDlg::runWithNothingChecked()
{
    Device device;
    Upgrade u;
    u.open(image("KRVA615", kTwoItems));
    u.check(0)->setChecked(true);
    u.open(image("KRVA615", kTwoItems));
    QVERIFY(!u.check(0)->isChecked());
    u.start();
    u.waitForEnd();
    QVERIFY(u.widget("upgradeBtn")->isVisibleTo(u.dlg.get()));
    QVERIFY(u.widget("tips")->isHidden());
    QVERIFY(dsp_sim::ota_received(device.sim()).empty());
}

// The link was lost while the dialog stayed open: Upgrade and a row's
// retry say the processor is not connected, once, and send nothing.
void TestUpgradeDlg::upgradeAfterALossSaysNotConnected()
{
    Device device;
    Upgrade u;
    u.open(image("KRVA615", kTwoItems));
    u.check(0)->setChecked(true);
    u.check(1)->setChecked(true);
    AppData::deviceLinked = false;  // as the window leaves it after a loss
    ModalAnswers answers;
    u.start();
    QVERIFY(!u.dlg->isUpgrading());
    QCOMPARE(answers.seen.size(), size_t(1));
    QCOMPARE(answers.seen[0].text, failuretexts::deviceErrorText(XDSP_ERR_NOT_CONNECTED));
    QVERIFY(dsp_sim::ota_received(device.sim()).empty());
    AppData::deviceLinked = true;
}

void TestUpgradeDlg::failedItemIsRetriedAlone()
{
    Device device;
    Upgrade u;
    u.open(image("KRVA615", kTwoItems));  // rows: mcu1, dsp
    u.check(0)->setChecked(true);
    u.check(1)->setChecked(true);
    device.sim().add_fault(cmd_id::kOtaData, dsp_sim::Fault::answer(dsp_sim::status::kRefused), 1);  // mcu1's start

    ModalAnswers answers;
    u.start();
    u.waitForEnd();
    QCOMPARE(u.state(0)->text(), QStringLiteral("重试"));
    QVERIFY(u.state(0)->isEnabled());
    QCOMPARE(u.state(1)->text(), QStringLiteral("成功"));
    QVERIFY(!u.state(1)->isEnabled());
    QCOMPARE(u.bar(1)->value(), 100);
    QCOMPARE(answers.seen.size(), size_t(1));
    QCOMPARE(answers.seen[0].title, QStringLiteral("错误提示"));
    QVERIFY(!answers.seen[0].text.isEmpty());
    QCOMPARE(receivedNames(device), QStringList{"dsp"});  // the refused start is not taken

    dsp_sim::ota_clear_received(device.sim());
    u.state(0)->click();
    u.waitForEnd();
    QCOMPARE(u.state(0)->text(), QStringLiteral("成功"));
    QCOMPARE(u.bar(0)->value(), 100);
    QCOMPARE(receivedNames(device), QStringList{"mcu1"});
    const auto received = dsp_sim::ota_received(device.sim());
    QCOMPARE(int(received[0].data.size()), 40);
    QCOMPARE(int(received[0].start_flag), 1);
    QCOMPARE(answers.seen.size(), size_t(1));
}

void TestUpgradeDlg::inputIsBlockedWhileRunning()
{
    Device device;
    InputCounter mainWindow;
    Upgrade u(&mainWindow);  // opened over the main window, which it holds off by itself
    u.dlg->show();
    u.open(image("KRVA615", kTwoItems));
    u.check(1)->setChecked(true);
    device.sim().add_fault(cmd_id::kOtaData, dsp_sim::Fault::hold(), 1);  // the start waits

    u.start();
    QTRY_COMPARE(device.sim().held_count(), size_t(1));
    QVERIFY(u.dlg->isUpgrading());
    QVERIFY(u.widget("cancerBtn")->isHidden());
    QVERIFY(u.widget("pushButton_close")->isHidden());
    QVERIFY(u.widget("upgradeBtn")->isHidden());
    QVERIFY(!u.widget("tips")->isHidden());

    QTest::keyClick(u.dlg.get(), Qt::Key_Escape);
    QVERIFY(!u.dlg->close());
    QVERIFY(u.dlg->isVisible());
    QTest::mouseClick(&mainWindow, Qt::LeftButton);
    QCOMPARE(mainWindow.presses, 0);
    QObject* filter = u.dlg.get();
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QVERIFY(filter->eventFilter(u.table, &wheel));
    u.check(0)->setChecked(true);  // put back at once
    QVERIFY(!u.check(0)->isChecked());

    device.sim().release_held();
    u.waitForEnd();
    QCOMPARE(u.state(1)->text(), QStringLiteral("成功"));
    QTest::mouseClick(&mainWindow, Qt::LeftButton);
    QCOMPARE(mainWindow.presses, 1);
    QVERIFY(u.dlg->close());
}

// The main window (the dialog's parent) may go away while a run goes on:
// the dialog waits for its thread, and the progress callback no longer
// reaches it.
void TestUpgradeDlg::dialogGoneMidRun()
{
    Device device;
    auto u = std::make_unique<Upgrade>();
    u->open(image("KRVA615", kTwoItems));
    u->check(0)->setChecked(true);
    u->check(1)->setChecked(true);
    device.sim().add_fault(cmd_id::kOtaData, dsp_sim::Fault::delay_by(std::chrono::milliseconds(100)), 1);
    u->start();
    QVERIFY(u->dlg->isUpgrading());
    QTRY_VERIFY(!device.requests(cmd_id::kOtaData).empty());  // the first item is under way
    u.reset();
    QCOMPARE(UpgradeDlg::activeDialog.load(), static_cast<UpgradeDlg*>(nullptr));
    UpgradeDlg::otaProgress(50);  // reaches nothing
    QCOMPARE(receivedNames(device), (QStringList{"mcu1", "dsp"}));
}

QTEST_MAIN(TestUpgradeDlg)
#include "test_upgradedlg.moc"
