// The main window's frame (title and control bars, window behaviour) and the
// model dialog. With TALVORINE_SCREENSHOT_DIR set, the model dialog and the
// linked window are saved there as pictures (run under Xvfb with the xcb
// platform for pictures of the real screen).
#include "appdata.h"
#include "appresources.h"
#include "devicenotifier.h"
#include "quelmoaudio.h"
#include "dialogs/linkprocessdlg.h"
#include "dialogs/modelselectdlg.h"
#include "widgets/customlistview.h"

#include "fakehid.h"

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// With the variable unset or empty this returns before any check, so the tests that call it never
// fail over pictures. A failing QVERIFY here returns only from this helper, but the failure is
// still recorded against the calling test.
void saveScreenshot(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("TALVORINE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QPixmap picture;
    // On xcb, window id 0 grabs the whole primary screen, so other top-level windows such as the
    // progress dialog are captured too. On other platforms only the widget's own rendering is
    // taken.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        picture = QGuiApplication::primaryScreen()->grabWindow(0);
    else
        picture = widget->grab();
    QVERIFY(!picture.isNull());
    QVERIFY(picture.save(QDir(dir).filePath(name)));
}

} // namespace

// QtTest runs the slots in declaration order and calls cleanup after each one. The only state
// carried from test to test is the static setup from initTestCase and the window pointer, which
// cleanup clears.
class MainWindowFormTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any window exists. The timings and the notifier factory are static
    // settings, so they must be in place before the first getInstance.
    void initTestCase();
    void cleanup();

    void modelDialogOffersTwoModels();
    void modelDialogStoresTheChoice_data();
    void modelDialogStoresTheChoice();

    void titleAndControlBars();
    void maximiseAndRestore();
    void dragOnlyFromTheTitle_data();
    void dragOnlyFromTheTitle();

    void screenshots();

private:
    // Removed, with everything in it, when the test object is destroyed.
    QTemporaryDir workDir;
    // Set by each test that fetches the main window so that cleanup can delete it. It stays null
    // for the dialog-only tests, and deleting null does nothing.
    QuelmoAudio* window = nullptr;
};

void MainWindowFormTest::initTestCase()
{
    QVERIFY(workDir.isValid());
    // Makes the temporary directory current, so any relative path used during the run resolves
    // inside it.
    QVERIFY(QDir::setCurrent(workDir.path()));
    AppResources::init();
    AppResources::applyApplicationFont(*qApp);
    AppResources::applyStyleSheet(*qApp);
    QuelmoAudio::Timings t;
    t.retryMs = 60;
    t.closeMs = 20;
    t.pollMs = 200;  // a link counts as stalled after ten polls without progress
    QuelmoAudio::setTimings(t);
    // Each window then gets a FakeDeviceNotifier parented to the object it passes in, instead of a
    // real notifier.
    QuelmoAudio::setNotifierFactory([](QObject* parent) { return new FakeDeviceNotifier(parent); });
}

void MainWindowFormTest::cleanup()
{
    // Unplugging also removes the simulated device that screenshots plugs in, so the next test
    // starts with no device present.
    delete window;
    window = nullptr;
    fakehid::unplug();
}

void MainWindowFormTest::modelDialogOffersTwoModels()
{
    ModelSelectDlg dlg;
    auto* combo = dlg.findChild<QComboBox*>(QStringLiteral("comboBox"));
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("KRVA524"));
    QCOMPARE(combo->itemText(1), QStringLiteral("KRVA615"));
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("型号选择"));
    QCOMPARE(dlg.size(), QSize(400, 250));
    // Equal minimum and maximum sizes fix the dialog at the 400x250 checked above.
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
    QVERIFY(qobject_cast<QListView*>(combo->view()));
    QCOMPARE(combo->view()->styleSheet(), QStringLiteral("QListView{font-size:12pt;}"));
    // The ReturnByValue overload returns a QPixmap copy rather than a pointer, so isNull works
    // even when no picture is set.
    QVERIFY(!dlg.findChild<QLabel*>(QStringLiteral("label"))->pixmap(Qt::ReturnByValue).isNull());
}

