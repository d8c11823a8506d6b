// Asks in which direction the settings of left/right output pairs are
// copied when linked editing is switched on. Neither button closes the
// dialog: the receiver of the signal ends it.
#ifndef TALVORINE_OUTPUTLINKDLG_H
#define TALVORINE_OUTPUTLINKDLG_H

#include <QDialog>

namespace Ui {
class OutLinkedDlgClass;
}

class OutLinkedDlg : public QDialog
{
    Q_OBJECT

public:
    explicit OutLinkedDlg(QWidget* parent = nullptr);
    ~OutLinkedDlg() override;

signals:
    // 1 left to right, 2 right to left (XDSP_JOINT), 0 when neither is checked.
    void si_sure(int flag);
    void si_cancel();

private slots:
    void on_sureBtn_clicked();
    void on_cancelBtn_clicked();

private:
    Ui::OutLinkedDlgClass* ui;
};

#endif // TALVORINE_OUTPUTLINKDLG_H
