#include "linkbound.h"

#include "dialogs/linkprocessdlg.h"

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

QList<QPointer<QWidget>> windows()
{
    return live(trackedWindows());
}

QList<QPointer<LinkProcessDlg>> operations()
{
    return live(trackedOperations());
}

} // namespace linkbound
