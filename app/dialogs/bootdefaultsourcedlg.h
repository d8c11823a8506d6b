// Boot default source: the source the processor plays after power-on. The
// choice is written to the device as soon as it changes; a refused write puts
// the device's own choice back.
#ifndef TALVORINE_BOOTDEFAULTSOURCEDLG_H
#define TALVORINE_BOOTDEFAULTSOURCEDLG_H

#include <QDialog>
#include <QString>

namespace Ui {
class BootDefaultSourceDlgClass;
}

class BootDefaultSourceDlg : public QDialog
{
    Q_OBJECT

public:
    explicit BootDefaultSourceDlg(QWidget* parent = nullptr);
    ~BootDefaultSourceDlg() override;

signals:
    // A write failed with status (refused, not answered, no link); the
    // dialog shows the library's value again.
    void si_refused(int status);

private slots:
    void on_comboBox_currentTextChanged(const QString& strtype);

private:
    // Offers OFF and every source of the model (only those the linked
    // processor reports as present), then shows the boot source.
    void fillSources();
    // Makes the device's boot source current, with the combo box's signals
    // blocked.
    void showDefaultSource();

    Ui::BootDefaultSourceDlgClass* ui;
};

#endif // TALVORINE_BOOTDEFAULTSOURCEDLG_H
