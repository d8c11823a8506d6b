// The lock password dialog against the device library on the simulated
// processor: the field's rules and messages, locking and unlocking.
#include "command_ids.h"
#include "dialog_sim.h"

#include "dialogs/enterjmvalue.h"
#include "dialogs/mylineedit.h"

#include <QtTest>

#include <QPushButton>

#include <memory>

using dialogsim::Device;

namespace {

// The dialog deletes itself when it closes, so ownership is tracked through alive. The destructor
// deletes it only while it still exists, and deleting null is a no-op.
struct Lock {
    EnterJmValue* dlg = new EnterJmValue;
    QPointer<EnterJmValue> alive{dlg};
    MyLineEdit* field = dlg->findChild<MyLineEdit*>(QStringLiteral("lineEdit"));
    MyLineEdit* again = dlg->findChild<MyLineEdit*>(QStringLiteral("lineEdit_2"));
    // The spies are built after dlg in member order, so they attach to the dialog that was just
    // made.
    QSignalSpy sure{dlg, &EnterJmValue::si_sure};
    QSignalSpy clear{dlg, &EnterJmValue::si_clearJm};

    explicit Lock(int locked)
    {
        // The mode is set before show. A nonzero value selects the unlock form, which has one
        // entry and a clear-data button.
        dlg->setLockMode(locked);
        dlg->show();
    }
    ~Lock() { delete alive.data(); }
    QPushButton* left() const { return dlg->findChild<QPushButton*>(QStringLiteral("pushButton")); }
    QPushButton* confirm() const { return dlg->findChild<QPushButton*>(QStringLiteral("pushButton_2")); }
    void type(const QString& text) { QTest::keyClicks(field, text); }
    void typeAgain(const QString& text) { QTest::keyClicks(again, text); }
    // A dialog counts as closed when it has been deleted or merely hidden, so the test does not
    // depend on which of the two a confirm does.
    bool closed() const { return alive.isNull() || !alive->isVisible(); }
};

bool simLocked(Device& device)
{
    // Reads the simulated device's lock flag directly, so the check does not rely on what the
    // dialog reports.
    return device.sim().state().lock[dsp_sim::lock_rec::kFlag] != 0;
}

} // namespace

class TestLockDlg : public QObject
{
    Q_OBJECT

private slots:
    void modes_data();
    void modes();
    void fieldTakesSixLettersAndDigits();
    void shortPasswordNeverReachesTheDevice();
    void lockWithReturn();
    void lockTakesThePasswordTwice_data();
    void lockTakesThePasswordTwice();
    void lockThatDoesNotTakeEffect();
    void unlock_data();
    void unlock();
    void escapeClosesSilently();
};

void TestLockDlg::modes_data()
{
    QTest::addColumn<int>("locked");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("leftText");
    QTest::addColumn<int>("clearSignals");
    QTest::addColumn<bool>("askedTwice");
    QTest::newRow("unlocked") << 0 << QStringLiteral("加密") << QStringLiteral("取消") << 0 << true;
    QTest::newRow("locked") << 1 << QStringLiteral("解密") << QStringLiteral("清除数据") << 1 << false;
}

void TestLockDlg::modes()
{
    QFETCH(int, locked);
    QFETCH(QString, title);
    QFETCH(QString, leftText);
    QFETCH(int, clearSignals);
    QFETCH(bool, askedTwice);
    Lock l(locked);
    QCOMPARE(l.dlg->windowTitle(), title);
    QCOMPARE(l.again->isVisible(), askedTwice);
    QCOMPARE(l.left()->text(), leftText);
    QCOMPARE(l.confirm()->text(), QStringLiteral("确认"));
    // In both modes the left button closes the dialog without si_sure. Only the locked form also
    // emits si_clearJm, once.
    l.left()->click();
    QCOMPARE(l.clear.size(), clearSignals);
    QCOMPARE(l.sure.size(), 0);
    QTRY_VERIFY(l.alive.isNull());  // closed and deleted
}

