// Clears every output's speaker role or restores the product's default
// roles, then tells the receiver which (0 cleared, 1 defaults) so that it
// reloads the roles the library now holds.
#ifndef TALVORINE_OUTPUTRESETDLG_H
#define TALVORINE_OUTPUTRESETDLG_H

#include <QDialog>

namespace Ui {
class OutResetDlgClass;
}

class OutResetDlg : public QDialog
{
    Q_OBJECT

public:
    explicit OutResetDlg(QWidget* parent = nullptr);
    ~OutResetDlg() override;

signals:
    void si_out_reset(int _choose);

private slots:
    void sl_clearBtn_cliked();
    void sl_defaultBtn_cliked();
    void sl_cancelBtn_cliked();

private:
    Ui::OutResetDlgClass* ui;
};

#endif // TALVORINE_OUTPUTRESETDLG_H
