// The start-up dialog in which the user chooses the processor model. OK
// stores the chosen model index in AppData::modelType and accepts; closing
// the window rejects.
#ifndef TALVORINE_MODELSELECTDLG_H
#define TALVORINE_MODELSELECTDLG_H

#include <QDialog>

namespace Ui {
class ModelSelectDlgClass;
}

class ModelSelectDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ModelSelectDlg(QWidget* parent = nullptr);
    ~ModelSelectDlg() override;

private slots:
    void on_pushButton_clicked();

private:
    Ui::ModelSelectDlgClass* ui;
};

#endif // TALVORINE_MODELSELECTDLG_H
