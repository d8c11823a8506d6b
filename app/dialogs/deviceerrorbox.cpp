/*
 * Turns device status codes into the texts shown in error boxes, with fallbacks so no box is ever
 * empty, and opens those boxes. RefusalBox merges a burst of refusals into a single deferred box.
 */
#include "deviceerrorbox.h"

#include "appdata.h"
#include "hidlink.h"
#include "nodevinfodlg.h"
#include "xdsp_product_v2.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <utility>

QString deviceErrorText(int code)
{
    const QString text = AppData::errorText(code);
    if (!text.isEmpty()) return text;
    // Reached only when AppData has no text of its own for the code.
    if (code == XDSP_ERR_NOT_CONNECTED)
        return QCoreApplication::translate("NoDevInfoDlgClass", "未连接到设备！");
    return AppData::errorText(XDSP_ERR_DATA);
}

bool linkLost()
{
    return !AppData::deviceLinked || hidlink::deviceGone();
}

QString operationErrorText(int code)
{
    // A lost link takes precedence over the code itself.
    if (code == XDSP_ERR_NOT_CONNECTED || linkLost())
        return AppData::errorText(XDSP_ERR_NO_DEVICE);
    return deviceErrorText(code);
}

void execErrorBox(const QString& title, const QString& text)
{
    auto* box = new NoDevInfoDlg;
    box->setTitle(title);
    box->setText(text);
    box->exec();
}

RefusalBox::RefusalBox(Show showBox, QObject* parent)
    : QObject(parent)
    , show(std::move(showBox))
{
}

void RefusalBox::report(int status)
{
    // Later refusals are dropped while a box is pending, so only the first status is shown.
    if (status == 0 || waiting) return;
    waiting = true;
    // With zero delay, the box opens once control is back in the event loop, after the current
    // event.
    QTimer::singleShot(0, this, [this, status] {
        // The box runs its own loop, in which the owner may go.
        const QPointer<RefusalBox> self(this);
        show(status);
        // The flag is cleared only if the RefusalBox outlived show.
        if (self) waiting = false;
    });
}

void execDeviceErrorBox(const QString& title, int code)
{
    execErrorBox(title, deviceErrorText(code));
}
