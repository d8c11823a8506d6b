#pragma once
// The windows that belong to one link: they show the processor's values as
// the library held them when they opened and write every change at once,
// or act on the processor of that link. Each is tracked where it is opened;
// the main window closes every tracked window when the link changes state
// and ends the tracked operations (progress windows waiting on the
// processor) when the link is lost. A window untracks itself by going away.

#include <QList>
#include <QPointer>
#include <QWidget>

class LinkProcessDlg;

namespace linkbound {

// The window closes with the link. Returns it, so an opener may write
// `linkbound::track(new Dlg(...))`.
template <typename W>
W* track(W* window);
void trackWindow(QWidget* window);
// The progress window of an operation that waits on the processor: a lost
// link ends it with its failure.
void trackOperation(LinkProcessDlg* progress);
// What opens a tracked window (a menu entry, a button): disabled while a
// link is being read, so that nothing the link's change closes can open
// over values that are being replaced.
void trackOpener(QObject* opener);
// Enables every tracked opener, or disables them all (GUI thread only).
void enableOpeners(bool enabled);

// What is tracked and still there (GUI thread only).
QList<QPointer<QWidget>> windows();
QList<QPointer<LinkProcessDlg>> operations();

template <typename W>
W* track(W* window)
{
    trackWindow(window);
    return window;
}

} // namespace linkbound
