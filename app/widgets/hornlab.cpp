/*
 * Swaps the icon's pixmap among blank, normal, hover and checked images as its assigned and
 * highlighted flags change; hover applies only to assigned, unhighlighted icons.
 */
#include "hornlab.h"

#include "appresources.h"

HornLab::HornLab(QWidget* parent)
    : QLabel(parent)
{
}

QPixmap HornLab::blankPixmap() const
{
    return QPixmap(AppResources::iconPath(verticalBlank == 1 ? QStringLiteral("v_null.png")
                                                             : QStringLiteral("h_null.png")));
}

void HornLab::setSpeakerAssigned(bool a)
{
    // An unchanged flag returns early, so a checked image stays shown.
    if (a == assigned)
        return;
    assigned = a;
    setPixmap(a ? normalPixmap : blankPixmap());
    update();
}

void HornLab::setSpeakerHighlighted(bool h)
{
    highlighted = h;
    // The flag is stored even when unassigned, but the image changes only on an assigned icon; a
    // later assignment shows the normal image.
    if (!assigned)
        return;
    setPixmap(h ? checkPixmap : normalPixmap);
    update();
}

void HornLab::enterEvent(QEvent* event)
{
    if (assigned && !highlighted)
        setPixmap(hoverPixmap);
    QLabel::enterEvent(event);
}

void HornLab::leaveEvent(QEvent* event)
{
    if (assigned && !highlighted)
        setPixmap(normalPixmap);
    QLabel::leaveEvent(event);
}

void HornLab::mousePressEvent(QMouseEvent*)
{
    // Presses on a blank icon emit nothing.
    if (assigned)
        emit si_speakerLab_pressed(index, speaker);
}
