// Noise gate level 0..20, written at every change.
#ifndef TALVORINE_NOISEGATEDLG_H
#define TALVORINE_NOISEGATEDLG_H

#include <QDialog>

class WriteQueue;

namespace Ui {
class NoisegateDlgClass;
}

class NoisegateDlg : public QDialog
{
    Q_OBJECT

public:
    // queue: the window's write queue; none writes through the library at once.
    explicit NoisegateDlg(QWidget* parent = nullptr, WriteQueue* queue = nullptr);
    ~NoisegateDlg() override;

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
    void on_spinBox_valueChanged(int value);

private:
    // The level on its way to the processor, else the library's.
    int heldLevel() const;
    static int libraryLevel();

    Ui::NoisegateDlgClass* ui;
    WriteQueue* writes;
};

#endif // TALVORINE_NOISEGATEDLG_H
