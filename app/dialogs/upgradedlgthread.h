// The workers of the firmware upgrade. Each lives on a thread of its own for
// one run: UpgradeDlgThread writes the chosen items one after another,
// RetryUpgradeThread writes one item again.
#ifndef TALVORINE_UPGRADEDLGTHREAD_H
#define TALVORINE_UPGRADEDLGTHREAD_H

#include "xdsp_product_v2.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QVector>

Q_DECLARE_METATYPE(tOtaBin)

class UpgradeDlgThread : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void sendOtaId(int _otaId);
    void sendUpgradeState(int _state);
    void sendFinishState();

public slots:
    // For each id: sendOtaId, the item's upgrade, sendUpgradeState with its
    // result. A failed item does not stop the others. sendFinishState at the
    // end, also for an empty list.
    void upgradeItems(QByteArray data, QVector<int> ids, tOtaBin bin);
};

class RetryUpgradeThread : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void sendUpgradeState(int _state);
    void sendFinishState();

public slots:
    void upgradeItem(QByteArray data, int id, tOtaBin bin);
};

// One item of the image through xdsp_dev_ota, with the dialog's progress
// callback. An id outside the image's parsed items gives -6.
int upgradeOtaItem(const QByteArray& data, int id, const tOtaBin& bin);

#endif // TALVORINE_UPGRADEDLGTHREAD_H
