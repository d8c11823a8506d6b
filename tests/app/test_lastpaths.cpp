// Remembered paths: "./info.txt" read by position and rewritten whole.
#include "lastpaths.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextCodec>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString* const kPaths[5] = {&lastUpgradePath, &lastLoadLocalScenePath, &lastLoadWholeScenePath,
                            &lastSaveLocalScenePath, &lastSaveWholeScenePath};

void resetPaths()
{
    for (QString* p : kPaths)
        *p = defaultLastPath();
}

QStringList currentPaths()
{
    QStringList list;
    for (QString* p : kPaths)
        list << *p;
    return list;
}

void setPaths(const QStringList& list)
{
    for (int i = 0; i < 5; ++i)
        *kPaths[i] = list.value(i);
}

QByteArray fileBytes(const QString& text)
{
    return text.toUtf8();
}

QByteArray readInfo()
{
    QFile f(QStringLiteral("info.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Where every path starts: the user's home folder.
const QString C = QDir::homePath();

} // namespace

class TestLastPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void load_data();
    void load();
    void missingFileIsCreatedEmpty();
    void saveWritesFiveEntries();
    void roundTrip();
    void localCodePage();
    void notAFileOfTheUsersOwn_data();
    void notAFileOfTheUsersOwn();
    void anotherUsersFile();

private:
    QString m_startDir;
    QTextCodec* m_codec = nullptr;
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestLastPaths::initTestCase()
{
    m_startDir = QDir::currentPath();
    m_codec = QTextCodec::codecForLocale();
}

void TestLastPaths::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    resetPaths();
}

void TestLastPaths::cleanup()
{
    QDir::setCurrent(m_startDir);
    m_dir.reset();
    QTextCodec::setCodecForLocale(m_codec);
    resetPaths();
}

void TestLastPaths::cleanupTestCase()
{
    QDir::setCurrent(m_startDir);
}

void TestLastPaths::load_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("empty file") << QByteArray() << QStringList{C, C, C, C, C};
    // A file from where the dialogs start at a drive: its start value is
    // the home folder here, a real path on that drive stays as it is.
    QTest::newRow("drive start values")
        << fileBytes("upgradeFileName::C:/;\r\nload_local_sceneFileName::C:/s/b.tqc;\r\n"
                     "load_whole_sceneFileName::C:/;\r\nsave_local_sceneFileName::C:;\r\n"
                     "save_whole_sceneFileName::C:/;\r\n")
        << QStringList{C, "C:/s/b.tqc", C, "C:", C};
    QTest::newRow("five entries, CR LF")
        << fileBytes("upgradeFileName::/fw/a.bin;\r\nload_local_sceneFileName::/s/b.tqc;\r\n"
                     "load_whole_sceneFileName::/s/c.tqw;\r\nsave_local_sceneFileName::/s/d.tqc;\r\n"
                     "save_whole_sceneFileName::/s/e.tqw;\r\n")
        << QStringList{"/fw/a.bin", "/s/b.tqc", "/s/c.tqw", "/s/d.tqc", "/s/e.tqw"};
    QTest::newRow("no line breaks")
        << fileBytes("upgradeFileName::A;load_local_sceneFileName::B;load_whole_sceneFileName::C;"
                     "save_local_sceneFileName::D;save_whole_sceneFileName::E;")
        << QStringList{"A", "B", "C", "D", "E"};
    // Position decides, not the key.
    QTest::newRow("keys not compared")
        << fileBytes("x::P0;\ny::P1;\nz::P2;\nw::P3;\nv::P4;\n")
        << QStringList{"P0", "P1", "P2", "P3", "P4"};
    // Only the firmware entry, without a line break: the others stay.
    QTest::newRow("one entry, no line break")
        << fileBytes("upgradeFileName::D:/fw.bin;") << QStringList{"D:/fw.bin", C, C, C, C};
    // The same entry followed by CR LF: the line break is a field of its own
    // without "::", which holds no path.
    QTest::newRow("one entry, CR LF after the ;")
        << fileBytes("upgradeFileName::D:/fw.bin;\r\n") << QStringList{"D:/fw.bin", C, C, C, C};
    // A ";" inside a path cuts it and shifts the fields after it.
    QTest::newRow("path with ;")
        << fileBytes("upgradeFileName::A;\r\nload_local_sceneFileName::B1;B2;\r\n"
                     "load_whole_sceneFileName::C;\r\nsave_local_sceneFileName::D;\r\n"
                     "save_whole_sceneFileName::E;\r\n")
        << QStringList{"A", "B1", C, "C", "D"};
    QTest::newRow("field without ::")
        << fileBytes("upgradeFileName=D:/fw.bin;\r\n") << QStringList{C, C, C, C, C};
    QTest::newRow("field without :: before a good one")
        << fileBytes("upgradeFileName=D:/fw.bin;load_local_sceneFileName::B;")
        << QStringList{C, "B", C, C, C};
    // Bytes no file dialog gives, with separators among them: no path.
    QTest::newRow("binary garbage")
        << QByteArray("\x01\x9c::\xff\xfe;\x80::\x1b[2J;k::\xc3(;k::a\x07" "b;k::\xed\xa0\x80;")
        << QStringList{C, C, C, C, C};
    QTest::newRow("empty field keeps the path")
        << fileBytes("upgradeFileName::A;;load_whole_sceneFileName::C;")
        << QStringList{"A", C, "C", C, C};
    QTest::newRow("value cut at a second ::")
        << fileBytes("upgradeFileName::a::b;") << QStringList{"a", C, C, C, C};
    QTest::newRow("text ends at a NUL byte")
        << QByteArray("upgradeFileName::A;\r\nload_local_sceneFileName::B") + '\0'
               + QByteArray("X;\r\nload_whole_sceneFileName::W;\r\n")
        << QStringList{"A", "B", C, C, C};
    QTest::newRow("non-ASCII in the local code page")
        << fileBytes(QStringLiteral("upgradeFileName::/home/用户/固件.bin;\r\n"
                                    "load_local_sceneFileName::/médias/é.tqc;"))
        << QStringList{QStringLiteral("/home/用户/固件.bin"), QStringLiteral("/médias/é.tqc"), C, C, C};
}

