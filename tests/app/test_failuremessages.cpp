// What the failure boxes of the main window say and how long they stay, at
// the window level against the simulated processor (fake hidapi): a link
// that gives up, a processor pulled out in the middle of a long operation,
// a device the user may not open; and which boxes the next link attempt
// takes away.
#include "appdata.h"
#include "command_ids.h"
#include "lastpaths.h"
#include "msgworker.h"
#include "quelmoaudio.h"
#include "failuretexts.h"
#include "dialogs/devscenedlg.h"
#include "dialogs/factorysettingdlg.h"
#include "dialogs/linkprocessdlg.h"
#include "dialogs/nodevinfodlg.h"
#include "dialogs/upgradedlg.h"

#include "fakehid.h"
#include "firmware_image.h"
#include "mainwindow_sim.h"
#include "xdsp_link_internal.h"

#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <functional>
#include <memory>

namespace {

constexpr quint16 kVendor = 0x1234;
constexpr quint16 kProduct = 0x1000;

FakeDeviceNotifier* gNotifier = nullptr;

// Done after the stand-in's scan: what it starts may run a loop of its own.
void later(const std::function<void()>& action)
{
    QTimer::singleShot(0, action);
}

bool answerFileDialog(QWidget* w, const QString& path)
{
    auto* dialog = qobject_cast<QFileDialog*>(w);
    auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!edit)
        return false;
    edit->setText(path);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return true;
}

// The text of the status a processor that is not connected reports.
QString disconnectedText()
{
    return AppData::errorText(XDSP_ERR_NO_DEVICE);
}

} // namespace

class FailureMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void messages_data();
    void messages();
    void lostLinkMidOperation_data();
    void lostLinkMidOperation();
    void resetConfirmationGoesBeforeTheProgress();
    void linkBoxGivesWayToTheNextAttempt();
    void operationBoxOutlivesTheNextAttempt();
    void permissionBoxCommand();

private:
    void link();
    // Runs the operation in the window as the user starts it; the
    // processor is pulled out as it takes the unplugAt-th report.
    void runOperation(const QString& operation, unsigned unplugAt);

    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QuelmoAudio* window = nullptr;
    std::unique_ptr<UserStandIn> user;
};

void FailureMessagesTest::initTestCase()
{
    mainwindowsim::initSuite(workDir, 400, 100, mainwindowsim::fakeNotifiers(&gNotifier));
}

void FailureMessagesTest::init()
{
    proc = mainwindowsim::plugIn("KRVA524", 0);
    proc->with_state([](dsp_sim::State& s) { s.preset_names[0] = "Alpha"; });
    fakehid::refuse_open(false);
    fakehid::unplug_at_write(0);
    fakehid::reset_counters();
    user = std::make_unique<UserStandIn>();
    window = QuelmoAudio::getInstance();
    window->show();
}

void FailureMessagesTest::cleanup()
{
    user.reset();
    mainwindowsim::closeWindow(window, proc);
    fakehid::unplug_at_write(0);
    fakehid::refuse_open(false);
    gNotifier = nullptr;
    QCOMPARE(fakehid::open_handles(), 0);
}

void FailureMessagesTest::link()
{
    mainwindowsim::linkWindow(window);
    xdsp_link_set_reply_timeout_ms(500);  // a request cut off ends soon
}

// --- What the boxes say, in the three languages --------------------------------

