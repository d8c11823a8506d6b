// The questions asked before settings are reset or cleared, answered every
// way a user can, against the simulated processor: only a click on the
// destructive button (or a Tab to it) changes what the processor holds.
#include "appdata.h"
#include "command_ids.h"
#include "quelmoaudio.h"
#include "writequeue.h"

#include "dsp_sim_state.h"
#include "fakehid.h"
#include "mainwindow_sim.h"
#include "xdsp_product_v2.h"

#include <QtTest>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// A question, how it is opened and what its destructive answer sends.
struct Question {
    const char* name;
    const char* opener;       // "button:NAME" of the window, "option:TEXT" of the option menu
    const char* inner;        // a button of the first window that opens the question, or ""
    const char* destructive;  // the destructive and the safe button of the question
    const char* safe;
};

const Question kQuestions[] = {
    {"Reset Output", "button:outResetBtn", "", "clearBtn", "cancelBtn"},
    {"Reset Output to defaults", "button:outResetBtn", "", "defaultBtn", "cancelBtn"},
    {"EQ Reset", "button:balanceResetBtn", "", "sureBtn", "cancelBtn"},
    {"EQ Bypass", "button:balanceBtn2", "", "Confirm", "Cancer"},
    {"EQ Restore", "button:balanceBtn2", "", "Confirm", "Cancer"},
    {"PEQ to GEQ", "button:balanceBtn1", "", "sureBtn", "cancelBtn"},
    {"Reset Factory", "option:恢复出厂设置", "", "sureBtn", "cancelBtn"},
    {"Clear all keys", "option:方向盘学习", "ClearBtn", "sureBtn", "cancelBtn"},
};

const Question* question(const QString& name)
{
    for (const Question& q : kQuestions)
        if (name == QLatin1String(q.name))
            return &q;
    return nullptr;
}

// The key goes where the user's keystroke goes: to the widget with the
// focus in the question.
void keyToFocus(QWidget* w, Qt::Key key)
{
    QWidget* target = w->focusWidget() ? w->focusWidget() : w;
    QTest::keyClick(target, key);
}

} // namespace

class QuestionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void onlyTheDestructiveButtonDestroys_data();
    void onlyTheDestructiveButtonDestroys();

private:
    void prepare(const QString& name);
    void open(const QString& opener);
    // The requests of the processor's log that the destructive answer of the
    // question sends.
    int destructiveRequests(const QString& name) const;

    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QPointer<QuelmoAudio> window;
};

void QuestionsTest::initTestCase()
{
    mainwindowsim::initSuite(workDir, 60, 50);
}

void QuestionsTest::cleanup()
{
    mainwindowsim::closeWindow(window, proc);
}

// Output 0 of a KRVA615 holds a tuned band; bypassed for the restore
// question, in graphic mode for the switch back to parametric.
void QuestionsTest::prepare(const QString& name)
{
    proc = mainwindowsim::plugIn("KRVA615", 1);
    window = mainwindowsim::showWindow();
    mainwindowsim::linkWindow(window);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 6.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, name == QLatin1String("EQ Restore") ? 0 : 1), 0);
    window->sl_channelFrame_pressed(1);
    window->sl_channelFrame_pressed(0);
    mainwindowsim::waitForWrites(window);
    QVERIFY(proc->wait_idle());
    proc->clear_log();
}