void TestLastPaths::load()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, paths);
    {
        QFile f(QStringLiteral("info.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), qint64(content.size()));
    }
    loadLastPaths();
    QCOMPARE(currentPaths(), paths);
    // Reading never changes the file.
    QCOMPARE(readInfo(), content);
}

void TestLastPaths::missingFileIsCreatedEmpty()
{
    loadLastPaths();
    QCOMPARE(currentPaths(), (QStringList{C, C, C, C, C}));
    QVERIFY(QFile::exists(QStringLiteral("info.txt")));
    QCOMPARE(readInfo(), QByteArray());
}

void TestLastPaths::saveWritesFiveEntries()
{
    loadLastPaths();
    lastLoadLocalScenePath = QStringLiteral("/scenes/a.tqc");
    saveLastPaths();
    const QByteArray home = C.toLocal8Bit();
    QVERIFY(!home.isEmpty() && home != "C:/");
    QCOMPARE(readInfo(), "upgradeFileName::" + home + ";\r\n"
                         "load_local_sceneFileName::/scenes/a.tqc;\r\n"
                         "load_whole_sceneFileName::" + home + ";\r\n"
                         "save_local_sceneFileName::" + home + ";\r\n"
                         "save_whole_sceneFileName::" + home + ";\r\n");
    // The new file replaced the old one; nothing else is left in the folder.
    QCOMPARE(QDir::current().entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"info.txt"});
}

void TestLastPaths::roundTrip()
{
    const QStringList paths = {QStringLiteral("/fw/v 1.2/a.bin"), QStringLiteral("/home/用户/场景.tqc"),
                               QStringLiteral("D:/x/y.tqw"), QString(), QStringLiteral("/s/e.tqw")};
    setPaths(paths);
    saveLastPaths();
    const QByteArray bytes = readInfo();
    resetPaths();
    loadLastPaths();
    // An empty path reads back as "" too (the field still holds its key).
    QCOMPARE(currentPaths(), paths);
    saveLastPaths();
    QCOMPARE(readInfo(), bytes);
}

void TestLastPaths::localCodePage()
{
    // Paths survive only when the local code page can represent them.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    lastUpgradePath = QStringLiteral("/médias/fw.bin");
    lastLoadLocalScenePath = QStringLiteral("/固件/a.tqc");
    saveLastPaths();
    QVERIFY(readInfo().startsWith("upgradeFileName::/m\xe9" "dias/fw.bin;\r\n"));
    resetPaths();
    loadLastPaths();
    QCOMPARE(lastUpgradePath, QStringLiteral("/médias/fw.bin"));
    QCOMPARE(lastLoadLocalScenePath, QStringLiteral("/?" "?/a.tqc"));
}

