// Confirms switching the current output's equaliser to bypass (mode 1) or
// back on (mode 0).
#ifndef TALVORINE_RESTOREBALANCEDLG_H
#define TALVORINE_RESTOREBALANCEDLG_H

#include <QDialog>

namespace Ui {
class RestoreBalanceClass;
}

class RestoreBalance : public QDialog
{
    Q_OBJECT

public:
    explicit RestoreBalance(QWidget* parent = nullptr);
    ~RestoreBalance() override;

    int mode = 0;
    void setMode(int mode);

signals:
    void restore_balance();   // confirmed in mode 1: bypass
    void eq_banlance();       // confirmed in mode 0: equaliser back on

private slots:
    void on_Confirm_clicked();
    void on_Cancer_clicked();

private:
    Ui::RestoreBalanceClass* ui;
};

#endif // TALVORINE_RESTOREBALANCEDLG_H
