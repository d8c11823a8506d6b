// The firmware upgrade dialog against the device library on the simulated
// processor: versions, image files, runs with their rows, the retry, and the
// input blocking while a run goes on.
#include "dialog_sim.h"
#include "firmware_image.h"

#include "appresources.h"
#include "appdata.h"
#include "dialogs/deviceerrorbox.h"
#include "dialogs/upgradedlg.h"

#include "dsp_sim_ota.h"

#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

using dialogsim::Device;
using dialogsim::ModalAnswers;
using firmwareimage::Item;
using firmwareimage::image;

namespace {

constexpr std::uint16_t kOtaData = 0x0502;

struct Upgrade {
    std::unique_ptr<UpgradeDlg> dlg{new UpgradeDlg};
    QTableWidget* table = nullptr;
    QTemporaryDir dir;

    Upgrade()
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
    void filesThatAreNotAdopted_data();
    void filesThatAreNotAdopted();
    void imageOfAnotherModel();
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

void TestUpgradeDlg::filesThatAreNotAdopted_data()
{
    QTest::addColumn<QByteArray>("bytes");  // empty: the path is a directory
    QByteArray badCrc = image("KRVA615", kTwoItems);
    badCrc[39] = char(badCrc[39] ^ 1);
    QTest::newRow("directory") << QByteArray();
    QTest::newRow("empty file") << QByteArray("");
    QTest::newRow("bad CRC") << badCrc;
    QTest::newRow("truncated") << image("KRVA615", kTwoItems).left(100);
}

// Nothing is shown and the previous image stays.
void TestUpgradeDlg::filesThatAreNotAdopted()
{
    QFETCH(QByteArray, bytes);
    Device device;
    Upgrade u;
    u.open(image("KRVA615", {{"mcu1", 0x0101, 10}}));
    ModalAnswers answers;
    const QString path = bytes.isNull() ? u.dir.path() : u.writeFile(QStringLiteral("other.bin"), bytes);
    u.dlg->openWithPath(path);
    QCoreApplication::processEvents();
    QVERIFY(answers.seen.empty());
    QCOMPARE(u.table->rowCount(), 1);
    QCOMPARE(u.cell(0, 1), QStringLiteral("mcu1"));
    QCOMPARE(u.dlg->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->text(), path);
}

void TestUpgradeDlg::imageOfAnotherModel()
{
    Device device;
    Upgrade u;
    u.open(image("KRVA615", {{"mcu1", 0x0101, 10}}));
    ModalAnswers answers;
    u.dlg->openWithPath(u.writeFile(QStringLiteral("tm.bin"), image("TM702", kTwoItems)));
    QCOMPARE(answers.seen.size(), size_t(1));
    QCOMPARE(answers.seen[0].title, QStringLiteral("错误提示"));
    QCOMPARE(answers.seen[0].text, AppData::errorText(XDSP_ERR_FILE_MODEL));
    QCOMPARE(u.table->rowCount(), 1);
    QCOMPARE(u.cell(0, 1), QStringLiteral("mcu1"));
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
    QCOMPARE(answers.seen[0].text, deviceErrorText(XDSP_ERR_NOT_CONNECTED));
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
    device.sim().add_fault(kOtaData, dsp_sim::Fault::answer(dsp_sim::status::kRefused), 1);  // mcu1's start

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
    Upgrade u;
    InputCounter mainWindow;
    mainWindow.installEventFilter(u.dlg.get());
    u.dlg->show();
    u.open(image("KRVA615", kTwoItems));
    u.check(1)->setChecked(true);
    device.sim().add_fault(kOtaData, dsp_sim::Fault::hold(), 1);  // the start waits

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
    device.sim().add_fault(kOtaData, dsp_sim::Fault::delay_by(std::chrono::milliseconds(100)), 1);
    u->start();
    QVERIFY(u->dlg->isUpgrading());
    QTRY_VERIFY(!device.requests(kOtaData).empty());  // the first item is under way
    u.reset();
    QCOMPARE(UpgradeDlg::activeDialog.load(), static_cast<UpgradeDlg*>(nullptr));
    UpgradeDlg::otaProgress(50);  // reaches nothing
    QCOMPARE(receivedNames(device), (QStringList{"mcu1", "dsp"}));
}

QTEST_MAIN(TestUpgradeDlg)
#include "test_upgradedlg.moc"
