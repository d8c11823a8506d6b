#include "nodevinfodlg.h"
#include "ui_nodevinfodlg.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

bool NoDevInfoDlg::exists = false;

namespace {

constexpr int kBoxWidth = 400;
constexpr int kBoxHeight = 120;
constexpr int kMaxTextWidth = 760;
constexpr int kMargin = 11;   // of the form's layout
constexpr int kSpacing = 6;   // of the form's layout
constexpr int kSlack = 8;     // the label's frame and rounding

int widestLine(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The widest piece of text that wrapping between words cannot break.
int widestUnbreakable(const QFont& font, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(line, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
            piece.setLineWidth(0);
            widest = qMax(widest, int(std::ceil(piece.naturalTextWidth())));
        }
        layout.endLayout();
    }
    return widest;
}

} // namespace

NoDevInfoDlg::NoDevInfoDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::NoDevInfoDlgClass)
{
    ui->setupUi(this);
    // What a box says is often worth passing on (a path, a reason). It is
    // shown as it stands: a file name may hold what reads as markup.
    ui->label->setTextFormat(Qt::PlainText);
    ui->label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The text wraps between words; a word longer than the box is wide (a
    // path) and a text taller than the screen scroll instead of being cut.
    textArea = new QScrollArea(this);
    textArea->setObjectName(QStringLiteral("textArea"));
    textArea->setFrameShape(QFrame::NoFrame);
    textArea->setWidgetResizable(true);
    textArea->viewport()->setAutoFillBackground(false);
    ui->verticalLayout->replaceWidget(ui->label, textArea);
    textArea->setWidget(ui->label);
    ui->label->setAutoFillBackground(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("提示"));
    setFixedSize(kBoxWidth, kBoxHeight);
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
    fitToContents();
}

QString NoDevInfoDlg::text() const
{
    return ui->label->text();
}

void NoDevInfoDlg::setTitle(const QString& title)
{
    setWindowTitle(title);
}

void NoDevInfoDlg::setCommand(const QString& command)
{
    if (!commandEdit) {
        commandEdit = new QPlainTextEdit(this);
        commandEdit->setObjectName(QStringLiteral("commandEdit"));
        commandEdit->setReadOnly(true);
        commandEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
        commandEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        commandEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        commandEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ui->verticalLayout->addWidget(commandEdit);
    }
    commandEdit->setPlainText(command);
    commandEdit->setVisible(!command.isEmpty());
    fitToContents();
}

void NoDevInfoDlg::fitToContents()
{
    const int margins = 2 * kMargin + 2 * ui->label->margin() + kSlack;
    const int textWidth = widestLine(QFontMetrics(ui->label->font()), ui->label->text()) + margins;
    const bool hasCommand = commandEdit && !commandEdit->isHidden();

    int commandWidth = 0;
    int commandLines = 0;
    int commandFrame = 0;
    if (hasCommand) {
        const QString command = commandEdit->toPlainText();
        commandFrame = 2 * commandEdit->frameWidth() + 2 * int(commandEdit->document()->documentMargin());
        commandWidth = widestLine(QFontMetrics(commandEdit->font()), command) + commandFrame + 2 * kMargin + kSlack;
        commandLines = command.count(QLatin1Char('\n')) + 1;
    }

    // A command is never wrapped: the box may grow to the screen's width
    // for it, and scrolls sideways beyond.
    const QScreen* screen = this->screen();
    const int screenWidth = screen ? screen->availableGeometry().width() - 2 * kMargin : kMaxTextWidth;
    const int boxWidth = qMax(kBoxWidth, qMax(qMin(textWidth, kMaxTextWidth), qMin(commandWidth, screenWidth)));
    if (!hasCommand && textWidth <= width())
        return;

    ui->label->setWordWrap(true);
    const int room = boxWidth - margins;
    // A word wider than the room (a path) scrolls sideways under a bar of
    // its own.
    const int widest = widestUnbreakable(ui->label->font(), ui->label->text()) + 2 * ui->label->margin() + kSlack;
    ui->label->setMinimumWidth(widest > room ? widest : 0);
    int textHeight = ui->label->heightForWidth(qMax(room, widest));
    if (widest > room)
        textHeight += textArea->horizontalScrollBar()->sizeHint().height();
    const int screenHeight = screen ? screen->availableGeometry().height() * 3 / 4 : 600;
    textHeight = qMin(textHeight, screenHeight);
    textArea->setMinimumHeight(textHeight);
    int boxHeight = textHeight + 2 * kMargin + 2 * kSlack;
    if (hasCommand) {
        int fieldHeight = QFontMetrics(commandEdit->font()).lineSpacing() * commandLines + commandFrame + kSlack;
        if (commandWidth > boxWidth)
            fieldHeight += commandEdit->horizontalScrollBar()->sizeHint().height();
        commandEdit->setFixedHeight(fieldHeight);
        boxHeight += kSpacing + fieldHeight;
    }
    setFixedSize(boxWidth, qMax(kBoxHeight, boxHeight));
}
