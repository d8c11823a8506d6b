// A long operation that has ended, in the window against the simulated
// processor (fake hidapi): while its result box is open, the next link's
// start, progress and failures are not taken for its own.
#include "appdata.h"
#include "lastpaths.h"
#include "quelmoaudio.h"
#include "dialogs/linkprocessdlg.h"

#include "fakehid.h"
#include "xdsp_link_internal.h"
#include "mainwindow_sim.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

QByteArray pathsFile()
{
    QFile file(QStringLiteral("info.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class FinishedOperationsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void failedSaveOutlivesTheNextLink();

private:
    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QuelmoAudio* window = nullptr;
};

void FinishedOperationsTest::initTestCase()
{
    mainwindowsim::initSuite(workDir, 400, 200);
}

void FinishedOperationsTest::cleanup()
{
    if (proc)
        proc->set_silent(false);
    mainwindowsim::closeWindow(window, proc);
}

// A scene save meets a silent processor: its box names the file and says
// nothing was written. While the box is open the keep-alive gives up, the
// processor answers again and the window links anew: that link's progress is
// not the save's, so the failed path is not remembered and no second result
// is shown.
void FinishedOperationsTest::failedSaveOutlivesTheNextLink()
{
    proc = mainwindowsim::plugIn("KRVA524", 0);
    window = mainwindowsim::showWindow();
    mainwindowsim::linkWindow(window);
    if (QTest::currentTestFailed())
        return;
    xdsp_link_set_reply_timeout_ms(300);
    lastSaveLocalScenePath = QStringLiteral("/earlier/current.tqc");
    saveLastPaths();
    const QByteArray pathsBefore = pathsFile();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = QDir(folder.path()).filePath(QStringLiteral("car.tqc"));

    UserStandIn user;
    user.holdBoxes = true;
    bool asked = false;
    user.handler = [&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit || asked)
            return false;
        asked = true;
        edit->setText(target);
        proc->set_silent(true);  // from the save's first request on
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    };

    // Once the save's box is up: the link is lost and made again behind it;
    // then the box is read and closed.
    enum Step { WaitBox, WaitRelink, Done } step = WaitBox;
    int linksWhileOpen = 0;
    bool answering = false;
    QTimer driver;
    driver.setInterval(5);
    connect(&driver, &QTimer::timeout, this, [&] {
        if (step == WaitBox && user.boxes.size() == 1) {
            step = WaitRelink;
            xdsp_keepalive_manual(1);
            xdsp_keepalive_step(60);  // more than 5 s of ticks without a byte
            xdsp_keepalive_manual(0);
        } else if (step == WaitRelink && !answering && window->currentLinkState() == 0) {
            answering = true;
            proc->set_silent(false);
        } else if (step == WaitRelink && answering && window->currentLinkState() == 2) {
            ++linksWhileOpen;
            QTimer::singleShot(300, this, [&] {  // time for a stray result to arrive
                step = Done;
                if (!user.boxes.isEmpty() && user.boxes[0].box)
                    user.boxes[0].box->reject();
            });
            driver.stop();
        }
    });
    driver.start();
    QTimer::singleShot(20000, this, [&] {  // never left waiting
        for (const UserStandIn::Box& b : user.boxes)
            if (b.box)
                b.box->reject();
    });

    window->sl_saveas_local_preset_scene();  // returns once the save's box is closed

    QVERIFY(asked);
    QCOMPARE(step, Done);
    QCOMPARE(linksWhileOpen, 1);
    QCOMPARE(user.boxes.size(), 1);
    const QString text = user.boxes[0].text;
    QVERIFY2(text.contains(QDir::toNativeSeparators(target)), qPrintable(text));
    QCOMPARE(text, QStringLiteral("场景文件 %1 没有保存：处理器没有应答，未写入任何内容。")
                       .arg(QDir::toNativeSeparators(target)));
    QCOMPARE(lastSaveLocalScenePath, QStringLiteral("/earlier/current.tqc"));
    QCOMPARE(pathsFile(), pathsBefore);
    QVERIFY(!QFile::exists(target));
    QCOMPARE(window->currentLinkState(), 2);
    QTest::qWait(100);
    QCOMPARE(user.boxes.size(), 1);
}

QTEST_MAIN(FinishedOperationsTest)
#include "test_finishedoperations.moc"
