// Remembered paths: "./info.txt" read by position and rewritten whole.
#include "lastpaths.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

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
    void folderInPlaceOfFile();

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
    // without "::", which empties the second path.
    QTest::newRow("one entry, CR LF after the ;")
        << fileBytes("upgradeFileName::D:/fw.bin;\r\n") << QStringList{"D:/fw.bin", "", C, C, C};
    // A ";" inside a path cuts it and shifts the fields after it.
    QTest::newRow("path with ;")
        << fileBytes("upgradeFileName::A;\r\nload_local_sceneFileName::B1;B2;\r\n"
                     "load_whole_sceneFileName::C;\r\nsave_local_sceneFileName::D;\r\n"
                     "save_whole_sceneFileName::E;\r\n")
        << QStringList{"A", "B1", "", "C", "D"};
    QTest::newRow("field without ::")
        << fileBytes("upgradeFileName=D:/fw.bin;\r\n") << QStringList{"", "", C, C, C};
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

void TestLastPaths::folderInPlaceOfFile()
{
    QVERIFY(QDir::current().mkdir(QStringLiteral("info.txt")));
    loadLastPaths();
    QCOMPARE(currentPaths(), (QStringList{C, C, C, C, C}));
    lastUpgradePath = QStringLiteral("/fw/a.bin");
    saveLastPaths();
    QVERIFY(QFileInfo(QStringLiteral("info.txt")).isDir());
    QCOMPARE(QDir::current().entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_GUILESS_MAIN(TestLastPaths)
#include "test_lastpaths.moc"