void TestLockDlg::fieldTakesSixLettersAndDigits()
{
    Lock l(0);
    // '-' and '_' are dropped as neither letters nor digits, and 'q' would be a seventh character,
    // which leaves aB3x9Z.
    l.type(QStringLiteral("aB3-x_9Zq"));
    QCOMPARE(l.field->text(), QStringLiteral("aB3x9Z"));
    // Masked as typed, in both entries.
    for (MyLineEdit* entry : {l.field, l.again}) {
        QCOMPARE(entry->echoMode(), QLineEdit::Password);
        QVERIFY(entry->inputMethodHints() & Qt::ImhSensitiveData);
    }
    QVERIFY(!l.field->displayText().contains(QLatin1Char('a')));
    // One mask character per typed character, and none of them is the real text.
    QCOMPARE(l.field->displayText().size(), 6);
    l.typeAgain(QStringLiteral("abc"));
    QCOMPARE(l.again->text(), QStringLiteral("abc"));
    QVERIFY(!l.again->displayText().contains(QLatin1Char('a')));
}

void TestLockDlg::shortPasswordNeverReachesTheDevice()
{
    Device device;
    Lock l(0);
    l.type(QStringLiteral("abc12"));
    l.confirm()->click();
    // The message replaces the field's text and is shown unmasked and read-only, since displayText
    // equals it.
    QCOMPARE(l.field->text(), QStringLiteral("请输入六位字符"));
    QVERIFY(l.field->isReadOnly());
    QCOMPARE(l.field->displayText(), QStringLiteral("请输入六位字符"));
    l.confirm()->click();  // the message itself is not a password
    // requests(kLock) lists the lock commands the simulated device has received.
    QVERIFY(device.requests(cmd_id::kLock).empty());
    QVERIFY(!l.closed());

    // A click brings back the typed text, editable and masked again.
    QTest::mouseClick(l.field, Qt::LeftButton);
    QCOMPARE(l.field->text(), QStringLiteral("abc12"));
    QVERIFY(!l.field->isReadOnly());
    QCOMPARE(l.field->echoMode(), QLineEdit::Password);  // back, masked again
    QVERIFY(!l.field->displayText().contains(QLatin1Char('a')));
    l.type(QStringLiteral("3x"));
    // "3x" after "abc12" would make seven characters, so the 'x' is dropped by the six-character
    // limit.
    QCOMPARE(l.field->text(), QStringLiteral("abc123"));  // the validator is back
}

// Return in the first field goes on to the second; Return there confirms.
void TestLockDlg::lockWithReturn()
{
    Device device;
    Lock l(0);
    l.type(QStringLiteral("abc123"));
    // Return in the first entry only moves focus; nothing is sent yet.
    QTest::keyClick(l.field, Qt::Key_Return);
    QCOMPARE(l.dlg->focusWidget(), static_cast<QWidget*>(l.again));
    QVERIFY(device.requests(cmd_id::kLock).empty());
    l.typeAgain(QStringLiteral("abc123"));
    QTest::keyClick(l.again, Qt::Key_Return);
    QCOMPARE(l.sure.size(), 1);
    QTRY_VERIFY(l.closed());
    QVERIFY(simLocked(device));
    const auto sent = device.requests(cmd_id::kLock);
    QCOMPARE(sent.size(), size_t(1));
    // Bytes 1 to 6 of the lock request carry the password as typed; byte 0 is skipped.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sent[0].data()) + 1, 6), QByteArray("abc123"));
}

void TestLockDlg::lockTakesThePasswordTwice_data()
{
    QTest::addColumn<QString>("second");
    QTest::newRow("a typo") << QStringLiteral("abc124");
    QTest::newRow("only five") << QStringLiteral("abc12");
    QTest::newRow("not typed") << QString();
}

