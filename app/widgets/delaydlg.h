// The delay window: one panel per processor output, and the delay groups
// (delayGroups) that move their members together. A member moved by the
// group is written with the mover's own write, in one group command.
// A write the processor refuses is shown undone and reported through
// si_delay_refused, once per refused write; the opener tells the user
// (one box per gesture, FailureBoxes).
#ifndef TALVORINE_DELAYDLG_H
#define TALVORINE_DELAYDLG_H

#include <QDialog>
#include <QList>
#include <QVector>

class DelayChildWidget;

namespace Ui {
class DelayDlg;
}

class DelayDlg : public QDialog
{
    Q_OBJECT

public:
    explicit DelayDlg(QWidget* parent = nullptr);
    ~DelayDlg() override;

    void buildDelayChannels();
    const QList<DelayChildWidget*>& panels() const { return delayPanels; }

signals:
    // status: the refused setter's result.
    void si_delay_refused(int status);

public slots:
    void sl_DelayReadData();
    // The processor refused a write of the main window's queue: a refused
    // panel (and its group), or every panel after a refused group write,
    // shows the processor's delay again.
    void sl_write_refused(int kind, int output, int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void propagateGroupStep(int index, int delta);
    void sl_group_send(int index);
    void sl_refused(int index, int status);

private:
    int groupOf(int index) const;
    // The other members of index's group show the library's delays again.
    void showGroupFromLibrary(int index);

    Ui::DelayDlg* ui;
    QList<DelayChildWidget*> delayPanels;
    // The other members of the group that moved last, with their delays.
    int groupCount = 0;
    QVector<int> groupOutputs;
    QVector<float> groupSeconds;
};

#endif // TALVORINE_DELAYDLG_H
