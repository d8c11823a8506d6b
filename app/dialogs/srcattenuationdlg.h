// Attenuation of the main source (0..100) while the mix source plays. A
// refused write shows the library's value again.
#ifndef TALVORINE_SRCATTENUATIONDLG_H
#define TALVORINE_SRCATTENUATIONDLG_H

#include <QDialog>

namespace Ui {
class SRCattenuationDlgClass;
}

class SRCattenuationDlg : public QDialog
{
    Q_OBJECT

public:
    explicit SRCattenuationDlg(QWidget* parent = nullptr);
    ~SRCattenuationDlg() override;

signals:
    // A write failed with status (refused, not answered, no link); the
    // dialog shows the library's value again.
    void si_refused(int status);

private slots:
    void on_horizontalSlider_valueChanged(int value);

private:
    // Shows the library's value in the label and, signals blocked, the slider.
    void readAttenuation();

    Ui::SRCattenuationDlgClass* ui;
};

#endif // TALVORINE_SRCATTENUATIONDLG_H
