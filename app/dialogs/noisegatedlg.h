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

signals:
    // A write failed with status (refused, not answered, no link); the
    // dialog shows the library's value again.
    void si_refused(int status);

private slots:
    void on_spinBox_valueChanged(int value);

private:
    static int libraryLevel();

    Ui::NoisegateDlgClass* ui;
};

#endif // TALVORINE_NOISEGATEDLG_H
