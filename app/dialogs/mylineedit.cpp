/*
 * A password field with two modes: editing, where text is masked and limited to six ASCII letters
 * and digits, and message, where text is plain and read-only. Each text change that is not one of
 * the four dialog messages is remembered. showMessage can then overwrite the field, and a click
 * brings the typed text back through setEditing.
 */
#include "mylineedit.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

MyLineEdit::MyLineEdit(QWidget* parent)
    : QLineEdit(parent)
    , expression(QStringLiteral("^[A-Za-z0-9]{0,6}$"))
{
    setValidator(new QRegularExpressionValidator(expression, this));
    // Masked as typed, and kept out of input-method history and prediction.
    setEchoMode(QLineEdit::Password);
    setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    connect(this, &QLineEdit::textChanged, this, &MyLineEdit::rememberText);
}

MyLineEdit::~MyLineEdit() = default;

bool MyLineEdit::isMessage(const QString& text)
{
    return text == tr("请输入六位字符") || text == tr("加密失败") || text == tr("密码错误")
           || text == tr("两次输入的密码不一致");
}

void MyLineEdit::rememberText(const QString& text)
{
    if (!isMessage(text)) lastText = text;
}

void MyLineEdit::showMessage(const QString& message)
{
    // A message is read as it is; the password it replaces is kept back.
    setEchoMode(QLineEdit::Normal);
    // setText fires textChanged, and rememberText drops the message because isMessage matches, so
    // lastText keeps the password.
    setText(message);
    setReadOnly(true);
}

void MyLineEdit::setEditing()
{
    setEchoMode(QLineEdit::Password);
    setText(lastText);
    setReadOnly(false);
    setValidator(new QRegularExpressionValidator(expression, this));
}

void MyLineEdit::mousePressEvent(QMouseEvent* event)
{
    // Only a click while a message shows switches back; clicks during editing go straight to
    // QLineEdit.
    if (isMessage(text())) setEditing();
    QLineEdit::mousePressEvent(event);
}

void MyLineEdit::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter both emit si_Enter, and the key still goes on to QLineEdit afterwards.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) emit si_Enter();
    QLineEdit::keyPressEvent(event);
}
