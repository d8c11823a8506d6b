// Confirms resetting the current output's equaliser.
#ifndef TALVORINE_RESETEQPASSDLG_H
#define TALVORINE_RESETEQPASSDLG_H

#include <QDialog>

namespace Ui {
class ResetEqPassDlgClass;
}

class ResetEqPassDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ResetEqPassDlg(QWidget* parent = nullptr);
    ~ResetEqPassDlg() override;

signals:
    void si_reset_eq();

private slots:
    // Their names let setupUi's auto-connection tie them to the form's sureBtn and cancelBtn
    // buttons.
    void on_sureBtn_clicked();
    void on_cancelBtn_clicked();

private:
    // Owned here: the destructor deletes it.
    Ui::ResetEqPassDlgClass* ui;
};

#endif // TALVORINE_RESETEQPASSDLG_H
