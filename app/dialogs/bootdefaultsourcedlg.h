// Boot default source: the source the processor plays after power-on. The
// choice is written to the device as soon as it changes; a refused write puts
// the device's own choice back.
#ifndef TALVORINE_BOOTDEFAULTSOURCEDLG_H
#define TALVORINE_BOOTDEFAULTSOURCEDLG_H

#include <QDialog>

class WriteQueue;
#include <QString>

namespace Ui {
class BootDefaultSourceDlgClass;
}

class BootDefaultSourceDlg : public QDialog
{
    Q_OBJECT

public:
    // queue: the window's write queue; none writes through the library at once.
    explicit BootDefaultSourceDlg(QWidget* parent = nullptr, WriteQueue* queue = nullptr);
    ~BootDefaultSourceDlg() override;

signals:
    // A write failed with status (refused, not answered, no link); the
    // dialog shows the library's value again.
    void si_refused(int status);

public slots:
    // A write of the window's queue failed (QuelmoAudio::si_writeRefused):
    // a write of this dialog's shows the library's value again.
    void sl_write_refused(int kind, int output, int index);

private slots:
    void on_comboBox_currentTextChanged(const QString& strtype);

private:
    // Offers OFF and every source of the model (only those the linked
    // processor reports as present), then shows the boot source.
    void fillSources();
    // Makes the device's boot source current (held: the one on its way to
    // the processor, when there is one), with the combo box's signals
    // blocked.
    void showDefaultSource(bool held = false);

    Ui::BootDefaultSourceDlgClass* ui;
    WriteQueue* writes;
};

#endif // TALVORINE_BOOTDEFAULTSOURCEDLG_H
