/*
 * Worker side of the firmware upgrade: each slot writes image items through upgradeOtaItem and
 * reports per item, then signals the end.
 */
#include "upgradedlgthread.h"

#include "upgradedlg.h"

int upgradeOtaItem(const QByteArray& data, int id, const tOtaBin& bin)
{
    // An id outside the parsed items, or the item array, gives the range error without touching
    // the device.
    if (id < 0 || id >= bin.count || id >= XDSP_OTA_MAX_ITEMS) return XDSP_ERR_RANGE;
    const tOtaBinItem& item = bin.item[id];
    // Summed in 64 bits so a large offset plus size cannot wrap before being compared with the
    // data length.
    const qint64 end = qint64(item.offset) + qint64(item.size);
    if (end > data.size()) return XDSP_ERR_RANGE;
    return xdsp_dev_ota(item.name, 1, data.constData() + item.offset, int(item.size), &UpgradeDlg::otaProgress);
}

void UpgradeDlgThread::upgradeItems(QByteArray data, QVector<int> ids, tOtaBin bin)
{
    // Announces each item before writing it, so the dialog knows which row the progress belongs
    // to.
    for (int id : ids) {
        emit sendOtaId(id);
        emit sendUpgradeState(upgradeOtaItem(data, id, bin));
    }
    emit sendFinishState();
}

void RetryUpgradeThread::upgradeItem(QByteArray data, int id, tOtaBin bin)
{
    emit sendUpgradeState(upgradeOtaItem(data, id, bin));
    emit sendFinishState();
}
