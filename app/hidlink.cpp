#include "hidlink.h"

#include "appdata.h"
#include "audiomsg.h"
#include "xdsp_product_v2.h"

#include <hidapi.h>

#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

Q_LOGGING_CATEGORY(lcHid, "talvorine.hid", QtInfoMsg)

namespace {

// Signalled under hidMutex whenever hidDevice is set, a close is requested
// or the reading thread is asked to stop: the idle reader sleeps on it.
QWaitCondition deviceChanged;

// Ids of the device last opened, for the reader's removal notice.
std::atomic<quint16> openedVendor{0};
std::atomic<quint16> openedProduct{0};
// Raised by every open (under hidMutex), so the reader can tell handles apart.
unsigned openCount = 0;
// Why the last open failed; under hidMutex.
hidlink::OpenFailure openFailure;
// The reading thread closed the handle because the device had gone; cleared
// by the next open. Under hidMutex.
bool lostUnderHandle = false;

// The reading thread holds hidMutex through each read (up to 3 ms) and takes
// it again at once, and a mutex hands no turn to a thread that waits for it:
// a request's frame could wait behind dozens of reads before it even went
// out, stalling the thread that awaits its reply. So every other user of
// hidMutex holds hidTurn while it waits for and holds hidMutex, and the
// reader passes through hidTurn before each read: a write waits at most for
// the read in progress.
// hidTurn is always taken before hidMutex, never the other way round.
QMutex hidTurn;

constexpr int kHeaderSize = AMSG_HEADER_SIZE;  // sync, reserved, flag, length, command

// The frame starting at data carries a password.
bool carriesSecret(const char* data, int length)
{
    if (length < kHeaderSize) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    if (b[0] != 0xAA || b[1] != 0x55) return false;
    return hidlink::secretPayloadOf((b[6] << 8) | b[7]) != nullptr;
}

QString hex(const char* data, int length)
{
    QString text;
    text.reserve(length * 3);
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    for (int i = 0; i < length; ++i)
        text += QStringLiteral("%1 ").arg(b[i], 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

// Caller holds hidMutex.
void closeDeviceLocked()
{
    if (hidDevice) {
        hid_close(hidDevice);
        hidDevice = nullptr;
    }
}

} // namespace

namespace hidlink {

QVector<QByteArray> frameToReports(const char* data, int length)
{
    QVector<QByteArray> reports;
    if (!data || length <= 0) return reports;
    reports.reserve((length + kMaxPiece - 1) / kMaxPiece);
    for (int offset = 0; offset < length; offset += kMaxPiece) {
        const int piece = std::min(kMaxPiece, length - offset);
        QByteArray report(kWriteSize, '\0');  // report id 0 and zero padding
        report[1] = static_cast<char>(piece);
        std::memcpy(report.data() + 2, data + offset, static_cast<size_t>(piece));
        reports.append(report);
    }
    return reports;
}

quint16 parseId(const QString& text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
    bool ok = false;
    const uint value = t.toUInt(&ok, 16);
    return ok && value <= 0xFFFF ? static_cast<quint16>(value) : 0;
}

quint16 vendorId() { return parseId(AppData::hidVendorId); }
quint16 productId() { return parseId(AppData::hidProductId); }

bool open(quint16 vendor, quint16 product)
{
    QMutexLocker turn(&hidTurn);
    QMutexLocker lock(&hidMutex);
    closeDeviceLocked();
    hidDevice = hid_open(vendor, product, nullptr);
    ++openCount;
    lostUnderHandle = false;
    openFailure = OpenFailure{};
    if (hidDevice) {
        openedVendor.store(vendor);
        openedProduct.store(product);
    } else {
        // The reason first: enumerating sets hidapi's global error again.
        const wchar_t* reason = hid_error(nullptr);
        openFailure.reason = reason ? QString::fromWCharArray(reason) : QString();
        hid_device_info* listed = hid_enumerate(vendor, product);
        openFailure.listed = listed != nullptr;
        hid_free_enumeration(listed);
        openFailure.permissionDenied = isPermissionRefusal(openFailure.reason);
    }
    deviceChanged.wakeAll();
    return hidDevice != nullptr;
}

bool open() { return open(vendorId(), productId()); }

OpenFailure lastOpenFailure()
{
    QMutexLocker lock(&hidMutex);
    return openFailure;
}

bool isPermissionRefusal(const QString& reason)
{
    // hidapi words the reason with strerror, which follows the locale.
    return reason.contains(QLatin1String("Permission denied"), Qt::CaseInsensitive)
        || reason.contains(QString::fromLocal8Bit(std::strerror(EACCES)), Qt::CaseInsensitive);
}

bool isOpen()
{
    QMutexLocker turn(&hidTurn);
    QMutexLocker lock(&hidMutex);
    return hidDevice != nullptr;
}

bool deviceGone()
{
    bool open = false;
    {
        QMutexLocker turn(&hidTurn);
        QMutexLocker lock(&hidMutex);
        if (lostUnderHandle)
            return true;
        open = hidDevice != nullptr;
    }
    if (!open)
        return false;
    hid_device_info* listed = hid_enumerate(openedVendor.load(), openedProduct.load());
    hid_free_enumeration(listed);
    return listed == nullptr;
}

int writeFrame(const char* data, int length)
{
    if (length < 0 || (length > 0 && !data)) return -1;
    QMutexLocker turn(&hidTurn);
    QMutexLocker lock(&hidMutex);
    if (!hidDevice) {
        qCDebug(lcHid).noquote() << " hid_write: no device open, frame dropped";
        return -1;
    }
    const bool secret = carriesSecret(data, length);
    const QVector<QByteArray> reports = frameToReports(data, length);
    for (int i = 0; i < reports.size(); ++i) {
        const QByteArray& r = reports[i];
        const int piece = static_cast<unsigned char>(r[1]);
        if (lcHid().isDebugEnabled()) {
            QString line = QStringLiteral(" hid_write:");
            if (secret) {
                // The length byte, and the frame header in the first report.
                line += hex(r.constData() + 1, i == 0 ? 1 + std::min(piece, 8) : 1);
                line += QStringLiteral("(payload not traced)");
            } else {
                line += hex(r.constData() + 1, piece + 1);
            }
            qCDebug(lcHid).noquote() << line;
        }
        if (hid_write(hidDevice, reinterpret_cast<const unsigned char*>(r.constData()), kWriteSize) < 0) {
            qCDebug(lcHid).noquote() << " hid_write failed:" << QString::fromWCharArray(hid_error(hidDevice));
            return -1;
        }
    }
    return length;
}

int writeFrame(const QByteArray& frame) { return writeFrame(frame.constData(), frame.size()); }

} // namespace hidlink

int onDeviceWrite(void* context, const char* data, int length)
{
    Q_UNUSED(context);
    return hidlink::writeFrame(data, length);
}

HidReadThread::HidReadThread(QObject* parent)
    : QThread(parent)
{
}

HidReadThread::~HidReadThread()
{
    stop();
    wait();
}

void HidReadThread::requestClose()
{
    {
        QMutexLocker lock(&closeMutex);
        closeRequested.store(true);
    }
    QMutexLocker turn(&hidTurn);
    QMutexLocker lock(&hidMutex);
    deviceChanged.wakeAll();
}

void HidReadThread::stop()
{
    stopFlag.store(true);
    QMutexLocker turn(&hidTurn);
    QMutexLocker lock(&hidMutex);
    deviceChanged.wakeAll();
}

void HidReadThread::run()
{
    int failedReads = 0;  // in a row, on the handle of open number readOpen
    unsigned readOpen = 0;
    hidlink::ReadTraceMask mask;
    while (!stopFlag.load()) {
        roundCount.fetch_add(1, std::memory_order_relaxed);
        {
            QMutexLocker close(&closeMutex);
            if (closeRequested.load()) {
                QMutexLocker lock(&hidMutex);
                closeDeviceLocked();
                closeRequested.store(false);
                continue;
            }
        }

        unsigned char buffer[hidlink::kReportSize] = {};
        int got = 0;
        bool gone = false;
        {
            // Writers waiting for the device go first.
            { QMutexLocker turn(&hidTurn); }
            QMutexLocker lock(&hidMutex);
            if (!hidDevice) {
                failedReads = 0;
                // Checked under hidMutex, which every waker takes: no wake-up is lost.
                if (!stopFlag.load() && !closeRequested.load()) {
                    idle.store(true);
                    deviceChanged.wait(&hidMutex);
                    idle.store(false);
                }
                continue;
            }
            if (openCount != readOpen) {
                readOpen = openCount;
                failedReads = 0;
                mask.reset();
            }
            got = hid_read_timeout(hidDevice, buffer, sizeof buffer, 3);
            if (got < 0) {
                // hidraw fails every read of a device that has been pulled
                // out; a single failure can also be an interrupted wait, so
                // the second failure in a row decides.
                qCDebug(lcHid).noquote() << " hid_read failed:" << QString::fromWCharArray(hid_error(hidDevice));
                if (++failedReads >= 2) {
                    closeDeviceLocked();
                    lostUnderHandle = true;
                    gone = true;
                }
            } else {
                failedReads = 0;
            }
        }
        if (gone) {
            failedReads = 0;
            emit si_device_notice(false, openedVendor.load(), openedProduct.load());
            continue;
        }
        const int n = hidlink::streamLength(buffer, got);
        if (n == 0) continue;
        if (n < 0) {
            qCDebug(lcHid).noquote() << QStringLiteral(" hid_read: malformed report, %1 of %2 bytes").arg(buffer[0]).arg(got);
            continue;
        }
        // The length byte, then the bytes of the stream.
        if (lcHid().isDebugEnabled())
            qCDebug(lcHid).noquote() << QStringLiteral(" hid_read:") + hex(reinterpret_cast<const char*>(buffer), 1)
                                            + mask.trace(buffer + 1, n);
        else
            mask.follow(buffer + 1, n);
        if (xdsp_com_send_data(buffer + 1, n) < 0)
            qCDebug(lcHid).noquote() << "'xdsp_com_send_data' read hid dev false";
    }
    QMutexLocker lock(&hidMutex);
    closeDeviceLocked();
}
