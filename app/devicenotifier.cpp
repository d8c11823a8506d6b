/*
 * Watches HID devices coming and going and turns each change into one si_device_notice through one
 * of three sources, all ending in notify. create prefers the udev monitor when the daemon's
 * control socket exists; the monitor's socket then wakes readEvents on the event loop. Otherwise,
 * or when that monitor fails to start under Automatic, a timer-driven poller compares hidapi's
 * device list by path. The fake variant queues test notices to the notifier's thread. notify drops
 * removals of the link's own ids while hidlink reports no open device.
 */
#include "devicenotifier.h"

#include "hidlink.h"

#include <hidapi.h>
#include <libudev.h>

#include <QFileInfo>
#include <QSocketNotifier>

DeviceNotifier::DeviceNotifier(QObject* parent)
    : QObject(parent)
{
}

DeviceNotifier::~DeviceNotifier() = default;

DeviceNotifier* DeviceNotifier::create(Kind kind, QObject* parent)
{
    // Example: Automatic with no control socket skips udev and polls; Udev whose start fails
    // returns null instead of falling back.
    if (kind == Kind::Udev || (kind == Kind::Automatic && UdevDeviceNotifier::available())) {
        auto* udevNotifier = new UdevDeviceNotifier(parent);
        if (udevNotifier->start()) return udevNotifier;
        delete udevNotifier;
        if (kind == Kind::Udev) return nullptr;
    }
    auto* poller = new PollingDeviceNotifier(parent);
    poller->start();
    return poller;
}

void DeviceNotifier::notify(bool arrived, quint16 vendorId, quint16 productId)
{
    // Only removals of the link's own vendor and product ids are filtered; arrivals and other
    // devices always reach the signal.
    if (!arrived && vendorId == hidlink::vendorId() && productId == hidlink::productId() &&
        !hidlink::isOpen()) {
        qCDebug(lcHid).noquote() << " device removal ignored: no HID device open";
        return;
    }
    emit si_device_notice(arrived, vendorId, productId);
}

// --- udev ------------------------------------------------------------------

UdevDeviceNotifier::UdevDeviceNotifier(QObject* parent)
    : DeviceNotifier(parent)
{
}

UdevDeviceNotifier::~UdevDeviceNotifier()
{
    stop();
}

bool UdevDeviceNotifier::available()
{
    // The daemon's control socket; without the daemon a monitor of its
    // events stays silent.
    return QFileInfo::exists(QStringLiteral("/run/udev/control"));
}

bool UdevDeviceNotifier::parseHidId(const QByteArray& hidId, quint16* vendorId, quint16* productId)
{
    // Example: "0003:00001234:00001000" splits into three hex fields giving vendor 0x1234 and
    // product 0x1000. The bus is parsed only to reject a malformed value.
    const QList<QByteArray> parts = hidId.trimmed().split(':');
    if (parts.size() != 3) return false;
    bool okBus = false, okVendor = false, okProduct = false;
    parts[0].toUInt(&okBus, 16);
    const uint vendor = parts[1].toUInt(&okVendor, 16);
    const uint product = parts[2].toUInt(&okProduct, 16);
    // Fields wider than 16 bits are rejected, not truncated.
    if (!okBus || !okVendor || !okProduct || vendor > 0xFFFF || product > 0xFFFF) return false;
    *vendorId = static_cast<quint16>(vendor);
    *productId = static_cast<quint16>(product);
    return true;
}

bool UdevDeviceNotifier::start()
{
    // A second start leaves a running monitor as it is.
    if (monitor_) return true;
    udev_ = udev_new();
    if (!udev_) return false;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    // Matching the "hid" subsystem keeps other devices' events off the socket. On any setup
    // failure, stop releases whatever was made so far.
    if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hid", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        stop();
        return false;
    }
    const int fd = udev_monitor_get_fd(monitor_);
    if (fd < 0) {
        stop();
        return false;
    }
    // The notifier is a child of this object; each activation on the event loop's thread runs
    // readEvents.
    socket_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(socket_, &QSocketNotifier::activated, this, &UdevDeviceNotifier::readEvents);
    return true;
}

void UdevDeviceNotifier::stop()
{
    // Releases in reverse order of creation and resets every pointer, so stop and a later start
    // can repeat.
    delete socket_;
    socket_ = nullptr;
    if (monitor_) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    if (udev_) udev_unref(udev_);
    udev_ = nullptr;
}

void UdevDeviceNotifier::readEvents()
{
    if (!monitor_) return;
    // The monitor's socket does not block: drain what is there.
    while (struct udev_device* device = udev_monitor_receive_device(monitor_)) {
        // Action and HID_ID are copied into QByteArray before the device is released, because the
        // strings belong to the device.
        const QByteArray action = udev_device_get_action(device);
        const QByteArray hidId = udev_device_get_property_value(device, "HID_ID");
        udev_device_unref(device);
        // Other actions are ignored, and devices without a valid HID_ID are skipped.
        if (action != "add" && action != "remove") continue;
        quint16 vendor = 0, product = 0;
        if (!parseHidId(hidId, &vendor, &product)) continue;
        notify(action == "add", vendor, product);
    }
}

// --- polling -----------------------------------------------------------------

PollingDeviceNotifier::PollingDeviceNotifier(QObject* parent, int intervalMs)
    : DeviceNotifier(parent)
{
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &PollingDeviceNotifier::pollNow);
}

bool PollingDeviceNotifier::start()
{
    // Devices present now become the baseline, so they never produce an arrival notice.
    present_ = scan();
    timer_.start();
    return true;
}

void PollingDeviceNotifier::stop()
{
    timer_.stop();
}

QHash<QByteArray, PollingDeviceNotifier::Device> PollingDeviceNotifier::scan() const
{
    QHash<QByteArray, Device> devices;
    hid_device_info* list = hid_enumerate(hidlink::vendorId(), hidlink::productId());
    for (hid_device_info* d = list; d; d = d->next)
        devices.insert(QByteArray(d->path ? d->path : ""), Device{d->vendor_id, d->product_id});
    hid_free_enumeration(list);
    return devices;
}

void PollingDeviceNotifier::pollNow()
{
    const QHash<QByteArray, Device> now = scan();
    QList<Device> removed, arrived;
    for (auto it = present_.cbegin(); it != present_.cend(); ++it)
        if (!now.contains(it.key())) removed.append(it.value());
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!present_.contains(it.key())) arrived.append(it.value());
    // The baseline is replaced before emitting, so a slot that polls again compares against the
    // new list. Removals go out before arrivals: a device that re-enumerates under a new path
    // within one interval is first removed, then added.
    present_ = now;
    for (const Device& d : removed)
        notify(false, d.vendor, d.product);
    for (const Device& d : arrived)
        notify(true, d.vendor, d.product);
}

// --- fake ----------------------------------------------------------------------

FakeDeviceNotifier::FakeDeviceNotifier(QObject* parent)
    : DeviceNotifier(parent)
{
}

bool FakeDeviceNotifier::start()
{
    running_ = true;
    return true;
}

void FakeDeviceNotifier::stop()
{
    running_ = false;
}

void FakeDeviceNotifier::post(bool arrived, quint16 vendorId, quint16 productId)
{
    QMetaObject::invokeMethod(
        this,
        [this, arrived, vendorId, productId] {
            // running_ is checked at delivery, so a notice posted before stop but delivered after
            // it is dropped.
            if (running_) notify(arrived, vendorId, productId);
        },
        Qt::QueuedConnection);
}
