// One instance of the program: the lock-file guard in one process, and the
// simulated program started twice.
#include "singleinstance.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void secondGuardSeesTheFirst();
    void lockOfADeadProcessIsTakenOver();
    void secondProcessExitsWhileTheFirstWaits();
};

void SingleInstanceTest::secondGuardSeesTheFirst()
{
    const QString id = QStringLiteral("talvorine-test-%1").arg(QCoreApplication::applicationPid());
    {
        SingleInstance first(id);
        QVERIFY(!first.isRunning());
        QVERIFY(!first.isRunning());  // the same answer again
        QVERIFY(QFile::exists(first.lockFilePath()));
        SingleInstance second(id);
        QVERIFY(second.isRunning());
        SingleInstance other(id + QStringLiteral("-other"));
        QVERIFY(!other.isRunning());
    }
    // The first has ended: the next one runs.
    SingleInstance next(id);
    QVERIFY(!next.isRunning());
}

void SingleInstanceTest::lockOfADeadProcessIsTakenOver()
{
    const QString id = QStringLiteral("talvorine-test-stale-%1").arg(QCoreApplication::applicationPid());
    const QString path = SingleInstance::lockFilePath(id);
    // A lock written by a process that has ended (crashed without cleaning up).
    QProcess dead;
    dead.start(QStringLiteral("true"), QStringList());
    QVERIFY(dead.waitForFinished(5000));
    const qint64 deadPid = dead.processId() ? dead.processId() : 999999;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::number(deadPid) + "\ntalvorine\n" + QSysInfo::machineHostName().toLocal8Bit() + "\n");
    }
    SingleInstance guard(id);
    QVERIFY(!guard.isRunning());
}

void SingleInstanceTest::secondProcessExitsWhileTheFirstWaits()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), tmp.path());  // the lock lives here
    env.remove(QStringLiteral("TALVORINE_SIM_MODEL"));  // the model dialog is shown
    // In a sanitizer build, Qt's platform plugin leaves its screen behind at
    // exit, which would turn the exit code into the leak checker's.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(tmp.path());
    first.start(QStringLiteral(TALVORINE_SIM_EXE), QStringList());
    QVERIFY(first.waitForStarted(10000));
    // Past the guard: the lock is taken and the model dialog opens.
    QByteArray firstOutput;
    QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAllStandardOutput()).contains("choose the model"), 10000);
    QVERIFY(!QDir(tmp.path()).entryList({QStringLiteral("talvorine-*.lock")}, QDir::Files).isEmpty());

    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(tmp.path());
    second.start(QStringLiteral(TALVORINE_SIM_EXE), QStringList());
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!second.readAllStandardOutput().contains("choose the model"));  // it went no further

    QCOMPARE(first.state(), QProcess::Running);  // still at the model dialog
    first.kill();
    QVERIFY(first.waitForFinished(10000));
}

QTEST_MAIN(SingleInstanceTest)
#include "test_singleinstance.moc"
