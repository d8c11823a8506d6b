#include "nodevinfodlg.h"
#include "ui_nodevinfodlg.h"

#include <QFontMetrics>

bool NoDevInfoDlg::exists = false;

NoDevInfoDlg::NoDevInfoDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::NoDevInfoDlgClass)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("提示"));
    setFixedSize(400, 120);
    exists = true;
}

NoDevInfoDlg::~NoDevInfoDlg()
{
    delete ui;
    exists = false;
}

void NoDevInfoDlg::setText(const QString& text)
{
    ui->label->setText(text);
    // A text wider than the box (a file's path and the reason, a command to
    // run) widens it up to 760 pixels and wraps, rather than being cut off.
    const QFontMetrics metrics(ui->label->font());
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    const int margins = 2 * 11 + 2 * ui->label->margin() + 8;
    if (widest + margins <= width())
        return;
    ui->label->setWordWrap(true);
    const int boxWidth = qMin(widest + margins, 760);
    const int boxHeight = qMax(height(), ui->label->heightForWidth(boxWidth - margins) + 2 * 11 + 16);
    setFixedSize(boxWidth, boxHeight);
}

void NoDevInfoDlg::setTitle(const QString& title)
{
    setWindowTitle(title);
}
