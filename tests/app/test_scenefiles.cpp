// Scene files of the window against the simulated processor: the name the
// save dialog gives the file, a target where no file can be made, and which
// save and load paths become the next dialog's start (in memory and in
// "./info.txt").
#include "appdata.h"
#include "command_ids.h"
#include "lastpaths.h"
#include "failuretexts.h"
#include "quelmoaudio.h"
#include "dialogs/linkprocessdlg.h"
#include "dialogs/nodevinfodlg.h"

#include "fakehid.h"
#include "mainwindow_sim.h"

#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <sys/stat.h>

namespace {

// The save dialog as a user answers it: in folder, the typed name, then OK;
// still open after a refused overwrite question, and every later dialog, it
// is cancelled. The overwrite question gets the answer in replace. Where each
// dialog opened (its folder and the name in its box) is in openedAt.
struct SaveAnswers {
    QString folder;
    QString typed;
    bool replace = false;
    int dialogs = 0;
    QStringList openedAt;

    void answerQuestion(QMessageBox* question) const
    {
        QObject* button = question->button(replace ? QMessageBox::Yes : QMessageBox::No);
        QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    }

    bool answerDialog(QWidget* w)
    {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit)
            return false;
        if (!dialog->property("opened").toBool()) {
            dialog->setProperty("opened", true);
            openedAt << dialog->directory().filePath(edit->text());
        }
        if (dialogs++ > 0) {
            dialog->reject();
            return true;
        }
        if (!folder.isEmpty())
            dialog->setDirectory(folder);
        edit->setText(typed);
        edit->setFocus();  // as after typing
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return false;  // not done with it: a refused overwrite question leaves it open
    }
};

QByteArray pathsFile()
{
    QFile file(QStringLiteral("info.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class SceneFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void extensionFollowsTheFileName_data();
    void extensionFollowsTheFileName();
    void overwriteQuestionNamesTheFinalFile_data();
    void overwriteQuestionNamesTheFinalFile();
    void sceneSaveWhereNoFileCanBeMade();
    void failedSaveIsNotRemembered_data();
    void failedSaveIsNotRemembered();
    void nextSaveStartsAtTheChosenFile_data();
    void nextSaveStartsAtTheChosenFile();
    void sceneLoadWithoutLinkRemembersThePath();

private:
    void save(int kind);
    QString& remembered(int kind) const
    {
        return kind == LinkProcessDlg::SaveWholeScene ? lastSaveWholeScenePath : lastSaveLocalScenePath;
    }

    QTemporaryDir workDir;
    std::unique_ptr<QTemporaryDir> files;
    std::shared_ptr<dsp_sim::Processor> proc;
    QuelmoAudio* window = nullptr;
    std::unique_ptr<UserStandIn> user;
    SaveAnswers answers;
};

void SceneFilesTest::initTestCase()
{
    mainwindowsim::initSuite(workDir, 400, 200);
}

void SceneFilesTest::init()
{
    files = std::make_unique<QTemporaryDir>();
    QVERIFY(files->isValid());
    proc = mainwindowsim::plugIn("KRVA524", 0);
    window = mainwindowsim::showWindow();
    answers = SaveAnswers();
    user = std::make_unique<UserStandIn>();
    user->onQuestion = [this](QMessageBox* question) { answers.answerQuestion(question); };
    user->handler = [this](QWidget* w) { return answers.answerDialog(w); };
    lastSaveLocalScenePath = QStringLiteral("/earlier/current.tqc");
    lastSaveWholeScenePath = QStringLiteral("/earlier/whole.tqw");
    saveLastPaths();
}

void SceneFilesTest::cleanup()
{
    user.reset();
    mainwindowsim::closeWindow(window, proc);
    files.reset();
}

void SceneFilesTest::save(int kind)
{
    if (kind == LinkProcessDlg::SaveWholeScene)
        window->sl_saveas_total_preset_scene();
    else
        window->sl_saveas_local_preset_scene();
}

void SceneFilesTest::extensionFollowsTheFileName_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("folder");  // in the files' folder, where the dialog opens
    QTest::addColumn<QString>("typed");   // "<abs>/" stands for the files' folder
    QTest::addColumn<QString>("written"); // in the files' folder
    const int current = LinkProcessDlg::SaveClientScene;
    const int whole = LinkProcessDlg::SaveWholeScene;
    QTest::newRow("current settings, folder with a dot typed") << current << "" << "scene1.tqw/x"
                                                               << "scene1.tqw/x.tqc";
    QTest::newRow("whole device, folder with a dot typed") << whole << "" << "scene1.tqw/x" << "scene1.tqw/x.tqw";
    QTest::newRow("whole path typed, dots in two folders")
        << whole << "" << "<abs>/v1.2/old.scenes/car" << "v1.2/old.scenes/car.tqw";
    QTest::newRow("name typed in a folder with a dot") << current << "scene1.tqw" << "x" << "scene1.tqw/x.tqc";
    QTest::newRow("extension typed") << current << "" << "v1.2/x.tqc" << "v1.2/x.tqc";
    QTest::newRow("another extension typed") << whole << "scenes" << "car.bak" << "scenes/car.bak";
    QTest::newRow("current settings, plain name") << current << "" << "car" << "car.tqc";
    QTest::newRow("whole device, plain name") << whole << "" << "car" << "car.tqw";
    QTest::newRow("extension typed to a plain name") << current << "" << "car.tqc" << "car.tqc";
}

void SceneFilesTest::extensionFollowsTheFileName()
{
    QFETCH(int, kind);
    QFETCH(QString, folder);
    QFETCH(QString, typed);
    QFETCH(QString, written);

    mainwindowsim::linkWindow(window);
    const QString expected = files->filePath(written);
    const QString where = QFileInfo(expected).absolutePath();
    QVERIFY(QDir().mkpath(where));
    answers.folder = files->filePath(folder);
    answers.typed = QString(typed).replace(QLatin1String("<abs>"), files->path());
    save(kind);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(expected), 10000);
    QCOMPARE(QDir(where).entryList(QDir::Files), QStringList{QFileInfo(expected).fileName()});
    QCOMPARE(saveSceneFileName, expected);
    QCOMPARE(remembered(kind), expected);
    QVERIFY(pathsFile().contains(QFile::encodeName(expected) + ';'));
    QVERIFY(user->boxes.isEmpty());
    QVERIFY(user->questions.isEmpty());
}

