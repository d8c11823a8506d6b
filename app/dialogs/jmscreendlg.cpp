/*
 * Wraps the generated form in a frameless, translucent window whose text lives in one label; key
 * presses are swallowed.
 */
#include "jmscreendlg.h"
#include "ui_jmscreendlg.h"

JMScreenDlg::JMScreenDlg(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::JMScreenDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

JMScreenDlg::~JMScreenDlg()
{
    delete ui;
}

void JMScreenDlg::setText(const QString& text)
{
    ui->label->setText(text);
}

QString JMScreenDlg::text() const
{
    return ui->label->text();
}

void JMScreenDlg::keyPressEvent(QKeyEvent* event)
{
    Q_UNUSED(event);
}
