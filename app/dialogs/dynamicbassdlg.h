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

signals:
    // A write failed with status (refused, not answered, no link); the
    // dialog shows the library's value again.
    void si_refused(int status);

private slots:
    void on_pushButton_toggled(bool checked);

private:
    // The button as the library holds the setting, with its signals blocked.
    void showLibraryState();

    Ui::DynamicBassDlgClass* ui;
};

#endif // TALVORINE_DYNAMICBASSDLG_H
