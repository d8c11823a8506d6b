/*
 * Sends a setting write either to the queue or straight to the library, reads back a value still
 * queued, and tells whether a queue refusal is for a given setting.
 */
#include "settingwrite.h"

int writeSetting(WriteQueue* queue, const SettingWrite& write)
{
    if (!queue)
        return sendSettingWrite(write);
    queue->post(write);
    return 0;
}

std::optional<SettingWrite> settingOnItsWay(const WriteQueue* queue, int setting, int source)
{
    if (!queue)
        return std::nullopt;
    return queue->latestOf<SettingWrite>(WriteTarget::setting(setting, source));
}

bool isSettingRefusal(int kind, int index, int setting, int source)
{
    return kind == WriteTarget::Setting && index == WriteTarget::setting(setting, source).index;
}
