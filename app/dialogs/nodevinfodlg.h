// The program's message box: a title and one centred line of text, by
// default "提示" and "未连接到设备！". Deletes itself on close unless the
// opener clears Qt::WA_DeleteOnClose.
#ifndef TALVORINE_NODEVINFODLG_H
#define TALVORINE_NODEVINFODLG_H

#include <QDialog>
#include <QString>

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
    void setTitle(const QString& title);

    // True after a box was made, false after one was destroyed (one flag for
    // all boxes: the last construction or destruction decides). The main
    // window reads it before deleting the box it keeps.
    static bool exists;

private:
    Ui::NoDevInfoDlgClass* ui;
};

#endif // TALVORINE_NODEVINFODLG_H
