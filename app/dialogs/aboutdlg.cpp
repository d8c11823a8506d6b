/*
 * Shows a fixed-size about box with the build's stamp as the software version and, while linked,
 * the version string read from the processor. buildStamp turns the compiler's date and time texts
 * into a digit stamp. fillVersions runs once from the constructor, so the text shows the link
 * state at opening.
 */
#include "aboutdlg.h"
#include "ui_aboutdlg.h"

#include "appdata.h"
#include "xdsp_product_v2.h"

#include <QLocale>
#include <QStringList>

AboutDlg::AboutDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::AboutDlgClass)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("关于"));
    // The dialog deletes itself when closed, so callers must not keep or delete the pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    fillVersions();
    setFixedSize(300, 120);
}

AboutDlg::~AboutDlg()
{
    delete ui;
}

QString AboutDlg::buildStamp()
{
    return buildStamp(QStringLiteral(__DATE__), QStringLiteral(__TIME__));
}

QString AboutDlg::buildStamp(const QString& date, const QString& time)
{
    QString d = date;
    // The compiler pads a one-digit day with a space; collapsing the double space lets the text be
    // split on single spaces.
    d.replace(QLatin1String("  "), QLatin1String(" "));
    QString month = d.section(QLatin1Char(' '), 0, 0);
    QString day = d.section(QLatin1Char(' '), 1, 1);
    const QString year = d.section(QLatin1Char(' '), 2, 2);

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (int m = 1; m <= 12; ++m) {
        // Matched against English short names, so "Sep" becomes "09" whatever the system locale.
        if (month == english.monthName(m, QLocale::ShortFormat)) {
            month = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
            break;
        }
    }
    bool ok = false;
    const int dayNumber = day.toInt(&ok);
    // Single-digit days are zero-padded, so "1" becomes "01"; a time of "14:02:05" then adds
    // "140205".
    if (ok && dayNumber >= 0 && dayNumber < 10) day = QStringLiteral("%1").arg(dayNumber, 2, 10, QLatin1Char('0'));

    QString t = time;
    t.remove(QLatin1Char(':'));
    return year + month + day + t;
}

void AboutDlg::fillVersions()
{
    ui->label->setText(tr("软件版本信息：") + buildStamp());
    if (!AppData::deviceLinked) {
        ui->label_2->setText(tr("设备版本信息：") + AppData::currentModelName());
        return;
    }
    char version[128] = {};
    if (xdsp_dev_get_version(version) != XDSP_OK) {
        ui->label_2->setText(tr("设备版本信息：获取设备版本失败"));
        return;
    }
    // qstrnlen bounds the length by the buffer size, so a reply without a terminator is not read
    // past its 128 bytes.
    ui->label_2->setText(tr("设备版本信息：") + QString::fromUtf8(version, int(qstrnlen(version, sizeof version))));
}