namespace {

// What the code under test writes to standard error meanwhile.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        m_file.open();
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { release(); }
    QByteArray text()
    {
        release();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void release()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

// Whatever another user or a mistake puts at ./info.txt: the paths keep
// their defaults, it is said in one line, nothing is read through a link or
// waited on, and a save leaves it and what it leads to as they were; only
// a regular file of the user's own is replaced, as any such file is.
void TestLastPaths::notAFileOfTheUsersOwn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("replaced");  // by the save
    QTest::newRow("symlink to the user's file") << "link to file" << false;
    QTest::newRow("symlink to /dev/zero") << "link to zero" << false;
    QTest::newRow("dangling symlink") << "dangling link" << false;
    QTest::newRow("named pipe") << "fifo" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("200 MB file") << "large" << true;
}

void TestLastPaths::notAFileOfTheUsersOwn()
{
    QFETCH(QString, kind);
    QFETCH(bool, replaced);
    // The user's file elsewhere, holding what would be start paths.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString victim = elsewhere.filePath(QStringLiteral("notes.txt"));
    const QByteArray victimText = "upgradeFileName::/etc;load_local_sceneFileName::/root;";
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(victimText);
    }
    const QByteArray info = "info.txt";
    if (kind == QLatin1String("link to file"))
        QCOMPARE(::symlink(QFile::encodeName(victim).constData(), info.constData()), 0);
    else if (kind == QLatin1String("link to zero"))
        QCOMPARE(::symlink("/dev/zero", info.constData()), 0);
    else if (kind == QLatin1String("dangling link"))
        QCOMPARE(::symlink(QFile::encodeName(elsewhere.filePath(QStringLiteral("none"))).constData(),
                           info.constData()), 0);
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(info.constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir::current().mkdir(QStringLiteral("info.txt")));
    else if (kind == QLatin1String("large")) {
        QFile big(QStringLiteral("info.txt"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write("upgradeFileName::/fw/a.bin;");
        QVERIFY(big.resize(200LL * 1024 * 1024));  // sparse
    }
    struct stat before;
    QCOMPARE(::lstat(info.constData(), &before), 0);

    {
        StderrCapture err;
        loadLastPaths();
        const QList<QByteArray> lines = err.text().split('\n');
        QCOMPARE(lines.size(), 2);  // one line and its end
        QVERIFY2(lines[0].contains("./info.txt"), lines[0].constData());
    }
    QCOMPARE(currentPaths(), (QStringList{C, C, C, C, C}));

    lastUpgradePath = QStringLiteral("/fw/new.bin");
    saveLastPaths();
    struct stat after;
    QCOMPARE(::lstat(info.constData(), &after), 0);
    if (replaced) {
        QVERIFY(readInfo().startsWith("upgradeFileName::/fw/new.bin;\r\n"));
    } else {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_size, before.st_size);
    }
    QFile f(victim);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), victimText);
    QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("none"))));
    // No temporary file is left behind.
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"info.txt"});
}

// A file of another owner, as another user of a shared folder leaves it:
// only root can make one, so elsewhere the case is not run.
void TestLastPaths::anotherUsersFile()
{
    if (::geteuid() != 0)
        QSKIP("making a file of another owner needs root");
    const QByteArray text = "upgradeFileName::/elsewhere/fw.bin;";
    {
        QFile f(QStringLiteral("info.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QCOMPARE(::chown("info.txt", 65534, 65534), 0);
    QCOMPARE(::chmod("info.txt", 0666), 0);
    {
        StderrCapture err;
        loadLastPaths();
        QVERIFY(err.text().contains("./info.txt"));
    }
    QCOMPARE(currentPaths(), (QStringList{C, C, C, C, C}));
    lastUpgradePath = QStringLiteral("/fw/new.bin");
    saveLastPaths();
    QFile f(QStringLiteral("info.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), text);
    struct stat st;
    QCOMPARE(::stat("info.txt", &st), 0);
    QCOMPARE(st.st_uid, uid_t(65534));
}

QTEST_GUILESS_MAIN(TestLastPaths)
#include "test_lastpaths.moc"
