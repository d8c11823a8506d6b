// The error box of the device dialogs: the program's message box with a
// title and the status text of a failed device operation.
#ifndef TALVORINE_DEVICEERRORBOX_H
#define TALVORINE_DEVICEERRORBOX_H

#include <QString>

// AppData::errorText of code. The codes that have no text of their own still
// get one, so a failure is never shown as an empty box: -2 (no link) reads
// as the message box's "未连接到设备！", any other as the data-error text.
QString deviceErrorText(int code);

// Shows the message box modally (no parent), titled title, with
// deviceErrorText(code).
void execDeviceErrorBox(const QString& title, int code);

#endif // TALVORINE_DEVICEERRORBOX_H