void FailureMessagesTest::messages_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("hans");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("hant");

    QTest::newRow("link: no answer three times")
        << "link -10" << QStringLiteral("处理器没有应答。\n按“未连接”按钮可再次连接。")
        << QStringLiteral("The processor did not answer.\nPress the “Unconnected” button to link again.")
        << QStringLiteral("處理器沒有應答。\n按「未連線」按鈕可再次連線。");
    QTest::newRow("link: bad handshake three times")
        << "link -2" << QStringLiteral("连接失败，error：-2！\n按“未连接”按钮可再次连接。")
        << QStringLiteral("Connection failed, error: -2!\nPress the “Unconnected” button to link again.")
        << QStringLiteral("連線失敗，error：-2！\n按「未連線」按鈕可再次連線。");
    QTest::newRow("link: a processor of another model")
        << "link -13" << QStringLiteral("该型号不可使用！") << QStringLiteral("This model is not available!")
        << QStringLiteral("該型號不可使用！");
    QTest::newRow("operation: time-out, link up")
        << "operation linked -10" << QStringLiteral("超时！") << QStringLiteral("Time out!")
        << QStringLiteral("超時！");
    QTest::newRow("operation: time-out, link lost")
        << "operation unlinked -10" << QStringLiteral("设备未连接到电脑！")
        << QStringLiteral("The device is not connected to the computer!") << QStringLiteral("裝置未連線到電腦！");
    QTest::newRow("operation: write failed, link lost")
        << "operation unlinked -1" << QStringLiteral("设备未连接到电脑！")
        << QStringLiteral("The device is not connected to the computer!") << QStringLiteral("裝置未連線到電腦！");
    QTest::newRow("operation: no link")
        << "operation linked -2" << QStringLiteral("设备未连接到电脑！")
        << QStringLiteral("The device is not connected to the computer!") << QStringLiteral("裝置未連線到電腦！");
    QTest::newRow("open refused")
        << "open refused" << QStringLiteral("已找到处理器，但无法打开：Permission denied\n"
                                            "请在终端中运行下面的命令安装 udev 规则，然后重新插入处理器：")
        << QStringLiteral("The processor was found but could not be opened: Permission denied\n"
                          "Run the command below in a terminal to install the udev rule, then plug the "
                          "processor in again:")
        << QStringLiteral("已找到處理器，但無法開啟：Permission denied\n"
                          "請在終端機中執行下面的命令安裝 udev 規則，然後重新插入處理器：");
    // A scene file the system refused: the reason in the user's language,
    // or as the system words it when it is none of the common ones.
    QTest::newRow("scene load: no permission")
        << QStringLiteral("scene read %1").arg(EACCES) << QStringLiteral("无法读取文件 /scenes/car.tqc：没有访问权限")
        << QStringLiteral("The file /scenes/car.tqc could not be read: permission is denied")
        << QStringLiteral("無法讀取檔案 /scenes/car.tqc：沒有存取權限");
    QTest::newRow("scene load: no such file")
        << QStringLiteral("scene read %1").arg(ENOENT)
        << QStringLiteral("无法读取文件 /scenes/car.tqc：没有这个文件或文件夹")
        << QStringLiteral("The file /scenes/car.tqc could not be read: there is no such file or folder")
        << QStringLiteral("無法讀取檔案 /scenes/car.tqc：沒有這個檔案或資料夾");
    QTest::newRow("scene save: a folder")
        << QStringLiteral("scene write %1").arg(EISDIR) << QStringLiteral("无法写入文件 /scenes/car.tqc：这是一个文件夹")
        << QStringLiteral("The file /scenes/car.tqc could not be written: it is a folder")
        << QStringLiteral("無法寫入檔案 /scenes/car.tqc：這是一個資料夾");
    QTest::newRow("scene save: disk full")
        << QStringLiteral("scene write %1").arg(ENOSPC) << QStringLiteral("无法写入文件 /scenes/car.tqc：磁盘空间不足")
        << QStringLiteral("The file /scenes/car.tqc could not be written: there is no space left on the disk")
        << QStringLiteral("無法寫入檔案 /scenes/car.tqc：磁碟空間不足");
    QTest::newRow("scene save: read-only file system")
        << QStringLiteral("scene write %1").arg(EROFS) << QStringLiteral("无法写入文件 /scenes/car.tqc：文件系统是只读的")
        << QStringLiteral("The file /scenes/car.tqc could not be written: the file system is read-only")
        << QStringLiteral("無法寫入檔案 /scenes/car.tqc：檔案系統是唯讀的");
    QTest::newRow("scene save: another system error")
        << "scene write busy" << QStringLiteral("无法写入文件 /scenes/car.tqc：Device or resource busy")
        << QStringLiteral("The file /scenes/car.tqc could not be written: Device or resource busy")
        << QStringLiteral("無法寫入檔案 /scenes/car.tqc：Device or resource busy");
}

