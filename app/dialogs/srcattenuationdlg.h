// Attenuation of the main source (0..100) while the mix source plays. A
// refused write shows the library's value again.
#ifndef TALVORINE_SRCATTENUATIONDLG_H
#define TALVORINE_SRCATTENUATIONDLG_H

#include <QDialog>

class WriteQueue;

namespace Ui {
class SRCattenuationDlgClass;
}

class SRCattenuationDlg : public QDialog
{
    Q_OBJECT

public:
    // queue: the window's write queue; none writes through the library at once.
    explicit SRCattenuationDlg(QWidget* parent = nullptr, WriteQueue* queue = nullptr);
    ~SRCattenuationDlg() override;

signals:
    // A write failed with status (refused, not answered, no link); the
    // dialog shows the library's value again.
    void si_refused(int status);

public slots:
    // A write of the window's queue failed (QuelmoAudio::si_writeRefused):
    // a write of this dialog's shows the library's value again and ends the
    // gesture that made it.
    void sl_write_refused(int kind, int output, int index);

private slots:
    void on_horizontalSlider_valueChanged(int value);

private:
    // Shows the library's value (held: the one on its way to the processor,
    // when there is one) in the label and, signals blocked, the slider.
    void readAttenuation(bool held = false);

    Ui::SRCattenuationDlgClass* ui;
    WriteQueue* writes;
};

#endif // TALVORINE_SRCATTENUATIONDLG_H
