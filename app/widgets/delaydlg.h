// The delay window: one panel per processor output, and the delay groups
// (delayGroups) that move their members together. A member moved by the
// group is written with the mover's own write, in one group command.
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

public slots:
    void sl_DelayReadData();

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
    // Tells the user once per gesture: through the main window's refusal box
    // when the window opened this dialog, else with this dialog's own box.
    void reportRefusal(int status);

    Ui::DelayDlg* ui;
    QList<DelayChildWidget*> delayPanels;
    // The other members of the group that moved last, with their delays.
    int groupCount = 0;
    QVector<int> groupOutputs;
    QVector<float> groupSeconds;
    bool refusalPending = false;  // own box waiting or shown
};

#endif // TALVORINE_DELAYDLG_H
