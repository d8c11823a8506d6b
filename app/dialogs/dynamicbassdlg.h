// Dynamic bass on or off. The button's checked state means OFF.
#ifndef TALVORINE_DYNAMICBASSDLG_H
#define TALVORINE_DYNAMICBASSDLG_H

#include <QDialog>

namespace Ui {
class DynamicBassDlgClass;
}

class DynamicBassDlg : public QDialog
{
    Q_OBJECT

public:
    explicit DynamicBassDlg(QWidget* parent = nullptr);
    ~DynamicBassDlg() override;

private slots:
    void on_pushButton_toggled(bool checked);

private:
    Ui::DynamicBassDlgClass* ui;
};

#endif // TALVORINE_DYNAMICBASSDLG_H
