// Notices of HID devices being plugged in and pulled out.
//
// A notifier emits si_device_notice (arrived or removed, vendor id, product
// id) on the thread it lives in, the GUI thread, for every HID device it
// sees come or go; the main window picks the processor's ids out.
//
// A removal of the processor's ids (AppData::hidVendorId / hidProductId)
// while no HID device is open is not passed on: the reading thread has
// already closed the handle and given its own removal notice.
#ifndef TALVORINE_DEVICENOTIFIER_H
#define TALVORINE_DEVICENOTIFIER_H

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTimer>

class QSocketNotifier;
struct udev;
struct udev_monitor;

class DeviceNotifier : public QObject
{
    Q_OBJECT

public:
    enum class Kind {
        Automatic,  // udev when the udev daemon runs, otherwise polling
        Udev,
        Polling,
    };

    explicit DeviceNotifier(QObject* parent = nullptr);
    ~DeviceNotifier() override;

    // A started notifier, or null when the kind asked for cannot start.
    static DeviceNotifier* create(Kind kind = Kind::Automatic, QObject* parent = nullptr);

    virtual bool start() = 0;
    virtual void stop() = 0;

signals:
    void si_device_notice(bool arrived, quint16 vendorId, quint16 productId);

protected:
    // Applies the removal rule above and emits; call on the notifier's thread.
    void notify(bool arrived, quint16 vendorId, quint16 productId);
};

// libudev monitor of the "hid" subsystem; the ids come from each device's
// HID_ID property ("bus:vendor:product" in hexadecimal), which the kernel
// sends with the removal as well.
class UdevDeviceNotifier : public DeviceNotifier
{
    Q_OBJECT

public:
    explicit UdevDeviceNotifier(QObject* parent = nullptr);
    ~UdevDeviceNotifier() override;

    bool start() override;
    void stop() override;

    // True when the udev daemon runs, so that its monitor gets events.
    static bool available();

    // Vendor and product from a HID_ID value such as "0003:00001234:00001000".
    static bool parseHidId(const QByteArray& hidId, quint16* vendorId, quint16* productId);

private:
    void readEvents();

    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
    QSocketNotifier* socket_ = nullptr;
};

// Fallback: compares hid_enumerate's list for the configured ids between
// polls (every second by default). Devices present when it starts give no
// notice.
class PollingDeviceNotifier : public DeviceNotifier
{
    Q_OBJECT

public:
    explicit PollingDeviceNotifier(QObject* parent = nullptr, int intervalMs = 1000);

    bool start() override;
    void stop() override;

    // One poll now.
    void pollNow();

private:
    struct Device {
        quint16 vendor;
        quint16 product;
    };
    QHash<QByteArray, Device> scan() const;

    QTimer timer_;
    QHash<QByteArray, Device> present_;  // by device path
};

// For tests: notices are handed in by the test, from any thread, and
// delivered on the notifier's thread.
class FakeDeviceNotifier : public DeviceNotifier
{
    Q_OBJECT

public:
    explicit FakeDeviceNotifier(QObject* parent = nullptr);

    bool start() override;
    void stop() override;
    bool running() const { return running_; }

    void post(bool arrived, quint16 vendorId, quint16 productId);

private:
    bool running_ = false;
};

#endif // TALVORINE_DEVICENOTIFIER_H
