/*
 * Refuses user input while inputBlocked() is true, both in the dialog and, through an event
 * filter, in the parent it was opened over. Otherwise the dialog can be dragged by its body. The
 * filter is installed in the constructor and removed in the destructor. The parent is held through
 * a QPointer, so a parent deleted first is not touched.
 */
#include "busydialog.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// These are the event kinds swallowed while blocked. Focus loss and application deactivation count
// as input here too.
bool isBlockedInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusOut:
    case QEvent::Wheel:
    case QEvent::ApplicationDeactivate:
        return true;
    default:
        return false;
    }
}

}  // namespace

BusyDialog::BusyDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , opener(parent)
{
    if (parent) parent->installEventFilter(this);
}

BusyDialog::~BusyDialog()
{
    // From here on inputBlocked() has no override left to answer.
    if (opener) opener->removeEventFilter(this);
}

bool BusyDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true drops the event before the watched object handles it.
    if (inputBlocked() && isBlockedInput(event->type())) return true;
    return QDialog::eventFilter(watched, event);
}

void BusyDialog::mousePressEvent(QMouseEvent* event)
{
    if (inputBlocked()) {
        event->ignore();
        return;
    }
    // Start of a drag. For example, pressing at global (500,300) with the window at (100,100) and
    // then moving to (520,310) puts the window at (120,110).
    pressGlobalPos = event->globalPos();
    pressWindowPos = pos();
}

void BusyDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (inputBlocked()) {
        event->ignore();
        return;
    }
    if (event->buttons() & Qt::LeftButton) move(pressWindowPos + event->globalPos() - pressGlobalPos);
}

void BusyDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (inputBlocked()) event->ignore();
}

void BusyDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape is passed on to QDialog only when input is not blocked. Every other key is accepted
    // here, so Enter never reaches a default button.
    if (event->key() == Qt::Key_Escape) {
        if (inputBlocked())
            event->ignore();
        else
            QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}
