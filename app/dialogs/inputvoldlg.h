// Input volumes: one row per source that the model (and, when linked, the
// processor) has. Optical and coaxial share one row when both exist.
#ifndef TALVORINE_INPUTVOLDLG_H
#define TALVORINE_INPUTVOLDLG_H

#include <QDialog>

class WriteQueue;

namespace Ui {
class InputVolDlgClass;
}

class InputVolDlg : public QDialog
{
    Q_OBJECT

public:
    // queue: the window's write queue; none writes through the library at once.
    explicit InputVolDlg(QWidget* parent = nullptr, WriteQueue* queue = nullptr);
    ~InputVolDlg() override;

public slots:
    // A write of the window's queue failed (QuelmoAudio::si_writeRefused):
    // a write of this dialog's shows the library's value again and ends the
    // gesture that made it.
    void sl_write_refused(int kind, int output, int index);

signals:
    // A write failed with status (refused, not answered, no link); the
    // dialog shows the library's value again.
    void si_refused(int status);

private:
    void addRows();

    Ui::InputVolDlgClass* ui;
    WriteQueue* writes;
};

#endif // TALVORINE_INPUTVOLDLG_H
