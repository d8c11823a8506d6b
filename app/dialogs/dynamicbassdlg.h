// Dynamic bass on or off. The button's checked state means OFF.
#ifndef TALVORINE_DYNAMICBASSDLG_H
#define TALVORINE_DYNAMICBASSDLG_H

#include <QDialog>

class WriteQueue;

namespace Ui {
class DynamicBassDlgClass;
}

class DynamicBassDlg : public QDialog
{
    Q_OBJECT

public:
    // queue: the window's write queue; none writes through the library at once.
    explicit DynamicBassDlg(QWidget* parent = nullptr, WriteQueue* queue = nullptr);
    ~DynamicBassDlg() override;

signals:
    // A write failed with status (refused, not answered, no link); the
    // dialog shows the library's value again.
    void si_refused(int status);

public slots:
    // A write of the window's queue failed (QuelmoAudio::si_writeRefused):
    // a write of this dialog's shows the library's value again.
    void sl_write_refused(int kind, int output, int index);

private slots:
    void on_pushButton_toggled(bool checked);

private:
    // The button as the library holds the setting (held: as it is on its way
    // to the processor, when it is), with its signals blocked.
    void showLibraryState(bool held = false);

    Ui::DynamicBassDlgClass* ui;
    WriteQueue* writes;
};

#endif // TALVORINE_DYNAMICBASSDLG_H