// Each row gives the combo index to choose, whether the button is pressed, and the modelType
// expected afterwards.
void MainWindowFormTest::modelDialogStoresTheChoice_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("model");
    QTest::newRow("KRVA524") << 0 << true << 0;
    QTest::newRow("KRVA615") << 1 << true << 1;
    // Index 1 is chosen but the dialog is closed, so modelType must still hold the preset 5.
    QTest::newRow("closed") << 1 << false << 5;  // modelType untouched
}

void MainWindowFormTest::modelDialogStoresTheChoice()
{
    QFETCH(int, index);
    QFETCH(bool, accept);
    QFETCH(int, model);
    // Presets a value that no row selects, so the closed row can prove the dialog left modelType
    // alone.
    AppData::setModelType(5);
    ModelSelectDlg dlg;
    dlg.findChild<QComboBox*>(QStringLiteral("comboBox"))->setCurrentIndex(index);
    // exec() blocks in its own event loop. This zero-delay timer fires inside that loop, after the
    // dialog is shown, and either presses the button or closes the dialog. Using &dlg as the
    // context drops the timer along with the dialog.
    QTimer::singleShot(0, &dlg, [&dlg, accept] {
        if (accept)
            QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
        else
            dlg.close();
    });
    // Closing a modal dialog through close() makes exec return Rejected.
    QCOMPARE(dlg.exec(), accept ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(AppData::modelType.load(), model);
}

void MainWindowFormTest::titleAndControlBars()
{
    AppData::setModelType(1);
    window = QuelmoAudio::getInstance();
    // A second call must return the same object.
    QCOMPARE(QuelmoAudio::getInstance(), window);
    QCOMPARE(window->objectName(), QStringLiteral("QuelmoAudioClass"));
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window->size(), QSize(1280, 728));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("typeLab"))->text(), QStringLiteral("KRVA615"));
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("logoLab"))->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(window->findChild<QWidget*>(QStringLiteral("widget"))->width(), 115);
    // With model 1, the global delayGroups holds ten zero entries once the window is built.
    QCOMPARE(delayGroups, QVector<int>(10, 0));

    // Children of a hidden window report isVisible false, so the window is shown before any
    // visibility check.
    window->show();
    QVERIFY(!window->findChild<QToolButton*>(QStringLiteral("soundeffectBtn"))->isVisible());
    for (const char* name : {"sceneToolBtn", "optionToolBtn"}) {
        auto* b = window->findChild<QToolButton*>(QLatin1String(name));
        QVERIFY2(b && b->isVisible(), name);
        QCOMPARE(b->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(b->size(), QSize(95, 20));
    }
    for (const char* name : {"minBtn", "maxBtn", "closeBtn"}) {
        auto* b = window->findChild<QPushButton*>(QLatin1String(name));
        QVERIFY2(b && !b->icon().isNull(), name);
        QCOMPARE(b->size(), QSize(25, 25));
    }
    auto* linkBtn = window->findChild<QPushButton*>(QStringLiteral("linkBtn"));
    QCOMPARE(linkBtn->text(), QStringLiteral("未连接"));
    QVERIFY(linkBtn->isEnabled());
    QVERIFY(!linkBtn->isCheckable());
    auto* volume = window->findChild<QDoubleSpinBox*>(QStringLiteral("totalVolumeDSB"));
    QCOMPARE(volume->minimum(), -60.0);
    QCOMPARE(volume->maximum(), 6.0);
    // The slider range is ten times the spin box range, so one slider step is 0.1 dB. For example,
    // -200 on the slider matches -20.0 in the spin box.
    auto* slider = window->findChild<QSlider*>(QStringLiteral("totalVlumeHSlider"));
    QCOMPARE(slider->minimum(), -600);
    QCOMPARE(slider->maximum(), 60);
    QCOMPARE(slider->pageStep(), 1);
    QVERIFY(qobject_cast<CustomListView*>(window->findChild<QComboBox*>(QStringLiteral("audioSourceCom"))->view()));
    QVERIFY(qobject_cast<CustomListView*>(window->findChild<QComboBox*>(QStringLiteral("matrixSourceCom"))->view()));
}

