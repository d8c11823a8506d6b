// Noise gate level 0..20, written at every change.
#ifndef TALVORINE_NOISEGATEDLG_H
#define TALVORINE_NOISEGATEDLG_H

#include <QDialog>

namespace Ui {
class NoisegateDlgClass;
}

class NoisegateDlg : public QDialog
{
    Q_OBJECT

public:
    explicit NoisegateDlg(QWidget* parent = nullptr);
    ~NoisegateDlg() override;

private slots:
    void on_spinBox_valueChanged(int value);

private:
    Ui::NoisegateDlgClass* ui;
};

#endif // TALVORINE_NOISEGATEDLG_H
