// The output link, output reset, equaliser reset and bypass questions.
#include "appdata.h"
#include "widgets/outputlinkdlg.h"
#include "widgets/outputresetdlg.h"
#include "widgets/reseteqpassdlg.h"
#include "widgets/restorebalancedlg.h"

#include "xdsp_product_v2.h"

#include <QtTest>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

namespace {

// Looks a child up by object name and logs a warning when none matches, returning null in that
// case so the caller's check decides the outcome.
template <class T>
T* child(QWidget* w, const char* name)
{
    T* found = w->findChild<T*>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

// Clicks the named push button with the left mouse button. A failed QVERIFY here records the
// failure and returns from this helper only.
void click(QWidget* w, const char* name)
{
    QPushButton* button = child<QPushButton>(w, name);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Runs deferred deletions, so that a dialog that closed itself is gone.
void flushDeletes()
{
    // Only deferred-delete events are delivered, so no other posted work runs here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Reads the speaker pair of every output in order, so tests can compare whole snapshots. A pair
// stays at -1, -1 when the library call does not write it.
QList<QPair<int, int>> roles()
{
    QList<QPair<int, int>> result;
    for (int i = 0; i < AppData::outputCount(); ++i) {
        int p = -1;
        int b = -1;
        xdsp_audio_output_speaker_get(i, &p, &b);
        result.append({p, b});
    }
    return result;
}

} // namespace

class TestOutputDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void linkDialog();
    void linkDialogDirections();
    void linkDialogEscapeOnlyRejects();
    void resetTellsTheChoice();
    void resetSignalsEvenWhenTheLibraryFails();
    void resetCancel();
    void eqResetQuestion();
    void bypassQuestion_data();
    void bypassQuestion();
};

// Every test starts with the library open on the same model, so the output count and default roles
// are the same each time.
void TestOutputDialogs::init()
{
    QCOMPARE(xdsp_open("KRVA615", 3, nullptr), 0);
}

// Deletes are flushed after closing so that a dialog scheduled for deletion by one test cannot
// outlive it.
void TestOutputDialogs::cleanup()
{
    xdsp_close();
    flushDeletes();
}

void TestOutputDialogs::linkDialog()
{
    // The owner gives the dialog a parent, as in the application. The dialog does not delete
    // itself on close, so it can live on the stack.
    QWidget owner;
    OutLinkedDlg dlg(&owner);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("输出联调"));
    QCOMPARE(dlg.size(), QSize(300, 120));
    // Equal minimum and maximum sizes mean the user cannot resize it.
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
    QVERIFY(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(dlg.windowFlags() & (Qt::WindowContextHelpButtonHint | Qt::WindowMinMaxButtonsHint)));
    QVERIFY(!dlg.testAttribute(Qt::WA_DeleteOnClose));
    // Left-to-right is the preselected direction, and it is reported as 1.
    QVERIFY(child<QRadioButton>(&dlg, "l2rBtn")->isChecked());

    dlg.show();
    QSignalSpy sure(&dlg, &OutLinkedDlg::si_sure);
    QSignalSpy cancel(&dlg, &OutLinkedDlg::si_cancel);
    click(&dlg, "sureBtn");
    QCOMPARE(sure.size(), 1);
    QCOMPARE(sure.at(0).at(0).toInt(), 1);
    click(&dlg, "cancelBtn");
    QCOMPARE(cancel.size(), 1);
    // Neither button ends the dialog: the receiver does.
    QVERIFY(dlg.isVisible());
}

void TestOutputDialogs::linkDialogDirections()
{
    // The direction codes seen here: right-to-left gives 2, and no checked button gives 0.
    OutLinkedDlg dlg;
    QSignalSpy sure(&dlg, &OutLinkedDlg::si_sure);
    child<QRadioButton>(&dlg, "r2lBtn")->setChecked(true);
    QVERIFY(!child<QRadioButton>(&dlg, "l2rBtn")->isChecked());
    click(&dlg, "sureBtn");
    // Neither checked.
    child<QRadioButton>(&dlg, "r2lBtn")->setAutoExclusive(false);
    child<QRadioButton>(&dlg, "r2lBtn")->setChecked(false);
    click(&dlg, "sureBtn");
    QCOMPARE(sure.size(), 2);
    QCOMPARE(sure.at(0).at(0).toInt(), 2);
    QCOMPARE(sure.at(1).at(0).toInt(), 0);
}

void TestOutputDialogs::linkDialogEscapeOnlyRejects()
{
    OutLinkedDlg dlg;
    QSignalSpy sure(&dlg, &OutLinkedDlg::si_sure);
    QSignalSpy cancel(&dlg, &OutLinkedDlg::si_cancel);
    QSignalSpy rejected(&dlg, &QDialog::rejected);
    dlg.show();
    // Escape goes through QDialog's reject only; neither custom signal is emitted.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QCOMPARE(rejected.size(), 1);
    QCOMPARE(sure.size() + cancel.size(), 0);
    QVERIFY(!dlg.isVisible());
}

void TestOutputDialogs::resetTellsTheChoice()
{
    const auto defaults = roles();
    QCOMPARE(defaults.at(0), qMakePair(1, 0));
    // Output 5 is moved off its default so that a dialog writing the reset itself would change the
    // snapshot taken below.
    QCOMPARE(xdsp_audio_output_speaker_set(5, 7, 0), 0);

    // The dialog deletes itself after a choice; the QPointer turns null once that happens, which
    // the test checks after flushing deletes.
    QPointer<OutResetDlg> dlg = new OutResetDlg;
    QCOMPARE(dlg->windowTitle(), QStringLiteral("重置输出"));
    QCOMPARE(dlg->size(), QSize(300, 120));
    QVERIFY(!(dlg->windowFlags() & Qt::WindowContextHelpButtonHint));
    QSignalSpy reset(dlg.data(), &OutResetDlg::si_out_reset);
    // The dialog only asks: the receiver writes the reset.
    const auto before = roles();
    dlg->show();
    click(dlg, "clearBtn");
    QCOMPARE(reset.size(), 1);
    // The clear button reports 0 and the default button reports 1.
    QCOMPARE(reset.at(0).at(0).toInt(), 0);
    QCOMPARE(roles(), before);
    flushDeletes();
    QVERIFY(dlg.isNull());

    dlg = new OutResetDlg;
    QSignalSpy restored(dlg.data(), &OutResetDlg::si_out_reset);
    dlg->show();
    click(dlg, "defaultBtn");
    QCOMPARE(restored.size(), 1);
    QCOMPARE(restored.at(0).at(0).toInt(), 1);
    QCOMPARE(roles(), before);
    flushDeletes();
    QVERIFY(dlg.isNull());
}

void TestOutputDialogs::resetSignalsEvenWhenTheLibraryFails()
{
    xdsp_close();   // every library call fails with -1
    QPointer<OutResetDlg> dlg = new OutResetDlg;
    QSignalSpy reset(dlg.data(), &OutResetDlg::si_out_reset);
    dlg->show();
    click(dlg, "defaultBtn");
    QCOMPARE(reset.size(), 1);
    flushDeletes();
    QVERIFY(dlg.isNull());
}

void TestOutputDialogs::resetCancel()
{
    // Output 0 is set to (7, 0) so that a cancel that wrote anything would show in its roles.
    QCOMPARE(xdsp_audio_output_speaker_set(0, 7, 0), 0);
    QPointer<OutResetDlg> dlg = new OutResetDlg;
    QSignalSpy reset(dlg.data(), &OutResetDlg::si_out_reset);
    dlg->show();
    click(dlg, "cancelBtn");
    flushDeletes();
    QVERIFY(dlg.isNull());
    QCOMPARE(reset.size(), 0);
    QCOMPARE(roles().at(0), qMakePair(7, 0));
}

void TestOutputDialogs::eqResetQuestion()
{
    // Like the reset dialog, this one deletes itself whether it is confirmed or cancelled.
    QPointer<ResetEqPassDlg> dlg = new ResetEqPassDlg;
    QCOMPARE(dlg->windowTitle(), QStringLiteral("提示"));
    QCOMPARE(child<QLabel>(dlg, "label")->text(), QStringLiteral("是否复位eq？"));
    QSignalSpy reset(dlg.data(), &ResetEqPassDlg::si_reset_eq);
    dlg->show();
    click(dlg, "sureBtn");
    QCOMPARE(reset.size(), 1);
    flushDeletes();
    QVERIFY(dlg.isNull());

    dlg = new ResetEqPassDlg;
    QSignalSpy cancelled(dlg.data(), &ResetEqPassDlg::si_reset_eq);
    dlg->show();
    click(dlg, "cancelBtn");
    flushDeletes();
    QVERIFY(dlg.isNull());
    QCOMPARE(cancelled.size(), 0);
}

void TestOutputDialogs::bypassQuestion_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("bypass");
    QTest::addColumn<int>("restore");
    QTest::newRow("mode 1: to bypass") << 1 << "是否改为直通均衡？" << 1 << 0;
    // In mode 1, confirming emits restore_balance once. In mode 0, confirming emits eq_banlance
    // once.
    QTest::newRow("mode 0: back on") << 0 << "是否改为恢复均衡？" << 0 << 1;
}

void TestOutputDialogs::bypassQuestion()
{
    QFETCH(int, mode);
    QFETCH(QString, question);
    QFETCH(int, bypass);
    QFETCH(int, restore);

    // Each button gets a fresh dialog because the previous one deletes itself after the click.
    // Cancer must emit neither signal.
    for (const char* button : {"Confirm", "Cancer"}) {
        QPointer<RestoreBalance> dlg = new RestoreBalance;
        QCOMPARE(dlg->windowTitle(), QStringLiteral("提示"));
        dlg->setMode(mode);
        QCOMPARE(child<QLabel>(dlg, "Tips")->text(), question);
        QSignalSpy toBypass(dlg.data(), &RestoreBalance::restore_balance);
        QSignalSpy toRestore(dlg.data(), &RestoreBalance::eq_banlance);
        dlg->show();
        click(dlg, button);
        const bool confirmed = qstrcmp(button, "Confirm") == 0;
        QCOMPARE(toBypass.size(), confirmed ? bypass : 0);
        QCOMPARE(toRestore.size(), confirmed ? restore : 0);
        flushDeletes();
        QVERIFY(dlg.isNull());
    }
}

QTEST_MAIN(TestOutputDialogs)
#include "test_outputdialogs.moc"