void QuestionsTest::open(const QString& opener)
{
    const QString kind = opener.section(QLatin1Char(':'), 0, 0);
    const QString name = opener.section(QLatin1Char(':'), 1);
    if (kind == QLatin1String("button")) {
        auto* button = window->findChild<QAbstractButton*>(name);
        QVERIFY2(button, qPrintable(name));
        button->click();
        return;
    }
    for (QAction* action : window->optionMenuForTest()->actions()) {
        if (action->text() == name) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no menu entry ") + name));
}

int QuestionsTest::destructiveRequests(const QString& name) const
{
    int n = 0;
    for (const dsp_sim::LogEntry& e : proc->log()) {
        if (e.dir != dsp_sim::LogEntry::Dir::Request)
            continue;
        if (name.startsWith(QLatin1String("Reset Output")))
            n += e.command == cmd_id::kSystem2;
        else if (name.startsWith(QLatin1String("EQ")) || name.startsWith(QLatin1String("PEQ")))
            n += e.command == cmd_id::kChannelRecord || e.command == cmd_id::kBandEq;
        else if (name == QLatin1String("Reset Factory"))
            n += e.command == cmd_id::kFactoryReset;
        else if (name == QLatin1String("Clear all keys"))
            n += e.command == cmd_id::kSteeringWheel && !e.payload.empty() && e.payload[0] == 5;
    }
    return n;
}

void QuestionsTest::onlyTheDestructiveButtonDestroys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("destroys");
    for (const Question& q : kQuestions) {
        QTest::addRow("%s, Enter at once", q.name) << QString::fromLatin1(q.name) << "enter" << false;
        QTest::addRow("%s, Return at once", q.name) << QString::fromLatin1(q.name) << "return" << false;
        QTest::addRow("%s, Escape", q.name) << QString::fromLatin1(q.name) << "escape" << false;
        QTest::addRow("%s, close button", q.name) << QString::fromLatin1(q.name) << "close" << false;
        QTest::addRow("%s, safe button", q.name) << QString::fromLatin1(q.name) << "safe" << false;
        QTest::addRow("%s, destructive button", q.name) << QString::fromLatin1(q.name) << "destructive" << true;
    }
    // A deliberate Tab to the destructive button: Enter then answers with it.
    QTest::newRow("EQ Reset, Tab and Enter") << QStringLiteral("EQ Reset") << "tab enter" << true;
}

void QuestionsTest::onlyTheDestructiveButtonDestroys()
{
    QFETCH(QString, name);
    QFETCH(QString, answer);
    QFETCH(bool, destroys);
    const Question* q = question(name);
    QVERIFY(q);
    prepare(name);
    if (QTest::currentTestFailed())
        return;

    // The question is answered as it opens (the first window that opens is
    // it, or the window whose inner button asks it); whatever opens after
    // (progress, boxes) ends on its own or is closed.
    bool asked = false;
    QList<QPointer<QWidget>> handled;
    QTimer poll;
    poll.setInterval(2);
    connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || handled.contains(modal))
            return;
        handled.append(modal);
        if (modal->inherits("LinkProcessDlg"))
            return;
        QPointer<QWidget> target(modal);
        const bool isQuestion = !asked && (!*q->inner || handled.size() > 1);
        QTimer::singleShot(0, [&, target, isQuestion] {
            if (!target)
                return;
            if (!isQuestion) {
                if (!asked && *q->inner) {
                    // Opens the question in its own loop, then leaves.
                    target->findChild<QAbstractButton*>(QLatin1String(q->inner))->click();
                    if (target)
                        target->close();
                } else {
                    target->close();
                }
                return;
            }
            asked = true;
            auto button = [&](const char* n) { return target->findChild<QPushButton*>(QLatin1String(n)); };
            QVERIFY(button(q->destructive) && button(q->safe));
            if (answer == QLatin1String("enter")) {
                keyToFocus(target, Qt::Key_Enter);
            } else if (answer == QLatin1String("return")) {
                keyToFocus(target, Qt::Key_Return);
            } else if (answer == QLatin1String("escape")) {
                keyToFocus(target, Qt::Key_Escape);
            } else if (answer == QLatin1String("close")) {
                target->close();
            } else if (answer == QLatin1String("safe")) {
                button(q->safe)->click();
            } else if (answer == QLatin1String("destructive")) {
                button(q->destructive)->click();
            } else if (answer == QLatin1String("tab enter")) {
                while (target && target->focusWidget() != button(q->destructive))
                    keyToFocus(target, Qt::Key_Tab);
                keyToFocus(target, Qt::Key_Return);
            }
            // A key that answered nothing leaves the question open: closed
            // here, so that the row fails on what was sent, not on a wait.
            if (target && target->isVisible())
                target->close();
        });
    });
    poll.start();
    open(QString::fromUtf8(q->opener));
    QTRY_VERIFY_WITH_TIMEOUT(asked && !QApplication::activeModalWidget(), 15000);
    poll.stop();
    mainwindowsim::waitForWrites(window);
    QVERIFY(proc->wait_idle());
    if (destroys)
        QVERIFY(destructiveRequests(name) > 0);
    else
        QCOMPARE(destructiveRequests(name), 0);
}

QTEST_MAIN(QuestionsTest)
#include "test_questions.moc"
