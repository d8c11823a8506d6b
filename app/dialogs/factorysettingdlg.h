// Confirmation of the factory reset. Confirming asks for the reset
// (si_factory_reset, which the main window hands to the worker) and then
// tells the main window (si_sure), which deletes this dialog and shows the
// reset's progress; the dialog itself stays open until then.
#ifndef TALVORINE_FACTORYSETTINGDLG_H
#define TALVORINE_FACTORYSETTINGDLG_H

#include <QDialog>

namespace Ui {
class FactorySettingDlgClass;
}

class FactorySettingDlg : public QDialog
{
    Q_OBJECT

public:
    explicit FactorySettingDlg(QWidget* parent = nullptr);
    ~FactorySettingDlg() override;

signals:
    void si_factory_reset();
    void si_sure();
    void si_cancel();

private slots:
    void sl_sureBtn_cliked();
    void sl_cancelBtn_cliked();

private:
    Ui::FactorySettingDlgClass* ui;
};

#endif // TALVORINE_FACTORYSETTINGDLG_H
