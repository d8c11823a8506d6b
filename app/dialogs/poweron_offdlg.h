// Start-up and shut-down delays, chosen from 24 steps of 0.1 to 10 seconds.
// The processor keeps them in tenths of a second.
#ifndef TALVORINE_POWERON_OFFDLG_H
#define TALVORINE_POWERON_OFFDLG_H

#include <QDialog>

class WriteQueue;

class QComboBox;

namespace Ui {
class PowerOn_OffDlgClass;
}

class PowerOn_OffDlg : public QDialog
{
    Q_OBJECT

public:
    // queue: the window's write queue; none writes through the library at once.
    explicit PowerOn_OffDlg(QWidget* parent = nullptr, WriteQueue* queue = nullptr);
    ~PowerOn_OffDlg() override;

    // The item that shows tenths (compared at one decimal); 0 when none does.
    static int delayIndexOf(const QComboBox* comboBox, int tenths);

signals:
    // A write failed with status (refused, not answered, no link); the
    // dialog shows the library's value again.
    void si_refused(int status);

public slots:
    // A write of the window's queue failed (QuelmoAudio::si_writeRefused):
    // a write of this dialog's shows the library's value again.
    void sl_write_refused(int kind, int output, int index);

private slots:
    void on_comboBox_currentIndexChanged(int value);
    void on_comboBox_2_currentIndexChanged(int value);

private:
    // Both combos as the library holds the delays (held: as they are on their
    // way to the processor, when they are), with their signals blocked.
    void showLibraryDelays(bool held = false);
    // After a write: a failed one shows the library's delays and is told.
    void checkWrite(int status);

    Ui::PowerOn_OffDlgClass* ui;
    WriteQueue* writes;
};

#endif // TALVORINE_POWERON_OFFDLG_H
