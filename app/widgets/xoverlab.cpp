/*
 * Paints the label itself: a red slope sketch along the top and the caption, in the application
 * font, centred below it. Either setter repaints it.
 */
#include "xoverlab.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

XoverLab::XoverLab(QWidget* parent)
    : QLabel(parent)
    , caption(tr("高通"))
{
}

void XoverLab::setCaption(QString text)
{
    caption = text;
    update();
}

void XoverLab::setSlopeKind(int k)
{
    kind = k;
    update();
}

void XoverLab::drawSlope(QPainter& painter)
{
    painter.save();
    painter.setPen(QPen(QColor(QStringLiteral("red")), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int w = width();
    const int m = height() / 2;
    // Kind 0 rises from half height to the top edge at one fifth of the width, then runs flat for
    // a third; width 100 and height 40 give (0,21)-(20,1)-(53,1). Other kinds mirror this from
    // four fifths.
    if (kind == 0) {
        const int b = w / 5;
        painter.drawLine(b - m, m + 1, b, 1);
        painter.drawLine(b, 1, b + w / 3, 1);
    } else {
        const int b = 4 * w / 5;
        painter.drawLine(b + m, m + 1, b, 1);
        painter.drawLine(b, 1, b - w / 3, 1);
    }
    painter.restore();
}

void XoverLab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    drawSlope(painter);

    painter.save();
    const QFont font = QApplication::font();
    painter.setFont(font);
    painter.setPen(QPen(QColor(QStringLiteral("#dcdcdc")), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The caption's advance centres it; its baseline sits 5 pixels below the middle.
    const int t = QFontMetrics(font).horizontalAdvance(caption);
    painter.drawText((width() - t) / 2, height() / 2 + 5, caption);
    painter.restore();
}
