// How the Option menu's settings dialogs write a setting: posted to the
// window's write queue when they are handed one, which sends it off the GUI
// thread in the user's order (a failure comes back through the window's
// si_writeRefused); without a queue (a dialog used on its own) through the
// library at once.
#ifndef TALVORINE_SETTINGWRITE_H
#define TALVORINE_SETTINGWRITE_H

#include "writequeue.h"

#include <optional>

// 0 once posted; else the status of the library's setter.
int writeSetting(WriteQueue* queue, const SettingWrite& write);

// The value last posted for a setting that is still on its way, if any: what
// the processor holds once the queue is through, over the library's copy.
std::optional<SettingWrite> settingOnItsWay(const WriteQueue* queue, int setting, int source = 0);

// A failure told as si_writeRefused(kind, output, index) is the setting's.
bool isSettingRefusal(int kind, int index, int setting, int source = 0);

#endif // TALVORINE_SETTINGWRITE_H
