// The two-button question box of the steering-wheel dialog: key clash
// (keep / do not keep), clear all, and leaving with unsaved keys.
#ifndef TALVORINE_MYCOMBOBOXDLG_H
#define TALVORINE_MYCOMBOBOXDLG_H

#include <QDialog>

namespace Ui {
class MyComboBoxDlgClass;
}

class MyComboBoxDlg : public QDialog
{
    Q_OBJECT

public:
    enum ConfirmType { KeyClash = 0, ClearAll = 1, UnsavedExit = 2 };

    explicit MyComboBoxDlg(QWidget* parent = nullptr);
    ~MyComboBoxDlg() override;

    // Sets the question and the two button texts of type 0..2.
    void setConfirmType(int type);
    int confirmType() const { return type; }

signals:
    void si_sure();
    void si_cancel();

private slots:
    void sl_sureBtn_cliked();
    void sl_cancelBtn_cliked();

private:
    Ui::MyComboBoxDlgClass* ui;
    int type = KeyClash;
};

#endif // TALVORINE_MYCOMBOBOXDLG_H