void FailureMessagesTest::messages()
{
    QFETCH(QString, cause);
    QFETCH(QString, hans);
    QFETCH(QString, english);
    QFETCH(QString, hant);

    const QStringList words = cause.split(QLatin1Char(' '));
    const int code = words.last().toInt();
    const auto text = [&] {
        if (words[0] == QLatin1String("link"))
            return failuretexts::linkErrorText(code);
        if (words[0] == QLatin1String("open"))
            return failuretexts::openFailureText(true, true, QStringLiteral("Permission denied"));
        if (words[0] == QLatin1String("scene")) {
            SceneFileFailure failure;  // the system refused
            failure.writing = words[1] == QLatin1String("write");
            failure.path = QStringLiteral("/scenes/car.tqc");
            // As the worker keeps it: the system's words for the errno.
            failure.reason = words[2] == QLatin1String("busy") ? QStringLiteral("Device or resource busy")
                                                               : qt_error_string(words[2].toInt());
            return failuretexts::sceneFileFailureText(failure);
        }
        AppData::deviceLinked = words[1] == QLatin1String("linked");  // no HID device in use
        const QString t = failuretexts::operationErrorText(code);
        AppData::deviceLinked = false;
        return t;
    };
    QCOMPARE(text(), hans);
    const QList<QPair<const char*, QString>> languages{{":/qt/app_en.qm", english}, {":/qt/app_zh_Hant.qm", hant}};
    for (const auto& language : languages) {
        QTranslator translator;
        QVERIFY(translator.load(QLatin1String(language.first)));
        QCoreApplication::installTranslator(&translator);
        const QString translated = text();
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(translated, language.second);
    }
}

// --- The processor pulled out in the middle of an operation -----------------------

