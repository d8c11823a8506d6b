// The processor's lock in the main window against the simulated processor
// (fake hidapi): locked data show the overlay and refuse the delay window,
// and the way out of a lock whose password is lost, clearing the data.
#include "appdata.h"
#include "command_ids.h"
#include "quelmoaudio.h"
#include "dialogs/enterjmvalue.h"
#include "dialogs/factorysettingdlg.h"
#include "dialogs/jmscreendlg.h"

#include "dsp_sim_state.h"
#include "fakehid.h"
#include "mainwindow_sim.h"

#include <QtTest>

#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {

// The stand-in acts after its scan: a click that opens a modal window runs
// that window's event loop, and the scan must go on meanwhile.
void clickLater(QPushButton* button)
{
    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
}

} // namespace

class MainWindowLockTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void lockedDataShowOverlayAndRefuseDelay();
    void clearDataLiftsTheLock_data();
    void clearDataLiftsTheLock();

private:
    void openWindow(bool linked)
    {
        proc = mainwindowsim::plugIn("KRVA524", 0);
        window = mainwindowsim::showWindow();
        if (linked)
            mainwindowsim::linkWindow(window);
    }
    template <class T> T* child(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }

    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QuelmoAudio* window = nullptr;
};

void MainWindowLockTest::initTestCase()
{
    mainwindowsim::initSuite(workDir, 60, 200);
}

void MainWindowLockTest::cleanup()
{
    mainwindowsim::closeWindow(window, proc);
}

void MainWindowLockTest::lockedDataShowOverlayAndRefuseDelay()
{
    openWindow(true);
    QCOMPARE(xdsp_encryption_set("abc123", 1), XDSP_OK);
    window->sl_xdsp_dev_link_ret(1);  // the refresh after a link reads the lock

    QVERIFY(window->lockState() != 0);
    QVERIFY(window->lockOverlayShown());
    JMScreenDlg* overlay = window->lockOverlayWidget();
    QVERIFY(overlay && overlay->isVisible());
    QCOMPARE(overlay->text(), QStringLiteral("数据已加密"));
    QCOMPARE(overlay->height(), window->height() - 64);

    mainwindowsim::BoxWatcher boxes;
    child<QPushButton>("DelayBtn")->click();
    QCOMPARE(boxes.texts, QStringList{AppData::errorText(-14)});
    QCOMPARE(xdsp_encryption_set("abc123", 0), XDSP_OK);
}

void MainWindowLockTest::clearDataLiftsTheLock_data()
{
    QTest::addColumn<QString>("answer");  // to the reset question: a button, or "close"
    QTest::addColumn<bool>("cleared");
    QTest::newRow("confirmed") << "sureBtn" << true;
    QTest::newRow("cancelled") << "cancelBtn" << false;
    QTest::newRow("closed") << "close" << false;
}

void MainWindowLockTest::clearDataLiftsTheLock()
{
    QFETCH(QString, answer);
    QFETCH(bool, cleared);
    openWindow(true);
    UserStandIn user;
    QCOMPARE(xdsp_encryption_set("abc123", 1), XDSP_OK);
    window->sl_xdsp_dev_link_ret(1);  // as after a link: the lock is read
    QVERIFY(window->lockOverlayShown());
    proc->clear_log();

    // "Clear Data" in the password dialog asks as the option menu's factory
    // reset does; only a confirmed reset clears the processor's lock with
    // its settings, and nothing reaches the processor before.
    int resetsWhileAsked = -1;
    user.handler = [&](QWidget* w) {
        if (auto* dlg = qobject_cast<EnterJmValue*>(w)) {
            clickLater(dlg->findChild<QPushButton*>(QStringLiteral("pushButton")));
            return true;
        }
        auto* confirm = qobject_cast<FactorySettingDlg*>(w);
        if (!confirm)
            return false;
        resetsWhileAsked = 0;
        for (const dsp_sim::LogEntry& e : proc->log())
            resetsWhileAsked += e.dir == dsp_sim::LogEntry::Dir::Request && e.command == cmd_id::kFactoryReset;
        if (answer == QLatin1String("close"))
            QMetaObject::invokeMethod(confirm, "close", Qt::QueuedConnection);
        else
            clickLater(confirm->findChild<QPushButton*>(answer));
        return true;
    };
    window->sl_JMValue_show();  // returns once the reset is done and the dialog closed
    QCOMPARE(resetsWhileAsked, 0);
    int resets = 0;
    for (const dsp_sim::LogEntry& e : proc->log())
        resets += e.dir == dsp_sim::LogEntry::Dir::Request && e.command == cmd_id::kFactoryReset;
    QCOMPARE(resets, cleared ? 1 : 0);
    QCOMPARE(window->lockState(), cleared ? 0 : 1);
    QCOMPARE(window->lockOverlayShown(), !cleared);
    QCOMPARE(window->lockOverlayWidget()->isVisible(), !cleared);
    QCOMPARE(proc->state().lock[dsp_sim::lock_rec::kFlag] != 0, !cleared);
    QVERIFY(user.boxes.isEmpty());
    QCOMPARE(window->currentLinkState(), 2);
}

QTEST_MAIN(MainWindowLockTest)
#include "test_mainwindow_lock.moc"
