// One instance of the program: the lock-file guard in one process, and the
// simulated program started twice.
#include "singleinstance.h"

#include <QtTest>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondGuardSeesTheFirst();
    void lockOfADeadProcessIsTakenOver();
    void lockFolder_data();
    void lockFolder();
    void notALockOfTheUsersOwn_data();
    void notALockOfTheUsersOwn();
    void secondProcessExitsWhileTheFirstWaits_data();
    void secondProcessExitsWhileTheFirstWaits();

private:
    // Each case has a temporary directory and no runtime folder of its own.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QByteArray m_savedTmp;
    QByteArray m_savedRuntime;
};

void SingleInstanceTest::init()
{
    m_savedTmp = qgetenv("TMPDIR");
    m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    qputenv("TMPDIR", QFile::encodeName(m_tmp->path()));
    qunsetenv("XDG_RUNTIME_DIR");
}

void SingleInstanceTest::cleanup()
{
    if (m_savedTmp.isNull()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", m_savedTmp);
    if (m_savedRuntime.isNull()) qunsetenv("XDG_RUNTIME_DIR"); else qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    m_tmp.reset();
}

namespace {

QString ownFolder(const QString& tmp)
{
    return QDir(tmp).filePath(QStringLiteral("talvorine-%1").arg(::geteuid()));
}

// The id the program takes for an executable (SingleInstance::defaultId).
QString idOf(const QString& executable)
{
    const QByteArray digest =
        QCryptographicHash::hash(QFileInfo(executable).canonicalFilePath().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QStringLiteral("talvorine-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

// A lock as a running program on this machine writes it: process 1 never ends.
QByteArray liveLock()
{
    return "1\ntalvorine\n" + QSysInfo::machineHostName().toLocal8Bit() + "\n";
}

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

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

// Where the lock goes: the runtime folder when there is one of the user's
// own, else a folder of the user's own in the temporary directory, made
// private; none (the program runs unguarded) when that name is taken by
// something the user cannot use.
void SingleInstanceTest::lockFolder_data()
{
    QTest::addColumn<QString>("runtime");  // "" unset, "own" a folder of the user's
    QTest::addColumn<QString>("planted");  // what is at <tmp>/talvorine-<uid> beforehand
    QTest::addColumn<QString>("expected"); // "runtime", "own" or "none"
    QTest::newRow("runtime folder") << "own" << "" << "runtime";
    QTest::newRow("runtime folder that is missing") << "missing" << "" << "own";
    QTest::newRow("no runtime folder") << "" << "" << "own";
    QTest::newRow("own folder open to others") << "" << "folder 0777" << "own";
    QTest::newRow("a file at the folder's name") << "" << "file" << "none";
    QTest::newRow("a symlink at the folder's name") << "" << "symlink" << "none";
}

void SingleInstanceTest::lockFolder()
{
    QFETCH(QString, runtime);
    QFETCH(QString, planted);
    QFETCH(QString, expected);
    const QString tmp = m_tmp->path();
    const QString runtimeDir = QDir(tmp).filePath(QStringLiteral("run"));
    if (runtime == QLatin1String("own")) {
        QVERIFY(QDir().mkdir(runtimeDir));
        QVERIFY(QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    if (!runtime.isEmpty()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir));
    const QString folder = ownFolder(tmp);
    const QString elsewhere = QDir(tmp).filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkdir(elsewhere));
    if (planted == QLatin1String("folder 0777")) {
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    } else if (planted == QLatin1String("file")) {
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (planted == QLatin1String("symlink")) {
        QVERIFY(QFile::link(elsewhere, folder));
    }

    const QString id = QStringLiteral("talvorine-test");
    SingleInstance guard(id);
    QVERIFY(!guard.isRunning());
    if (expected == QLatin1String("none")) {
        QVERIFY(guard.lockFilePath().isEmpty());
        QVERIFY(QDir(elsewhere).isEmpty());
        return;
    }
    const QString where = expected == QLatin1String("runtime") ? runtimeDir : folder;
    QCOMPARE(guard.lockFilePath(), QDir(where).filePath(id + QStringLiteral(".lock")));
    QVERIFY(QFileInfo(guard.lockFilePath()).isFile());
    QCOMPARE(modeOf(where) & 0777, mode_t(0700));
    SingleInstance second(id);
    QVERIFY(second.isRunning());
    QVERIFY(second.runningMessage().contains(guard.lockFilePath()));
}

// What is at the lock's name and is no lock of the user's program does not
// keep it from starting; it is put out of the way, and a file a link there
// leads to is left as it was.
void SingleInstanceTest::notALockOfTheUsersOwn_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("symlink to a live lock") << "symlink";
    QTest::newRow("dangling symlink") << "dangling";
    QTest::newRow("folder") << "folder";
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("another user's live lock") << "other owner";
}

void SingleInstanceTest::notALockOfTheUsersOwn()
{
    QFETCH(QString, planted);
    if (planted == QLatin1String("other owner") && ::geteuid() != 0)
        QSKIP("making a file of another owner needs root");
    const QString id = QStringLiteral("talvorine-test");
    const QString path = SingleInstance::lockFilePath(id);
    QVERIFY(!path.isEmpty());
    const QString target = QDir(m_tmp->path()).filePath(QStringLiteral("target.lock"));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(liveLock());
    }
    const QByteArray name = QFile::encodeName(path);
    if (planted == QLatin1String("symlink")) {
        QVERIFY(QFile::link(target, path));
    } else if (planted == QLatin1String("dangling")) {
        QVERIFY(QFile::link(target + QStringLiteral(".none"), path));
    } else if (planted == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (planted == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else {
        QVERIFY(QFile::copy(target, path));
        QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
    }

    SingleInstance guard(id);
    QVERIFY(!guard.isRunning());
    QVERIFY(S_ISREG(modeOf(path)));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), liveLock());
    QVERIFY(!QFile::exists(target + QStringLiteral(".none")));
}

// The program itself, started twice: a second start ends at once with its
// line, while what another user planted at the name of the lock in the
// shared temporary directory, where it used to be, stops neither.
void SingleInstanceTest::secondProcessExitsWhileTheFirstWaits_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("a live lock at the old name") << "file";
    QTest::newRow("a symlink at the old name") << "symlink";
}

void SingleInstanceTest::secondProcessExitsWhileTheFirstWaits()
{
    QFETCH(QString, planted);
    const QString tmp = m_tmp->path();
    const QString oldName = QDir(tmp).filePath(idOf(QStringLiteral(TALVORINE_SIM_EXE)) + QStringLiteral(".lock"));
    const QString victim = QDir(tmp).filePath(QStringLiteral("victim.txt"));
    {
        QFile f(planted == QLatin1String("file") ? oldName : victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(liveLock());
    }
    if (planted == QLatin1String("symlink"))
        QVERIFY(QFile::link(victim, oldName));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), tmp);  // the lock lives under here
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("TALVORINE_SIM_MODEL"));  // the model dialog is shown
    // In a sanitizer build, Qt's platform plugin leaves its screen behind at
    // exit, which would turn the exit code into the leak checker's.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(tmp);
    first.start(QStringLiteral(TALVORINE_SIM_EXE), QStringList());
    QVERIFY(first.waitForStarted(10000));
    // Past the guard: the lock is taken and the model dialog opens.
    QByteArray firstOutput;
    QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAllStandardOutput()).contains("choose the model"), 10000);
    const QStringList locks = QDir(ownFolder(tmp)).entryList({QStringLiteral("talvorine-*.lock")}, QDir::Files);
    QCOMPARE(locks.size(), 1);

    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(tmp);
    second.start(QStringLiteral(TALVORINE_SIM_EXE), QStringList());
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!second.readAllStandardOutput().contains("choose the model"));  // it went no further
    const QByteArray said = second.readAllStandardError();
    QVERIFY2(said.contains("already running (process " + QByteArray::number(first.processId()) + ")"),
             said.constData());
    QVERIFY2(said.contains(QFile::encodeName(QDir(ownFolder(tmp)).filePath(locks.first()))), said.constData());

    QCOMPARE(first.state(), QProcess::Running);  // still at the model dialog
    first.kill();
    QVERIFY(first.waitForFinished(10000));
    // What was planted is as it was.
    QFile f(planted == QLatin1String("file") ? oldName : victim);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), liveLock());
}

QTEST_MAIN(SingleInstanceTest)
#include "test_singleinstance.moc"
