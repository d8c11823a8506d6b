/*
 * Mouse tracking is switched off at every event and moves are dropped, so pointer movement never
 * changes the current item.
 */
#include "customlistview.h"

#include <QEvent>
#include <QMouseEvent>

CustomListView::CustomListView(QWidget* parent)
    : QListView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(false);
}

CustomListView::~CustomListView() = default;

bool CustomListView::event(QEvent* e)
{
    setMouseTracking(false);
    return QListView::event(e);
}

void CustomListView::mouseMoveEvent(QMouseEvent* e)
{
    Q_UNUSED(e);
}