void SceneFilesTest::overwriteQuestionNamesTheFinalFile_data()
{
    QTest::addColumn<QString>("folder");    // of the existing file, in the files' folder
    QTest::addColumn<QString>("typed");     // in the files' folder
    QTest::addColumn<QString>("existing");  // the file the question is about
    QTest::newRow("folder with a dot typed") << "scene1.tqw" << "scene1.tqw/x" << "x.tqc";
    QTest::newRow("plain name") << "" << "car" << "car.tqc";
}

// The extension is added before the dialog asks about an existing file, so
// the question is about the file that would be replaced.
void SceneFilesTest::overwriteQuestionNamesTheFinalFile()
{
    QFETCH(QString, folder);
    QFETCH(QString, typed);
    QFETCH(QString, existing);

    mainwindowsim::linkWindow(window);
    const QString where = files->filePath(folder);
    QVERIFY(QDir().mkpath(where));
    QFile file(QDir(where).filePath(existing));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("last week's scene");
    file.close();

    answers.folder = files->path();
    answers.typed = typed;
    answers.replace = false;  // and then the dialog is cancelled
    save(LinkProcessDlg::SaveClientScene);

    QCOMPARE(user->questions.size(), 1);
    QVERIFY2(user->questions[0].contains(existing), qPrintable(user->questions[0]));
    QVERIFY(saveSceneFileName.isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("last week's scene"));
    QCOMPARE(QDir(where).entryList(QDir::Files), QStringList{existing});
    QCOMPARE(lastSaveLocalScenePath, QStringLiteral("/earlier/current.tqc"));
}

void SceneFilesTest::sceneSaveWhereNoFileCanBeMade()
{
    mainwindowsim::linkWindow(window);
    // The tests run as root, so a read-only folder would be written all the
    // same; a folder that is a regular file cannot hold a file for anyone.
    const QString notAFolder = files->filePath(QStringLiteral("plain-file"));
    QFile plain(notAFolder);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString target = notAFolder + QStringLiteral("/scene.tqc");

    answers.typed = target;
    save(LinkProcessDlg::SaveClientScene);
    QTRY_COMPARE_WITH_TIMEOUT(user->boxes.size(), 1, 10000);
    const QString text = user->boxes[0].text;
    QVERIFY2(text.startsWith(failuretexts::sceneFileFailureText(true, target, QString())), qPrintable(text));
    QVERIFY2(text.length() > failuretexts::sceneFileFailureText(true, target, QString()).length(),
             "the reason is given");
    QVERIFY(text != AppData::errorText(XDSP_ERR_FAILED));
    QCOMPARE(window->currentLinkState(), 2);  // the link is fine
    QVERIFY(!QFile::exists(target));
}

