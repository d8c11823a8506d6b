// The USB HID link to the processor: the reading thread that feeds input
// reports to the device library, and the one writer that cuts the library's
// frames into output reports.
//
// Reports are 64 bytes, [n][n bytes of the byte stream][zero padding], with
// n = 1..63; hidraw is given report id 0 in front, so every write is 65 bytes.
//
// hidDevice and hidMutex (appdata.h) are the shared handle and its lock:
// hidDevice is only set and cleared under hidMutex, every read call and every
// whole frame write hold it, so reports of two frames never interleave and
// nothing ever uses a closed handle. A read and a write must not overlap on
// the handle either, whatever frames they carry: the hidraw back-end of
// hidapi 0.13 (the version Debian 12 ships) keeps one error string per
// handle, which hid_read_timeout and hid_write both replace (freeing the one
// before), so two calls inside the handle at once can free it twice. The
// fake hidapi aborts when they do.
//
// main() calls hid_init before the first hidapi call and hid_exit after the
// last handle is closed.
//
// The program code calls hidapi's C functions but does not link a back-end:
// the executable links hidapi-hidraw, or fakehid to run against the
// simulated processor.
#ifndef TALVORINE_HIDLINK_H
#define TALVORINE_HIDLINK_H

#include "hidreport.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>

// HID traffic traces, off by default ("talvorine.hid.debug=true" in
// QT_LOGGING_RULES switches them on).
Q_DECLARE_LOGGING_CATEGORY(lcHid)

namespace hidlink {

// The 65-byte writes of one frame, in order: report id 0, the piece length,
// up to 63 frame bytes, zero padding. An empty frame gives none.
QVector<QByteArray> frameToReports(const char* data, int length);

// Parses "0x1234" or "1234" as a base-16 id; 0 when it is not one.
quint16 parseId(const QString& text);
quint16 vendorId();   // AppData::hidVendorId
quint16 productId();  // AppData::hidProductId

// Opens the processor's HID device into hidDevice, first closing a handle
// that is still open, and wakes the reading thread. True when it opened.
bool open(quint16 vendor, quint16 product);
bool open();  // the configured ids

bool isOpen();

// True when the device of the last open went away under its handle: the
// reading thread found it gone and closed the handle, or the handle is still
// open but the system no longer lists the device. A write that finds the
// device unplugged fails at once, so an operation's failure can come before
// the reading thread has noticed. False when nothing is open because the
// handle was closed on purpose or never opened.
bool deviceGone();

// Why the last open() failed: hidapi's reason (hid_error(NULL), read right
// after the failed hid_open), whether the device was listed by
// hid_enumerate at that moment, and whether the reason is a permission
// refusal (the hidraw node belongs to root until the udev rule is
// installed). Empty after a successful open.
struct OpenFailure {
    bool listed = false;
    bool permissionDenied = false;
    QString reason;
};
OpenFailure lastOpenFailure();
bool isPermissionRefusal(const QString& reason);

// The single writer: every frame reaches the device here, on the calling
// thread, under hidMutex (onDeviceWrite, and the window's si_dev_write through
// MsgWorker::sl_Hid_write, both end here). Returns length, or -1 when no
// device is open or a report could not be written (the rest of the frame is
// then not sent).
int writeFrame(const char* data, int length);
int writeFrame(const QByteArray& frame);

}  // namespace hidlink

// The device library's write callback (tComWriteCallback). The frame goes
// out before this returns, so a request's frame is on the wire before the
// library waits for its reply, on whichever thread made the request. The
// context is not used. Returns length, or -1 so that the library fails the
// request at once when the device is not open or a write failed.
int onDeviceWrite(void* context, const char* data, int length);

// The reading thread: reads input reports with a 3 ms time-out and hands
// their bytes to xdsp_com_send_data. While no device is open it sleeps until
// one is opened, a close is requested or it is stopped. A failing read means
// the device is gone: the handle is closed and one removal notice is
// emitted.
class HidReadThread : public QThread
{
    Q_OBJECT

public:
    explicit HidReadThread(QObject* parent = nullptr);
    ~HidReadThread() override;  // stops and joins the thread

    // Has the thread close hidDevice at the top of its next round.
    void requestClose();
    // Ends the loop (QThread::quit alone does not: run has no event loop);
    // the thread closes a handle still open on its way out.
    void stop();

    // True while the thread sleeps with no device open.
    bool isIdle() const { return idle.load(); }
    // Rounds of the reading loop so far.
    quint64 rounds() const { return roundCount.load(); }

signals:
    // Always a removal (arrived false), with the ids of the device that was
    // open; queued to the receivers' threads. Same form as
    // DeviceNotifier::si_device_notice, so one slot can serve both.
    void si_device_notice(bool arrived, quint16 vendorId, quint16 productId);

protected:
    void run() override;

private:
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> closeRequested{false};
    QMutex closeMutex;  // guards the close request and its clearing
    std::atomic<bool> idle{false};
    std::atomic<quint64> roundCount{0};
};

#endif // TALVORINE_HIDLINK_H
