#include "linkbound.h"

#include "dialogs/linkprocessdlg.h"

#include <QAction>
#include <QTimer>

namespace linkbound {

namespace {

QList<QPointer<QWidget>>& trackedWindows()
{
    static QList<QPointer<QWidget>> list;
    return list;
}

QList<QPointer<LinkProcessDlg>>& trackedOperations()
{
    static QList<QPointer<LinkProcessDlg>> list;
    return list;
}

QList<QPointer<QObject>>& trackedOpeners()
{
    static QList<QPointer<QObject>> list;
    return list;
}

// Off from enableOpeners(false) to enableOpeners(true): a link is being read.
bool openersEnabled = true;

template <typename T>
QList<QPointer<T>> live(QList<QPointer<T>>& list)
{
    list.removeAll(QPointer<T>());
    return list;
}

} // namespace

void trackWindow(QWidget* window)
{
    if (!window)
        return;
    QList<QPointer<QWidget>>& list = trackedWindows();
    list.removeAll(QPointer<QWidget>());
    if (!list.contains(window))
        list << window;
    // Opened some other way than by its disabled opener while a link is
    // being read: it goes as soon as it is up, as it would at the change.
    if (!openersEnabled)
        QTimer::singleShot(0, window, &QWidget::close);
}

void trackOperation(LinkProcessDlg* progress)
{
    if (!progress)
        return;
    QList<QPointer<LinkProcessDlg>>& list = trackedOperations();
    list.removeAll(QPointer<LinkProcessDlg>());
    if (!list.contains(progress))
        list << progress;
}

void trackOpener(QObject* opener)
{
    if (!opener)
        return;
    QList<QPointer<QObject>>& list = trackedOpeners();
    list.removeAll(QPointer<QObject>());
    if (!list.contains(opener))
        list << opener;
}

void enableOpeners(bool enabled)
{
    openersEnabled = enabled;
    for (const QPointer<QObject>& opener : live(trackedOpeners())) {
        if (auto* action = qobject_cast<QAction*>(opener))
            action->setEnabled(enabled);
        else if (auto* widget = qobject_cast<QWidget*>(opener))
            widget->setEnabled(enabled);
    }
}

QList<QPointer<QWidget>> windows()
{
    return live(trackedWindows());
}

QList<QPointer<LinkProcessDlg>> operations()
{
    return live(trackedOperations());
}

} // namespace linkbound
