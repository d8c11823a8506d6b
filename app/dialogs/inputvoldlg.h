// Input volumes: one row per source that the model (and, when linked, the
// processor) has. Optical and coaxial share one row when both exist.
#ifndef TALVORINE_INPUTVOLDLG_H
#define TALVORINE_INPUTVOLDLG_H

#include <QDialog>

namespace Ui {
class InputVolDlgClass;
}

class InputVolDlg : public QDialog
{
    Q_OBJECT

public:
    explicit InputVolDlg(QWidget* parent = nullptr);
    ~InputVolDlg() override;

signals:
    // A write failed with status (refused, not answered, no link); the
    // dialog shows the library's value again.
    void si_refused(int status);

private:
    void addRows();

    Ui::InputVolDlgClass* ui;
};

#endif // TALVORINE_INPUTVOLDLG_H
