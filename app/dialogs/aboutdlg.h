// The about box: the software version (the build's stamp) and the
// processor's version, or the chosen model's name without a link.
#ifndef TALVORINE_ABOUTDLG_H
#define TALVORINE_ABOUTDLG_H

#include <QDialog>
#include <QString>

namespace Ui {
class AboutDlgClass;
}

class AboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDlg(QWidget* parent = nullptr);
    ~AboutDlg() override;

    // The stamp of this build: buildStamp(__DATE__, __TIME__).
    static QString buildStamp();
    // Fourteen digits, year, month, day, hours, minutes, seconds, from a
    // compiler date text ("Sep  1 2025") and time text ("14:02:05").
    static QString buildStamp(const QString& date, const QString& time);

    // Fills the two version lines; asks the processor only while linked.
    void fillVersions();

private:
    Ui::AboutDlgClass* ui;
};

#endif // TALVORINE_ABOUTDLG_H
