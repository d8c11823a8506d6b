// The program's message box: a title and one centred line of text, by
// default "提示" and "未连接到设备！", and below it, when there is one, a
// command for the user to run. Both can be selected and copied. Deletes
// itself on close unless the opener clears Qt::WA_DeleteOnClose.
#ifndef TALVORINE_NODEVINFODLG_H
#define TALVORINE_NODEVINFODLG_H

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QScrollArea;

namespace Ui {
class NoDevInfoDlgClass;
}

class NoDevInfoDlg : public QDialog
{
    Q_OBJECT

public:
    explicit NoDevInfoDlg(QWidget* parent = nullptr);
    ~NoDevInfoDlg() override;

    void setText(const QString& text);
    QString text() const;
    void setTitle(const QString& title);
    // Shows command below the text in a field of its own, each line as
    // given and never wrapped, so what the user copies is what was given;
    // an empty command removes the field.
    void setCommand(const QString& command);

    // True after a box was made, false after one was destroyed (one flag for
    // all boxes: the last construction or destruction decides). The main
    // window reads it before deleting the box it keeps.
    static bool exists;

private:
    // Widens the box for the text (up to 760 pixels, wrapping beyond) and
    // for the command (up to the screen's width).
    void fitToContents();

    Ui::NoDevInfoDlgClass* ui;
    QPlainTextEdit* commandEdit = nullptr;
    QScrollArea* textArea = nullptr;
};

#endif // TALVORINE_NODEVINFODLG_H