void SceneFilesTest::failedSaveIsNotRemembered_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<bool>("kept");  // the path becomes the next start
    const int current = LinkProcessDlg::SaveClientScene;
    const int whole = LinkProcessDlg::SaveWholeScene;
    QTest::newRow("named pipe") << current << "named pipe" << true << false;
    QTest::newRow("path under a regular file") << whole << "under a file" << true << false;
    QTest::newRow("processor refuses the scene") << whole << "refused" << true << false;
    QTest::newRow("processor refuses the current settings") << current << "refused" << true << false;
    // Without a link nothing is tried; the path the user chose is kept.
    QTest::newRow("not linked") << current << "new file" << false << true;
}

void SceneFilesTest::failedSaveIsNotRemembered()
{
    QFETCH(int, kind);
    QFETCH(QString, target);
    QFETCH(bool, linked);
    QFETCH(bool, kept);

    if (linked)
        mainwindowsim::linkWindow(window);
    const QString suffix = kind == LinkProcessDlg::SaveWholeScene ? QStringLiteral(".tqw") : QStringLiteral(".tqc");
    QString chosen = files->filePath(QStringLiteral("scene") + suffix);
    if (target == QLatin1String("named pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(chosen).constData(), 0600), 0);
        answers.replace = true;  // the dialog asks about the existing name
    } else if (target == QLatin1String("under a file")) {
        QFile plain(files->filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        chosen = plain.fileName() + QStringLiteral("/scene") + suffix;
    } else if (target == QLatin1String("refused")) {
        proc->add_fault(kind == LinkProcessDlg::SaveWholeScene ? cmd_id::kWholeSceneRead : cmd_id::kClientSceneRead,
                        dsp_sim::Fault::answer(7), 2);
    }
    const QString before = remembered(kind);
    const QByteArray fileBefore = pathsFile();
    answers.typed = chosen;
    save(kind);

    QTRY_COMPARE_WITH_TIMEOUT(user->boxes.size(), 1, 10000);
    if (target == QLatin1String("named pipe") || target == QLatin1String("under a file"))
        QVERIFY2(user->boxes[0].text.contains(QDir::toNativeSeparators(chosen)), qPrintable(user->boxes[0].text));
    QCOMPARE(saveSceneFileName, chosen);
    if (kept) {
        QCOMPARE(remembered(kind), chosen);
        QVERIFY(pathsFile().contains(QFile::encodeName(chosen) + ';'));
    } else {
        QCOMPARE(remembered(kind), before);
        QCOMPARE(pathsFile(), fileBefore);
    }
    struct stat st;
    if (target == QLatin1String("named pipe")) {
        QCOMPARE(::stat(QFile::encodeName(chosen).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    } else {
        QVERIFY(!QFile::exists(chosen));
    }
}

void SceneFilesTest::nextSaveStartsAtTheChosenFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("linked");
    const int current = LinkProcessDlg::SaveClientScene;
    const int whole = LinkProcessDlg::SaveWholeScene;
    QTest::newRow("current settings written") << current << true;
    QTest::newRow("whole device written") << whole << true;
    QTest::newRow("current settings, not linked") << current << false;
    QTest::newRow("whole device, not linked") << whole << false;
}

// The chosen file is the save's target and the next save dialog's start;
// cancelling that dialog clears the target and keeps the start.
void SceneFilesTest::nextSaveStartsAtTheChosenFile()
{
    QFETCH(int, kind);
    QFETCH(bool, linked);

    if (linked)
        mainwindowsim::linkWindow(window);
    const QString chosen =
        files->filePath(kind == LinkProcessDlg::SaveWholeScene ? QStringLiteral("car.tqw") : QStringLiteral("car.tqc"));
    answers.typed = chosen;
    save(kind);
    QTRY_COMPARE_WITH_TIMEOUT(QFile::exists(chosen), linked, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(user->boxes.size(), linked ? 0 : 1, 10000);
    QCOMPARE(saveSceneFileName, chosen);

    save(kind);  // opens where the first one ended, and is cancelled
    QCOMPARE(answers.openedAt.size(), 2);
    QCOMPARE(answers.openedAt.last(), chosen);
    QVERIFY(saveSceneFileName.isEmpty());
    QCOMPARE(remembered(kind), chosen);
    QVERIFY(pathsFile().contains(QFile::encodeName(chosen) + ';'));
}

// Without a link the load says so, and the next load dialog starts at the
// chosen file.
void SceneFilesTest::sceneLoadWithoutLinkRemembersThePath()
{
    const QString file = files->filePath(QStringLiteral("front.tqc"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    user->handler = [&file](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog)
            return false;
        dialog->selectFile(file);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    };
    window->sl_load_local_preset_scene();
    QTRY_COMPARE_WITH_TIMEOUT(user->boxes.size(), 1, 10000);
    QCOMPARE(user->boxes[0].text, QStringLiteral("未连接到设备！"));
    QCOMPARE(lastLoadLocalScenePath, file);
}

QTEST_MAIN(SceneFilesTest)
#include "test_scenefiles.moc"
