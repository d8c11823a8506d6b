// The texts that tell the user why something failed: a device request, a
// long operation, a link, the HID open, a scene file. Every failure the
// program shows is worded here (the processor's status texts themselves are
// AppData::errorText). The texts keep the translation contexts of the
// windows that show them.
#ifndef TALVORINE_FAILURETEXTS_H
#define TALVORINE_FAILURETEXTS_H

#include <QString>

struct SceneFileFailure;

namespace failuretexts {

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

// What a failed link reports: the status text, or for codes without one a
// text that names the code; unless another attempt cannot help (a processor
// of another model), how to try again.
QString linkErrorText(int ret);

// What a failed HID open reports: the device missing, or found but not
// opened with hidapi's reason (and the request to install the udev rule when
// the reason is a permission refusal).
QString openFailureText(bool listed, bool permissionDenied, const QString& reason);

// The system's reason for a failed file access, in the user's language: the
// reasons a file is commonly refused for (no permission, no such file, a
// folder, a full disk, a read-only file system) have texts of their own; any
// other is given as the system words it.
QString systemErrorText(const QString& reason);

// What a scene file that could not be read (load) or written (save)
// reports: the file and the system's reason.
QString sceneFileFailureText(bool writing, const QString& path, const QString& reason);
// What a scene file that could not be loaded or saved reports: the file and
// what it is or why the system refused it; for a scene of the other kind,
// the command that loads it.
QString sceneFileFailureText(const SceneFileFailure& failure);

// The command that installs the udev rule, as the README gives it.
extern const char* const kUdevRuleCommand;
// The same command in lines of its own, as the permission box shows it.
QString udevRuleCommandLines();

} // namespace failuretexts

#endif // TALVORINE_FAILURETEXTS_H
