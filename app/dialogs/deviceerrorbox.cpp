#include "deviceerrorbox.h"

#include "appdata.h"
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

void execDeviceErrorBox(const QString& title, int code)
{
    auto* box = new NoDevInfoDlg;
    box->setTitle(title);
    box->setText(deviceErrorText(code));
    box->exec();
}
