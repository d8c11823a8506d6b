// Firmware upgrade: the processor's firmware versions, the items of the
// chosen image file, and their upgrade one after another with a progress bar
// and a state per row; a failed row offers a retry. Upgrades run on a thread
// of their own; meanwhile the dialog cannot be closed and swallows input to
// itself and to the objects it filters (the opener installs it on the main
// window).
#ifndef TALVORINE_UPGRADEDLG_H
#define TALVORINE_UPGRADEDLG_H

#include "upgradedlgthread.h"

#include <QByteArray>
#include "busydialog.h"
#include <QPoint>
#include <QString>
#include <QVector>

#include <atomic>

class QThread;

namespace Ui {
class UpgradeDlgClass;
}

class UpgradeDlg : public BusyDialog
{
    Q_OBJECT

public:
    explicit UpgradeDlg(QWidget* parent = nullptr);
    // Waits for a run that is still going before the dialog goes away.
    ~UpgradeDlg() override;

    // Firmware images larger than this are refused before they are read.
    static constexpr qint64 kMaxImageBytes = 16 * 1024 * 1024;

    // Opens with the remembered firmware path: it starts the file dialog,
    // and a valid image there is adopted.
    void openWithPath(const QString& path);

    // The progress callback of xdsp_dev_ota (on the upgrade thread): emits
    // si_progress of the dialog that is open.
    static void otaProgress(int percent);
    static std::atomic<UpgradeDlg*> activeDialog;

    bool isUpgrading() const { return upgrading; }

signals:
    void si_newPath(QString path);
    void si_progress(int percent);
    void si_upgrade(QByteArray fda, QVector<int> id_list, tOtaBin otaBin);
    void si_retryUpgrade(QByteArray fda, int otaId, tOtaBin otaBin);

public slots:
    void sl_updateUI(int _cur_index);
    void update_upgradeState(int ret);
    void upgradefinished();
    void retryupgradefinished();

protected:
    bool inputBlocked() const override { return upgrading; }
    // A run cannot be interrupted: closing waits until it has ended.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_pushButton_clicked();
    void on_upgradeBtn_clicked();
    void on_cancerBtn_clicked();
    void on_pushButton_close_clicked();
    void sl_retry();
    void sl_checked(bool checked);
    void sl_update_progress(int percent);

private:
    // Why a picked file is not adopted.
    enum class Rejection { NotRegular, NotImage, TooLarge, Unreadable, Damaged, OtherModel };
    static QString rejectionText(const QString& path, Rejection why, const QString& detail);

    // (Re)reads the processor's versions into the version lines.
    void showDeviceVersions();
    // Adopts the image at path (bytes, description, table and the path
    // field), or names why it is not adopted and keeps the previous one.
    bool loadFirmwareFile(const QString& path);
    void addFirmwareRow(const QString& name, const QString& version, int row);
    int itemOfRow(int row) const;
    int rowOfItem(int id) const;
    void markUpgrading(int row);
    void setRunning(bool running);
    // A run reports a lost link once, and only when it began linked.
    void beginRunReport();
    // Quits and joins a finished run's thread, then deletes it and its worker.
    static void endRun(QThread*& thread, QObject*& worker);

    Ui::UpgradeDlgClass* ui;
    bool upgrading = false;
    QString startPath;  // where the file dialog opens until an image is adopted
    QByteArray firmware;
    tOtaBin otaBin;
    int currentRow = -1;
    QVector<int> selection;
    QThread* upgradeThread = nullptr;
    QThread* retryThread = nullptr;
    QObject* upgradeWorker = nullptr;
    QObject* retryWorker = nullptr;
    bool linkedAtStart = false;
    bool lossReported = false;
};

#endif // TALVORINE_UPGRADEDLG_H