// Entries that differ send nothing; corrected, the password locks.
void TestLockDlg::lockTakesThePasswordTwice()
{
    QFETCH(QString, second);
    Device device;
    Lock l(0);
    l.type(QStringLiteral("abc123"));
    l.typeAgain(second);
    l.confirm()->click();
    QCOMPARE(l.again->text(), QStringLiteral("两次输入的密码不一致"));
    // The mismatch message appears in the second entry only, unmasked, while the first entry keeps
    // its password.
    QCOMPARE(l.again->displayText(), QStringLiteral("两次输入的密码不一致"));  // a message is read
    QVERIFY(l.again->isReadOnly());
    QCOMPARE(l.field->text(), QStringLiteral("abc123"));
    l.confirm()->click();  // the message is not an entry
    QVERIFY(device.requests(cmd_id::kLock).empty());
    QCOMPARE(l.sure.size(), 0);
    QVERIFY(!l.closed());
    QVERIFY(!simLocked(device));

    QTest::mouseClick(l.again, Qt::LeftButton);
    // The click restores exactly what was typed, including an empty entry.
    QCOMPARE(l.again->text(), second);  // back, editable, masked
    QVERIFY(!l.again->isReadOnly());
    QCOMPARE(l.again->echoMode(), QLineEdit::Password);
    // The restored text is cleared first, or typing would append to it.
    l.again->clear();
    l.typeAgain(QStringLiteral("abc123"));
    l.confirm()->click();
    QCOMPARE(l.sure.size(), 1);
    QTRY_VERIFY(l.closed());
    QVERIFY(simLocked(device));
    QCOMPARE(device.requests(cmd_id::kLock).size(), size_t(1));
}

void TestLockDlg::lockThatDoesNotTakeEffect()
{
    Device device;
    // The simulated device answers every lock request with a refused status, so the dialog shows
    // its failure text, emits no si_sure, stays open, and the flag stays unset.
    device.sim().add_fault(cmd_id::kLock, dsp_sim::Fault::answer(dsp_sim::status::kRefused));
    Lock l(0);
    l.type(QStringLiteral("abc123"));
    l.typeAgain(QStringLiteral("abc123"));
    l.confirm()->click();
    QCOMPARE(l.field->text(), QStringLiteral("加密失败"));
    QVERIFY(l.field->isReadOnly());
    QCOMPARE(l.sure.size(), 0);
    QVERIFY(!l.closed());
    QVERIFY(!simLocked(device));
}

void TestLockDlg::unlock_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("unlocked");
    QTest::newRow("right") << QStringLiteral("Key042") << true;
    QTest::newRow("wrong") << QStringLiteral("Key043") << false;
    QTest::newRow("short") << QStringLiteral("Key04") << false;
}

void TestLockDlg::unlock()
{
    QFETCH(QString, password);
    QFETCH(bool, unlocked);
    Device device;
    // Locks through the library with Key042 before the dialog opens. Clearing the log afterwards
    // leaves only the dialog's own requests to count.
    QCOMPARE(xdsp_encryption_set("Key042", 1), 0);
    device.clearLog();
    Lock l(1);
    l.type(password);
    l.confirm()->click();
    QCOMPARE(l.sure.size(), unlocked ? 1 : 0);
    QCOMPARE(simLocked(device), !unlocked);
    if (unlocked) {
        QTRY_VERIFY(l.closed());
        return;
    }
    QCOMPARE(l.field->text(), QStringLiteral("密码错误"));
    QVERIFY(l.field->isReadOnly());
    QVERIFY(!l.closed());
    // A wrong six-character password is sent once and refused, while a short one is stopped before
    // it reaches the device.
    QCOMPARE(device.requests(cmd_id::kLock).size(), size_t(password.size() == 6 ? 1 : 0));
}

void TestLockDlg::escapeClosesSilently()
{
    Device device;
    Lock l(0);
    l.type(QStringLiteral("abc123"));
    // Escape closes and deletes the dialog without any signal or request, even with a full
    // password typed.
    QTest::keyClick(l.dlg, Qt::Key_Escape);
    QTRY_VERIFY(l.alive.isNull());
    QCOMPARE(l.sure.size(), 0);
    QCOMPARE(l.clear.size(), 0);
    QVERIFY(device.requests(cmd_id::kLock).empty());
}

QTEST_MAIN(TestLockDlg)
#include "test_lockdlg.moc"
