// The error box of the device dialogs: the program's message box with a
// title and the status text of a failed device operation.
#ifndef TALVORINE_DEVICEERRORBOX_H
#define TALVORINE_DEVICEERRORBOX_H

#include <QObject>
#include <QString>

#include <functional>

// AppData::errorText of code. The codes that have no text of their own still
// get one, so a failure is never shown as an empty box: -2 (no link) reads
// as the message box's "未连接到设备！", any other as the data-error text.
QString deviceErrorText(int code);

// Whether the link to the processor has gone: the window dropped it, or the
// processor's HID device went away under its handle (a failed write can come
// back before the removal has reached the window).
bool linkLost();

// The text of a failed long operation that began while linked (preset or
// scene load, scene save, factory reset, firmware item). A lost link makes
// every request of the operation fail, whatever code it gives (a write that
// found no device, a reply that never came, no link): the text is then the
// status text of a processor that is not connected, so the box names the
// cause. Otherwise deviceErrorText(code).
QString operationErrorText(int code);

// Shows the message box modally (no parent), titled title, with text.
void execErrorBox(const QString& title, const QString& text);
// execErrorBox with deviceErrorText(code).
void execDeviceErrorBox(const QString& title, int code);

// The rule by which the user learns that the processor refused an edit: one
// box per gesture. report opens the box once the current event is done;
// refusals that arrive while it waits or is shown belong to the same gesture
// (a drag, a wheel burst, a held slider) and add no box. The box itself is
// the owner's: show runs it, modally, for the first refusal's status.
class RefusalBox : public QObject
{
    Q_OBJECT

public:
    using Show = std::function<void(int status)>;

    explicit RefusalBox(Show show, QObject* parent = nullptr);

    // status is the setter's result; 0 does nothing.
    void report(int status);
    // A box is waiting to open or is shown.
    bool pending() const { return waiting; }

private:
    Show show;
    bool waiting = false;
};

#endif // TALVORINE_DEVICEERRORBOX_H