void FailureMessagesTest::runOperation(const QString& operation, unsigned unplugAt)
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString scene = QDir(folder.path()).filePath(QStringLiteral("car.tqc"));
    if (operation == QLatin1String("scene load")) {
        // A scene of this processor to load.
        user->handler = [&](QWidget* w) { return answerFileDialog(w, scene); };
        window->sl_saveas_local_preset_scene();
        QTRY_VERIFY(QFile::exists(scene));
        QVERIFY(user->boxes.isEmpty());
    }
    bool started = false;
    user->handler = [&](QWidget* w) {
        if (answerFileDialog(w, scene)) {
            fakehid::unplug_at_write(unplugAt);
            return true;
        }
        if (auto* confirm = qobject_cast<FactorySettingDlg*>(w)) {
            fakehid::unplug_at_write(unplugAt);
            later([confirm] { confirm->findChild<QPushButton*>(QStringLiteral("sureBtn"))->click(); });
            return true;
        }
        if (auto* presets = qobject_cast<DevSceneDlg*>(w)) {
            if (started)  // the load has ended: leave the list
                return !user->boxes.isEmpty() && QApplication::activeModalWidget() == presets && presets->close();
            started = true;
            auto* table = presets->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
            const QPoint cell = table->visualItemRect(table->item(0, 1)).center();
            later([presets, cell, unplugAt] {
                QMetaObject::invokeMethod(presets, "sl_right_click_menu_show", Q_ARG(QPoint, cell));
                auto* menu = presets->findChild<QMenu*>();
                menu->hide();
                fakehid::unplug_at_write(unplugAt);
                for (QAction* a : menu->actions())
                    if (a->text() == QStringLiteral("加载"))
                        a->trigger();
            });
            return false;
        }
        if (auto* upgrade = qobject_cast<UpgradeDlg*>(w)) {
            if (started)
                return !upgrade->isUpgrading() && !user->boxes.isEmpty() && upgrade->close();
            started = true;
            auto* table = upgrade->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
            for (int row = 0; row < table->rowCount(); ++row)
                table->cellWidget(row, 0)->findChild<QCheckBox*>()->setChecked(true);
            fakehid::unplug_at_write(unplugAt);
            later([upgrade] { upgrade->findChild<QPushButton*>(QStringLiteral("upgradeBtn"))->click(); });
            return false;
        }
        return false;
    };
    if (operation == QLatin1String("firmware item")) {
        // Two items of twenty packets each: the first is cut short, the
        // second finds no link.
        QFile file(QDir(folder.path()).filePath(QStringLiteral("fw.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(firmwareimage::image("KRVA524", {{"dsp", 0x0200, 20 * 302}, {"mcu1", 0x0103, 20 * 302}}));
        file.close();
        lastUpgradePath = file.fileName();
        window->sl_upgrade();
    } else if (operation == QLatin1String("preset load")) {
        window->sl_load_dev_preset_scene();
    } else if (operation == QLatin1String("scene load")) {
        window->sl_load_local_preset_scene();
    } else if (operation == QLatin1String("scene save")) {
        window->sl_saveas_local_preset_scene();
    } else if (operation == QLatin1String("factory reset")) {
        window->sl_reset_show();
    }
    user->handler = nullptr;
}

void FailureMessagesTest::lostLinkMidOperation_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<unsigned>("unplugAt");  // report written as the processor goes
    QTest::addColumn<bool>("awaitingReply");  // else the next write finds it gone
    QTest::newRow("firmware item at 12%") << "firmware item" << 13u << false;
    QTest::newRow("firmware item, a packet unanswered") << "firmware item" << 0u << true;
    QTest::newRow("preset load") << "preset load" << 8u << false;
    QTest::newRow("scene load") << "scene load" << 6u << false;
    QTest::newRow("scene save") << "scene save" << 6u << false;
    QTest::newRow("factory reset") << "factory reset" << 1u << false;
}

void FailureMessagesTest::lostLinkMidOperation()
{
    QFETCH(QString, operation);
    QFETCH(unsigned, unplugAt);
    QFETCH(bool, awaitingReply);

    link();
    if (QTest::currentTestFailed())
        return;
    if (awaitingReply) {
        // Pulled out as the third packet arrives: its answer never comes,
        // and the library waits for it until its time-out.
        auto packets = std::make_shared<int>(0);
        proc->set_request_hook([packets](const dsp_sim::LogEntry& request) {
            if (request.command == cmd_id::kOtaData && ++*packets == 3)
                fakehid::unplug();
        });
    }
    runOperation(operation, unplugAt);
    proc->set_request_hook(nullptr);
    QVERIFY(!fakehid::plugged());  // pulled out during the operation
    QTRY_COMPARE(window->currentLinkState(), 0);
    QTest::qWait(100);  // nothing more to say
    QCOMPARE(user->boxes.size(), 1);
    QCOMPARE(user->boxes[0].text, disconnectedText());
}

// --- How long the boxes stay ---------------------------------------------------------

void FailureMessagesTest::resetConfirmationGoesBeforeTheProgress()
{
    link();
    QPointer<FactorySettingDlg> confirmation;
    int progressPolls = 0;
    bool confirmationSeenMeanwhile = false;
    user->handler = [&](QWidget* w) {
        if (auto* confirm = qobject_cast<FactorySettingDlg*>(w)) {
            confirmation = confirm;
            later([confirm] { confirm->findChild<QPushButton*>(QStringLiteral("sureBtn"))->click(); });
            return true;
        }
        if (qobject_cast<LinkProcessDlg*>(w) && w != window->linkProgressDialog()) {
            ++progressPolls;  // seen on every scan while the reset runs
            confirmationSeenMeanwhile = confirmationSeenMeanwhile || (confirmation && confirmation->isVisible());
        }
        return false;
    };
    window->sl_reset_show();
    QVERIFY(progressPolls > 0);
    QVERIFY(!confirmationSeenMeanwhile);
    QTRY_VERIFY(confirmation.isNull());  // and deleted once it has returned
    QVERIFY(user->boxes.isEmpty());
    QCOMPARE(window->currentLinkState(), 2);
}

// A box the test holds open runs its loop on top of the test, so what the
// user does meanwhile is done by a timer; the call that showed the box
// returns once the box is gone.
void FailureMessagesTest::linkBoxGivesWayToTheNextAttempt()
{
    fakehid::unplug();
    user->holdBoxes = true;
    // The box of the failed open is left open; the processor is plugged in
    // and its device notice starts the next attempt.
    QPointer<NoDevInfoDlg> linkBox;
    bool shown = false;
    QTimer user2;
    user2.setInterval(5);
    connect(&user2, &QTimer::timeout, this, [&] {
        if (shown || user->boxes.isEmpty())
            return;
        shown = true;
        linkBox = user->boxes[0].box;
        proc = mainwindowsim::plugIn("KRVA524", 0);
        gNotifier->post(true, kVendor, kProduct);
    });
    user2.start();
    QTimer::singleShot(10000, this, [&] {
        if (linkBox)
            linkBox->reject();  // not taken away: end the test
    });
    window->sl_open_hid();
    QVERIFY(shown);
    QCOMPARE(user->boxes[0].text, AppData::errorText(XDSP_ERR_NO_DEVICE));
    QVERIFY(linkBox.isNull());
    QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 2, 10000);
    QCOMPARE(user->boxes.size(), 1);
}

