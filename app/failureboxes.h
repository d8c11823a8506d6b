// How the program tells the user of a failure: in its message box
// (NoDevInfoDlg), run modally. Every such box the program shows opens here.
//
// The main window holds one error box at a time. A link box (a failed open
// or link) is kept until the next link attempt or the next box takes it
// away; an operation box (a failed file or device operation, a refused edit)
// stays until the user has closed it. The processor refusing an edit is told
// once per gesture: refusals that arrive while their box waits to open or is
// shown belong to the same drag, wheel burst or held slider and add none.
// The device dialogs show boxes of their own (exec).
#ifndef TALVORINE_FAILUREBOXES_H
#define TALVORINE_FAILUREBOXES_H

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class NoDevInfoDlg;

class FailureBoxes : public QObject
{
    Q_OBJECT

public:
    explicit FailureBoxes(QObject* parent = nullptr);
    // Deletes the box still held.
    ~FailureBoxes() override;

    // The error box's title, "错误提示", as the main window words it.
    static QString errorTitle();

    // Shows text in an operation box and returns once the box is closed. An
    // empty text shows nothing, here and in a link box.
    void showOperationBox(const QString& text);
    // The same once the current event is done (after windows that are
    // closing have ended their own loops).
    void postOperationBox(const QString& text);
    // Shows text in a link box and returns once the box is closed. A
    // command, when given, is shown in a field of its own for the user to
    // copy.
    void showLinkBox(const QString& text, const QString& command = QString());
    // Deletes the link box held, if any: what the last attempt said is out
    // of date once the next one starts.
    void dropLinkBox();
    // The box shown last, while it is there.
    NoDevInfoDlg* heldBox() const;

    // The processor refused an edit with status (0 does nothing): an
    // operation box tells it once the current event is done, unless the
    // gesture's box is waiting or shown already.
    void reportRefusal(int status);
    // The same with the text of the refusal.
    void reportRefusalText(const QString& text);
    // A refusal's box is waiting to open or is shown.
    bool refusalPending() const { return refusalWaiting; }

    // The window goes: the box held is hidden, and nothing is shown here any
    // more (refusals and posted boxes still due included).
    void shutDown();

    // A box of its own, titled title with text, deleted once closed.
    static void exec(const QString& title, const QString& text);
    // The same without waiting for it to close: the box outlives its
    // opener (the window that goes while the box tells why).
    static void open(const QString& title, const QString& text);
    // exec with failuretexts::deviceErrorText(code).
    static void execDeviceError(const QString& title, int code);
    // Runs box modally; the result of its exec().
    static int run(NoDevInfoDlg* box);

    // What a box shows as it opens, and the box.
    struct Opened {
        QString title;
        QString text;
        QPointer<NoDevInfoDlg> box;
    };
    static constexpr int kLeaveOpen = -1;
    // Answers the boxes in the user's place while it lives (tests); of
    // several, the newest answers. It is told of every box once the box is
    // shown, inside the box's own loop, and returns how long the box stays
    // open: 0 closes it at once, a time in ms closes it that much later (so
    // refusals that follow meet it open), kLeaveOpen leaves it to the
    // program or to the caller, who may close it through Opened::box.
    class Answerer
    {
    public:
        using Answer = std::function<int(const Opened& opened)>;
        explicit Answerer(Answer answer);
        ~Answerer();
        Answerer(const Answerer&) = delete;
        Answerer& operator=(const Answerer&) = delete;

    private:
        friend class FailureBoxes;
        Answer answer;
    };

private:
    void showBox(const QString& text, const QString& command, bool linkBox);
    // reportRefusal with the text worded when the box opens.
    void reportRefusalWorded(const std::function<QString()>& text);
    static void answerOpened(const QPointer<NoDevInfoDlg>& box);

    QPointer<NoDevInfoDlg> held;
    bool heldIsLinkBox = false;
    bool refusalWaiting = false;
    bool down = false;
};

#endif // TALVORINE_FAILUREBOXES_H
