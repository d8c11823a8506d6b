// The program's boxes: the window's link box and operation box, one box per
// refused gesture, nothing more once the window is shut down, and the
// answerers that take the user's place.
#include "appdata.h"
#include "failureboxes.h"
#include "failuretexts.h"
#include "dialogs/nodevinfodlg.h"

#include "xdsp_product_v2.h"

#include <QtTest>

#include <QPlainTextEdit>
#include <QPointer>

#include <memory>

using Opened = FailureBoxes::Opened;

class TestFailureBoxes : public QObject
{
    Q_OBJECT

private slots:
    void init() { AppData::deviceLinked = true; }
    void cleanup() { AppData::deviceLinked = false; }
    void linkBoxGivesWayOperationBoxStays();
    void oneBoxPerRefusedGesture();
    void nothingOpensAfterShutDown();
    void emptyTextOpensNothing();
    void newestAnswererAnswers();
};

// A link box is kept after it was read, until the next attempt or box takes
// it away; an operation box goes once read and outlives the next attempt.
void TestFailureBoxes::linkBoxGivesWayOperationBoxStays()
{
    FailureBoxes boxes;
    QList<Opened> opened;
    bool outlivedAttempt = false;
    const FailureBoxes::Answerer user([&](const Opened& box) {
        opened << box;
        if (box.text == QLatin1String("scene")) {
            boxes.dropLinkBox();  // the next link attempt starts meanwhile
            outlivedAttempt = box.box && box.box->isVisible();
        }
        return 0;
    });

    boxes.showLinkBox(QStringLiteral("open"), QStringLiteral("command"));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].title, QStringLiteral("错误提示"));
    QCOMPARE(opened[0].text, QStringLiteral("open"));
    const QPointer<NoDevInfoDlg> linkBox = boxes.heldBox();
    QVERIFY(linkBox && !linkBox->isVisible());
    const auto* command = linkBox->findChild<QPlainTextEdit*>(QStringLiteral("commandEdit"));
    QVERIFY(command && command->toPlainText() == QLatin1String("command"));
    boxes.dropLinkBox();
    QVERIFY(linkBox.isNull());

    boxes.showLinkBox(QStringLiteral("link"));
    const QPointer<NoDevInfoDlg> secondLinkBox = boxes.heldBox();
    boxes.showOperationBox(QStringLiteral("scene"));
    QVERIFY(secondLinkBox.isNull());
    QCOMPARE(opened.size(), 3);
    QVERIFY(outlivedAttempt);
    QVERIFY(!boxes.heldBox());  // read, and gone
}

// The first refusal of a gesture opens a box once the current event is
// done; the gesture's later refusals, before the box or while it is shown,
// add none. The next gesture gets a box of its own.
void TestFailureBoxes::oneBoxPerRefusedGesture()
{
    FailureBoxes boxes;
    QStringList texts;
    const FailureBoxes::Answerer user([&](const Opened& box) {
        texts << box.text;
        boxes.reportRefusal(XDSP_ERR_RANGE);  // the held slider goes on
        return 0;
    });

    boxes.reportRefusal(XDSP_OK);
    QVERIFY(!boxes.refusalPending());
    boxes.reportRefusal(XDSP_ERR_ENCRYPTED);
    boxes.reportRefusal(XDSP_ERR_RANGE);
    QVERIFY(boxes.refusalPending());
    QVERIFY(texts.isEmpty());
    QTRY_VERIFY(!boxes.refusalPending());
    QCOMPARE(texts, QStringList{failuretexts::operationErrorText(XDSP_ERR_ENCRYPTED)});

    boxes.reportRefusal(XDSP_ERR_RANGE);
    QTRY_VERIFY(!boxes.refusalPending());
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[1], failuretexts::operationErrorText(XDSP_ERR_RANGE));
}

// Shutting down hides the box shown and keeps every later one from opening,
// the ones already due included.
void TestFailureBoxes::nothingOpensAfterShutDown()
{
    FailureBoxes boxes;
    int told = 0;
    const FailureBoxes::Answerer user([&](const Opened&) {
        if (++told == 1) {
            boxes.postOperationBox(QStringLiteral("due"));
            boxes.reportRefusal(XDSP_ERR_ENCRYPTED);
            boxes.shutDown();  // the window goes while the box is shown
        }
        return told == 1 ? FailureBoxes::kLeaveOpen : 0;
    });
    boxes.showLinkBox(QStringLiteral("link"));  // returns as the box is hidden
    QVERIFY(boxes.heldBox() && !boxes.heldBox()->isVisible());
    boxes.showOperationBox(QStringLiteral("late"));
    boxes.reportRefusal(XDSP_ERR_RANGE);
    QTest::qWait(50);
    QCOMPARE(told, 1);
    QVERIFY(!boxes.refusalPending());
}

// A message that came out empty opens no box, shown or posted, and takes no
// link box away.
void TestFailureBoxes::emptyTextOpensNothing()
{
    FailureBoxes boxes;
    QStringList texts;
    const FailureBoxes::Answerer user([&texts](const Opened& box) {
        texts << box.text;
        return 0;
    });
    boxes.showLinkBox(QStringLiteral("link"));
    const QPointer<NoDevInfoDlg> linkBox = boxes.heldBox();
    boxes.showOperationBox(QString());
    boxes.showLinkBox(QString());
    QVERIFY(linkBox);
    boxes.postOperationBox(QString());
    boxes.postOperationBox(QStringLiteral("after"));  // posted boxes open in turn
    QTRY_COMPARE(texts.size(), 2);
    QCOMPARE(texts, (QStringList{QStringLiteral("link"), QStringLiteral("after")}));
}

// Of several answerers the newest answers, whichever goes first.
void TestFailureBoxes::newestAnswererAnswers()
{
    QStringList answeredBy;
    auto older = std::make_unique<FailureBoxes::Answerer>([&](const Opened&) {
        answeredBy << QStringLiteral("older");
        return 0;
    });
    auto newer = std::make_unique<FailureBoxes::Answerer>([&](const Opened&) {
        answeredBy << QStringLiteral("newer");
        return 0;
    });
    FailureBoxes::exec(QStringLiteral("t"), QStringLiteral("a"));
    older.reset();
    FailureBoxes::exec(QStringLiteral("t"), QStringLiteral("b"));
    auto newest = std::make_unique<FailureBoxes::Answerer>([&](const Opened& box) {
        answeredBy << box.title + box.text;
        return 0;
    });
    FailureBoxes::execDeviceError(QStringLiteral("t"), XDSP_ERR_NOT_CONNECTED);
    newest.reset();
    FailureBoxes::exec(QStringLiteral("t"), QStringLiteral("c"));
    QCOMPARE(answeredBy, (QStringList{QStringLiteral("newer"), QStringLiteral("newer"),
                                      QStringLiteral("t") + failuretexts::deviceErrorText(XDSP_ERR_NOT_CONNECTED),
                                      QStringLiteral("newer")}));
}

QTEST_MAIN(TestFailureBoxes)
#include "test_failureboxes.moc"
