#include "deviceerrorbox.h"

#include "appdata.h"
#include "hidlink.h"
#include "nodevinfodlg.h"
#include "xdsp_product_v2.h"

#include <QCoreApplication>

QString deviceErrorText(int code)
{
    const QString text = AppData::errorText(code);
    if (!text.isEmpty()) return text;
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

void execDeviceErrorBox(const QString& title, int code)
{
    execErrorBox(title, deviceErrorText(code));
}
