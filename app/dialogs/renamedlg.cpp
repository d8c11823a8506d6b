#include "renamedlg.h"
#include "ui_renamedlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QSignalBlocker>

namespace {

bool isCommonHan(QChar c)
{
    return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5;
}

} // namespace

const QString RenameDlg::forbiddenPunctuation = QString::fromUtf8(
    "\u2013\u2014\u2018\u2019\u201C\u201D\u2026\u3001\u3002\u3008\u3009\u300A\u300B\u300C\u300D"
    "\u300E\u300F\u3010\u3011\u3014\u3015\uFF01\uFF08\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFFE5");

RenameDlg::RenameDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::RenameDlgClass)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("重命名"));
    ui->lineEdit->setContextMenuPolicy(Qt::NoContextMenu);
    connect(ui->lineEdit, &QLineEdit::returnPressed, this, &RenameDlg::sl_editFinished);
    // No validator: it would refuse a pasted name whole. Every change is
    // reduced to what can be stored instead (sl_trimName).
    connect(ui->lineEdit, &QLineEdit::textChanged, this, &RenameDlg::sl_trimName);
    showHint(false);
}

void RenameDlg::showHint(bool dropped)
{
    // Once something typed was dropped, the notice stays: the next key would
    // otherwise take it away before it is read.
    droppedSeen = droppedSeen || dropped;
    const QString allowed = tr("名称只能包含字母、数字和汉字，最多 20 个字母或 10 个汉字。");
    QLabel* hint = ui->hintLabel;
    hint->setText(droppedSeen ? tr("空格、连字符等符号不能保存，已去掉；名称将按框中所示保存。") + QLatin1Char('\n') + allowed
                              : allowed);
    // The window grows to the longer hint instead of cutting it: the label
    // is given the height its text takes when painted wrapped (a rectangle
    // of moderate height: a huge one loses precision in the centring).
    const QMargins margins = layout()->contentsMargins();
    const QRect room(0, 0, width() - margins.left() - margins.right(), 100000);
    hint->setMinimumHeight(
        QFontMetrics(hint->font()).boundingRect(room, Qt::TextWordWrap | int(hint->alignment()), hint->text()).height());
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height()) resize(width(), needed);
}

QString RenameDlg::storableCharacters(const QString& name)
{
    QString kept;
    kept.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool asciiLetterOrDigit = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (asciiLetterOrDigit || isCommonHan(c) || forbiddenPunctuation.contains(c)) kept.append(c);
    }
    return kept;
}

RenameDlg::~RenameDlg()
{
    delete ui;
}

void RenameDlg::setSceneName(const QString& name)
{
    const QSignalBlocker block(ui->lineEdit);
    ui->lineEdit->setText(name);
}

bool RenameDlg::nameFits(const QString& name)
{
    int bytes = 0;
    for (const QChar c : name) {
        if (isCommonHan(c)) {
            bytes += 2;
            continue;
        }
        if (forbiddenPunctuation.contains(c)) return false;
        bytes += 1;
    }
    return bytes <= kMaxNameBytes;
}

void RenameDlg::sl_editFinished()
{
    // An empty name would make an occupied slot look free (and its preset
    // unreachable): the dialog waits for a name instead.
    const QString name = ui->lineEdit->text();
    if (name.isEmpty()) return;
    emit si_eidtFinished(name);
    close();
}

void RenameDlg::on_sureBtn_clicked()
{
    sl_editFinished();
}

void RenameDlg::on_cancelBtn_clicked()
{
    close();
}

void RenameDlg::sl_trimName(const QString& text)
{
    int cursor = ui->lineEdit->cursorPosition();
    // Characters dropped before the cursor move it back with them.
    const int droppedBeforeCursor = cursor - storableCharacters(text.left(cursor)).size();
    QString fitted = storableCharacters(text);
    const bool dropped = fitted.size() != text.size();
    cursor -= droppedBeforeCursor;
    while (!nameFits(fitted)) fitted.chop(1);
    showHint(dropped);
    if (fitted == text) return;
    const QSignalBlocker block(ui->lineEdit);
    ui->lineEdit->setText(fitted);
    ui->lineEdit->setCursorPosition(qMin(cursor, fitted.size()));
}