void FailureMessagesTest::operationBoxOutlivesTheNextAttempt()
{
    link();
    // A scene save where no file can be made (a folder that is a plain
    // file); the user has not read the box when the link is lost and found
    // again.
    const QString notAFolder = QDir(workDir.path()).filePath(QStringLiteral("plain-file"));
    QFile plain(notAFolder);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    user->holdBoxes = true;
    user->handler = [&](QWidget* w) { return answerFileDialog(w, notAFolder + QStringLiteral("/car.tqc")); };

    QPointer<NoDevInfoDlg> sceneBox;
    unsigned long opens = 0;
    bool lost = false;
    bool outlived = false;
    QTimer user2;
    user2.setInterval(5);
    connect(&user2, &QTimer::timeout, this, [&] {
        if (user->boxes.isEmpty())
            return;
        if (!lost) {
            lost = true;
            sceneBox = user->boxes[0].box;
            opens = fakehid::counters().opens;
            QuelmoAudio::onDeviceReport(XDSP_REPORT_DISCONNECT, nullptr);  // the keep-alive gives up
        } else if (fakehid::counters().opens > opens && window->currentLinkState() == 2) {
            // The next attempt has linked again.
            user2.stop();
            outlived = sceneBox && sceneBox->isVisible();
            if (sceneBox)
                sceneBox->reject();
        }
    });
    user2.start();
    QTimer::singleShot(10000, this, [&] {
        if (sceneBox)
            sceneBox->reject();
    });
    window->sl_saveas_local_preset_scene();  // returns once the box is closed
    QVERIFY(lost);
    QVERIFY(outlived);
    QCOMPARE(user->boxes.size(), 1);
    QVERIFY(user->boxes[0].text.contains(QDir::toNativeSeparators(notAFolder)));
    QTRY_VERIFY(sceneBox.isNull());  // deletes itself once read
}

void FailureMessagesTest::permissionBoxCommand()
{
    fakehid::refuse_open(true);
    window->sl_open_hid();  // the box is closed by the user
    QCOMPARE(user->boxes.size(), 1);
    QPointer<NoDevInfoDlg> box = window->errorBox();  // kept until the next attempt
    QVERIFY(box);

    auto* label = box->findChild<QLabel*>(QStringLiteral("label"));
    QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QVERIFY(!label->text().contains(QLatin1String("udevadm")));  // the command is not wrapped with the text

    auto* command = box->findChild<QPlainTextEdit*>(QStringLiteral("commandEdit"));
    QVERIFY(command && !command->isHidden());
    QVERIFY(command->isReadOnly());
    QVERIFY(command->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(command->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QCOMPARE(command->lineWrapMode(), QPlainTextEdit::NoWrap);
    // Each line ends where the shell goes on with the next: copied, the
    // lines are the one command, every path in one piece.
    const QStringList lines = command->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    for (int i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(lines[i].endsWith(QLatin1String(" |")) || lines[i].endsWith(QLatin1String(" &&")),
                 qPrintable(lines[i]));
    QCOMPARE(lines.join(QLatin1Char(' ')), QString::fromLatin1(failuretexts::kUdevRuleCommand));
    QVERIFY(lines[1].contains(QLatin1String(" /etc/udev/rules.d/70-talvorine.rules ")));
    QVERIFY(box->width() <= box->screen()->availableGeometry().width());

    // No file of the sources is needed: the command writes the rule of the
    // sources' rule file itself, from any folder. Its first part, run by
    // the shell here, gives that rule.
    QFile rules(QStringLiteral(TALVORINE_SOURCE_DIR "/resources/udev/70-talvorine.rules"));
    QVERIFY(rules.open(QIODevice::ReadOnly));
    QString rule;
    for (const QString& line : QString::fromUtf8(rules.readAll()).split(QLatin1Char('\n')))
        if (!line.startsWith(QLatin1Char('#')) && !line.trimmed().isEmpty())
            rule = line;
    QProcess shell;
    shell.setWorkingDirectory(QDir::rootPath());
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), lines[0].chopped(2)});
    QVERIFY(shell.waitForFinished(5000));
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), rule + QLatin1Char('\n'));
    QFile readme(QStringLiteral(TALVORINE_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QVERIFY(readme.readAll().contains(failuretexts::kUdevRuleCommand));

    QCOMPARE(window->currentLinkState(), 0);
}

QTEST_MAIN(FailureMessagesTest)
#include "test_failuremessages.moc"