void MainWindowFormTest::maximiseAndRestore()
{
    window = QuelmoAudio::getInstance();
    window->show();
    // The same button toggles in both directions, and it returns to the normal state even after a
    // title double-click maximised the window.
    auto* maxBtn = window->findChild<QPushButton*>(QStringLiteral("maxBtn"));
    QTest::mouseClick(maxBtn, Qt::LeftButton);
    QCOMPARE(window->windowState(), Qt::WindowMaximized);
    QTest::mouseClick(maxBtn, Qt::LeftButton);
    QCOMPARE(window->windowState(), Qt::WindowNoState);
    // A double click on the title label toggles the same way.
    QTest::mouseDClick(window->findChild<QLabel*>(QStringLiteral("titleLab")), Qt::LeftButton);
    QCOMPARE(window->windowState(), Qt::WindowMaximized);
    QTest::mouseClick(maxBtn, Qt::LeftButton);
    QCOMPARE(window->windowState(), Qt::WindowNoState);
}

// Each row names the widget pressed, whether the window is maximised first, and whether the drag
// should move it.
void MainWindowFormTest::dragOnlyFromTheTitle_data()
{
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<bool>("moves");
    QTest::newRow("title label") << "titleLab" << false << true;
    QTest::newRow("model label") << "typeLab" << false << true;
    QTest::newRow("title-bar spacer") << "widget" << false << true;
    QTest::newRow("link button") << "linkBtn" << false << false;
    // A drag from the title of a maximised window must leave its position unchanged.
    QTest::newRow("maximised") << "titleLab" << true << false;
}

void MainWindowFormTest::dragOnlyFromTheTitle()
{
    QFETCH(QString, pressed);
    QFETCH(bool, maximised);
    QFETCH(bool, moves);
    window = QuelmoAudio::getInstance();
    window->show();
    if (maximised)
        window->showMaximized();
    window->move(100, 100);
    // Lets the move take effect before pos() is read, so start is the real starting position.
    QCoreApplication::processEvents();
    const QPoint start = window->pos();

    auto* target = window->findChild<QWidget*>(pressed);
    QVERIFY(target);
    // The centre of the target is mapped into window coordinates. Every event goes to the window
    // itself, so the window decides from the position alone whether that spot starts a drag.
    const QPoint at = target->mapTo(window, target->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    const QPoint to = at + QPoint(30, 20);
    // The move reports no changed button but still has LeftButton held, as it would during a real
    // drag.
    QMouseEvent moveEvent(QEvent::MouseMove, to, window->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(window, &moveEvent);
    QMouseEvent release(QEvent::MouseButtonRelease, to, window->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(window, &release);

    // For a moving row, a start of (100,100) is expected to end at (130,120).
    QCOMPARE(window->pos(), moves ? start + QPoint(30, 20) : start);
}

void MainWindowFormTest::screenshots()
{
    {
        // The dialog lives in its own scope, so it is destroyed before the main window is shown.
        ModelSelectDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Gives painting time to finish before the grab.
        QTest::qWait(200);
        saveScreenshot(&dlg, QStringLiteral("model-dialog.png"));
    }
    // Model 0 matches the simulated KRVA524, which is the first combo entry.
    AppData::setModelType(0);
    dsp_sim::Options options;
    options.model = "KRVA524";
    auto proc = fakehid::plug_in(options);
    proc->set_timing(dsp_sim::Timing::usb_full_speed());

    window = QuelmoAudio::getInstance();
    window->setWindowTitle(QStringLiteral("Talvorine"));
    window->move(0, 0);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->sl_open_hid();
    // Waits up to 5 s for the progress dialog to appear, so the first picture shows the link in
    // progress.
    QTRY_VERIFY_WITH_TIMEOUT(window->linkProgressDialog() && window->linkProgressDialog()->isVisible(), 5000);
    QTest::qWait(300);
    saveScreenshot(window, QStringLiteral("linking.png"));
    // Link state 2 is the linked state, which the link button text then confirms.
    QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 2, 20000);
    QTest::qWait(200);
    saveScreenshot(window, QStringLiteral("linked.png"));
    QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("linkBtn"))->text(), QStringLiteral("已连接"));
}

// QTEST_MAIN creates a QApplication, and the moc include supplies the meta-object for this class,
// which is declared in a .cpp file.
QTEST_MAIN(MainWindowFormTest)
#include "test_mainwindow_form.moc"
