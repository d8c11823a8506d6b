// The lock overlay of the main window: shown while the processor's tuning
// data are locked, below the title and control bars so the user can still
// unlock, clear the data or disconnect.
#include "quelmoaudio.h"
#include "linkbound.h"
#include "ui_quelmoaudio.h"

#include "appdata.h"
#include "widgets/bandeditor.h"
#include "widgets/channelframe.h"
#include "dialogs/enterjmvalue.h"
#include "dialogs/jmscreendlg.h"

#include <QAction>

void QuelmoAudio::placeLockOverlay()
{
    overlayTop = 64;
    lockOverlay->setFixedWidth(width());
    lockOverlay->setFixedHeight(qMax(0, height() - overlayTop));
    lockOverlay->move(pos().x(), pos().y() + overlayTop);
    lockOverlay->show();
    overlayShown = true;
}

void QuelmoAudio::showLockOverlay()
{
    if (!lockOverlay)
        lockOverlay = new JMScreenDlg(this);
    lockOverlay->setText(tr("数据已加密"));
    placeLockOverlay();
    const int c = AppData::currentChannel.load();
    sl_channelFrame_pressed(c);
    for (ChannelLab* lab : findChildren<ChannelLab*>())
        lab->releaseLab();
    for (int band = 0; band < AppData::kEqBandCount; ++band) {
        if (EqCtrlWidget* editor = bandEditor(band))
            editor->setBand(0, c, band, 0, 0, 0.0f, 0.0f, 0.0f);
    }
}

void QuelmoAudio::hideLockOverlay()
{
    if (lockOverlay)
        lockOverlay->hide();
    overlayShown = false;
}

void QuelmoAudio::sl_JMValue_show()
{
    auto* dlg = linkbound::track(new EnterJmValue(nullptr));
    dlg->setLockMode(deviceLocked);
    connect(dlg, &EnterJmValue::si_clearJm, this, &QuelmoAudio::clearLockedData);
    connect(dlg, &EnterJmValue::si_sure, this, &QuelmoAudio::toggleLock);
    dlg->exec();
}

void QuelmoAudio::toggleLock()
{
    if (deviceLocked == 0) {
        deviceLocked = 1;
        if (lockAction)
            lockAction->setText(tr("解密"));
        showLockOverlay();
    } else {
        deviceLocked = 0;
        if (lockAction)
            lockAction->setText(tr("加密"));
        hideLockOverlay();
        sl_channelFrame_pressed(AppData::currentChannel.load());
    }
}

// Clearing the data is a factory reset: it asks as the option menu's reset
// does, and only a confirmed answer resets.
void QuelmoAudio::clearLockedData()
{
    if (!AppData::deviceLinked)
        return;
    sl_reset_show();
}
