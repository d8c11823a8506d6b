// A password field of the lock dialog: up to six ASCII letters and digits,
// masked as they are typed (the lock dialog asks for a new password twice).
// The dialog shows its messages in the field itself, readable and
// read-only; a click into the field brings back what was typed, masked and
// editable.
#ifndef TALVORINE_MYLINEEDIT_H
#define TALVORINE_MYLINEEDIT_H

#include <QLineEdit>
#include <QRegularExpression>
#include <QString>

class MyLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit MyLineEdit(QWidget* parent = nullptr);
    ~MyLineEdit() override;

    // Puts message into the field and makes the field read-only.
    void showMessage(const QString& message);
    // True when text is one of the dialog's messages.
    static bool isMessage(const QString& text);

signals:
    void si_Enter();

public slots:
    void rememberText(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setEditing();

    QString lastText;
    QRegularExpression expression;
};

#endif // TALVORINE_MYLINEEDIT_H
