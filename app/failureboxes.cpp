#include "failureboxes.h"

#include "failuretexts.h"
#include "dialogs/nodevinfodlg.h"

#include <QCoreApplication>
#include <QList>
#include <QTimer>

#include <utility>

namespace {

// The answerers alive, the newest last.
QList<FailureBoxes::Answerer*>& answerers()
{
    static QList<FailureBoxes::Answerer*> list;
    return list;
}

} // namespace

FailureBoxes::Answerer::Answerer(Answer answerBox)
    : answer(std::move(answerBox))
{
    answerers().append(this);
}

FailureBoxes::Answerer::~Answerer()
{
    answerers().removeOne(this);
}

FailureBoxes::FailureBoxes(QObject* parent)
    : QObject(parent)
{
}

FailureBoxes::~FailureBoxes()
{
    delete held.data();
}

QString FailureBoxes::errorTitle()
{
    return QCoreApplication::translate("QuelmoAudio", "错误提示");
}

void FailureBoxes::showOperationBox(const QString& text)
{
    showBox(text, QString(), false);
}

void FailureBoxes::postOperationBox(const QString& text)
{
    QTimer::singleShot(0, this, [this, text] { showOperationBox(text); });
}

void FailureBoxes::showLinkBox(const QString& text, const QString& command)
{
    showBox(text, command, true);
}

void FailureBoxes::showBox(const QString& text, const QString& command, bool linkBox)
{
    // A message built from what is left to tell (writes that would have
    // changed nothing, say) can come out empty: there is nothing to read.
    if (down || text.isEmpty())
        return;
    dropLinkBox();
    auto* box = new NoDevInfoDlg(nullptr);
    // A link box is kept until the next attempt or box takes it away; any
    // other box goes when the user closes it.
    box->setAttribute(Qt::WA_DeleteOnClose, !linkBox);
    box->setTitle(errorTitle());
    box->setText(text);
    if (!command.isEmpty())
        box->setCommand(command);
    held = box;
    heldIsLinkBox = linkBox;
    run(box);
}

void FailureBoxes::dropLinkBox()
{
    if (held && heldIsLinkBox)
        delete held.data();
}

NoDevInfoDlg* FailureBoxes::heldBox() const
{
    return held.data();
}

void FailureBoxes::reportRefusal(int status)
{
    // Worded when the box opens: a link found lost by then names the cause.
    if (status != 0)
        reportRefusalWorded([status] { return failuretexts::operationErrorText(status); });
}

void FailureBoxes::reportRefusalText(const QString& text)
{
    reportRefusalWorded([text] { return text; });
}

void FailureBoxes::reportRefusalWorded(const std::function<QString()>& text)
{
    if (refusalWaiting || down)
        return;
    refusalWaiting = true;
    QTimer::singleShot(0, this, [this, text] {
        // The box runs its own loop, in which the owner may go.
        const QPointer<FailureBoxes> self(this);
        showOperationBox(text());
        if (self)
            refusalWaiting = false;
    });
}

void FailureBoxes::shutDown()
{
    down = true;
    if (held)
        held->hide();
}

void FailureBoxes::exec(const QString& title, const QString& text)
{
    auto* box = new NoDevInfoDlg;
    box->setTitle(title);
    box->setText(text);
    run(box);
}

void FailureBoxes::open(const QString& title, const QString& text)
{
    auto* box = new NoDevInfoDlg;
    box->setTitle(title);
    box->setText(text);
    if (!answerers().isEmpty())
        QTimer::singleShot(0, box, [target = QPointer<NoDevInfoDlg>(box)] { answerOpened(target); });
    box->show();
}

void FailureBoxes::execDeviceError(const QString& title, int code)
{
    exec(title, failuretexts::deviceErrorText(code));
}

int FailureBoxes::run(NoDevInfoDlg* box)
{
    if (!answerers().isEmpty())
        QTimer::singleShot(0, box, [target = QPointer<NoDevInfoDlg>(box)] { answerOpened(target); });
    return box->exec();
}

void FailureBoxes::answerOpened(const QPointer<NoDevInfoDlg>& box)
{
    if (!box || answerers().isEmpty())
        return;
    // A copy: the answer may end its answerer.
    const Answerer::Answer answer = answerers().constLast()->answer;
    const int openMs = answer({box->windowTitle(), box->text(), box});
    if (!box || openMs < 0)
        return;
    if (openMs == 0)
        box->reject();
    else
        QTimer::singleShot(openMs, box.data(), &QDialog::reject);
}
