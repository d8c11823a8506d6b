// hidapi's C functions backed by an in-process dsp_sim::Processor.
#include "fakehid.h"

#include <hidapi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

using Report = std::array<unsigned char, 64>;

namespace {

constexpr std::size_t kReportSize = 64;
constexpr std::size_t kWriteSize = kReportSize + 1;  // report id 0, then the report
constexpr std::size_t kMaxPiece = 63;
// hidraw keeps a small ring per open file; this is roomier, so a test never
// loses a report because its reader was descheduled, but still bounded.
constexpr std::size_t kQueueLimit = 4096;

const wchar_t* const kManufacturer = L"Talvorine";
const wchar_t* const kProduct = L"Talvorine DSP (simulated)";
const wchar_t* const kSerial = L"SIM0001";

// Declared here because hid_device_ below holds a shared_ptr to it; the definition follows the
// handle type.
struct Inbox;

}  // namespace

// The handle type of <hidapi.h>.
struct hid_device_ {
    // Taken from the plug at open time, so a write still reaches this processor after a newer one
    // is plugged in; only the inbox's gone flag stops it.
    std::shared_ptr<dsp_sim::Processor> processor;
    // Shared with the plug, so the inbox outlives an unplug while any handle is still open.
    std::shared_ptr<Inbox> inbox;
    std::deque<Report> queue;  // under inbox->m
    // Set only by hid_set_nonblocking and read only by hid_read, which turns it into a wait of 0
    // ms instead of an unbounded one.
    bool nonblocking = false;
    // The last failure of this handle, null after a call that did not fail.
    // A constant text, so the fake itself survives the overlapping calls it
    // reports (see Inside), which would free hidraw's string twice.
    std::atomic<const wchar_t*> error{nullptr};
    // The calls inside this handle now, and the name of the one that came
    // in first.
    std::atomic<int> callsInside{0};
    // Read by later calls to name the call they overlapped; only the call that set it clears it.
    std::atomic<const char*> inside{nullptr};
    // Returned by hid_get_device_info, so its pointer is valid until hid_close; its strings point
    // at the constant texts and at this handle's own path.
    hid_device_info info{};
    std::string path;
};

namespace {

// Where the processor's input reports land. It does not own the processor,
// so the processor's thread can drop the last reference to it safely.
struct Inbox {
    // Guards gone, handles and the queue of every handle registered here; open_plug takes it while
    // already holding the global lock.
    std::mutex m;
    std::condition_variable arrived;
    // Set once by Global::mark_gone and never cleared; a new plug gets a new Inbox instead.
    bool gone = false;
    // Raw pointers added by open_plug and removed by hid_close before the handle is deleted, so
    // deliver never touches a freed handle.
    std::vector<hid_device_*> handles;

    void deliver(const std::uint8_t* report)
    {
        std::lock_guard<std::mutex> lock(m);
        if (gone) return;
        // Every open handle gets its own copy; a handle opened later sees only reports that arrive
        // after it registered.
        for (hid_device_* h : handles) {
            if (h->queue.size() >= kQueueLimit) continue;  // full: the report is lost, as on hidraw
            Report r;
            std::memcpy(r.data(), report, kReportSize);
            h->queue.push_back(r);
        }
        // Wakes every reader, including those whose queue stayed empty; their wait predicate sends
        // them back to sleep.
        arrived.notify_all();
    }
};

// One plug-in: a new Plug is made for each plug_in, so its path and inbox belong to that plug-in
// alone.
struct Plug {
    std::shared_ptr<dsp_sim::Processor> processor;
    std::shared_ptr<Inbox> inbox;
    fakehid::DeviceIds ids;
    std::string path;
};

struct Global {
    std::mutex m;
    std::shared_ptr<Plug> plug;
    // Numbers the device paths: the first plug-in gets /dev/hidraw-sim0, the next
    // /dev/hidraw-sim1.
    unsigned plugNumber = 0;
    // Decremented by each hid_write while non-zero; see hid_write.
    unsigned unplugCountdown = 0;
    unsigned failingReads = 0;
    bool refuseOpen = false;
    // Raised in open_plug, lowered in hid_close, under m.
    int openHandles = 0;
    fakehid::Counters counters;
    fakehid::OverlapHandler overlapHandler;

    // Runs at program exit; marking the last plug gone wakes any reader still blocked, which then
    // returns -1.
    ~Global()
    {
        std::shared_ptr<Plug> last;
        {
            std::lock_guard<std::mutex> lock(m);
            last = std::move(plug);
        }
        if (last) mark_gone(*last);
    }

    // Takes only the inbox lock, so callers release m first and never hold both locks here.
    static void mark_gone(Plug& p)
    {
        std::lock_guard<std::mutex> lock(p.inbox->m);
        p.inbox->gone = true;
        p.inbox->arrived.notify_all();
    }

    // Takes the plug out; the caller marks it gone after releasing m.
    std::shared_ptr<Plug> take_locked()
    {
        std::shared_ptr<Plug> old = std::move(plug);
        plug.reset();
        return old;
    }
};

Global& global()
{
    // A function-local static, built on first use from whichever thread calls first.
    static Global g;
    return g;
}

// hidapi keeps the reason of the last failure without a handle per thread.
thread_local std::wstring g_error = L"Success";

void set_error(const wchar_t* text) { g_error = text; }
void set_error(const std::wstring& text) { g_error = text; }

// A call that came into a handle while another was inside it.
void overlap(const hid_device_& dev, const char* entering, const char* inside)
{
    // The handler is copied under the lock and called after releasing it, so a handler may call
    // the fakehid controls, which take the same lock.
    fakehid::OverlapHandler handler;
    {
        Global& g = global();
        std::lock_guard<std::mutex> lock(g.m);
        ++g.counters.overlaps;
        handler = g.overlapHandler;
    }
    // The first call may already have left and cleared its name while this one was still counted
    // in, so there is no name to give.
    if (!inside) inside = "another call";
    if (handler) {
        handler(entering, inside);
        return;
    }
    std::fprintf(stderr,
                 "fakehid: %s came into the handle of %s while %s was inside it: hidraw replaces the "
                 "handle's one error string in both, so the real library can free it twice\n",
                 entering, dev.path.c_str(), inside);
    std::fflush(stderr);
    std::abort();
}

// One call inside a handle, from its start to its return. The call owns the
// handle's error string meanwhile: it starts out clear ("Success"), as
// hid_error reads after a call that did not fail.
class Inside
{
public:
    Inside(hid_device_* dev, const char* call)
        : dev_(dev)
    {
        // fetch_add returns the count before this call: 0 means the handle was free and this call
        // becomes the one named in later overlap reports.
        if (dev_->callsInside.fetch_add(1) == 0) {
            dev_->inside.store(call);
            first_ = true;
        } else {
            overlap(*dev_, call, dev_->inside.load());
        }
        // Cleared even after an overlap is reported, so the handle's error describes only the
        // latest call.
        dev_->error = nullptr;
    }
    ~Inside()
    {
        // Only the first call clears the name, so an overlapping call leaving first does not wipe
        // it.
        if (first_) dev_->inside.store(nullptr);
        dev_->callsInside.fetch_sub(1);
    }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

private:
    hid_device_* dev_;
    bool first_ = false;
};

// A call that reads or frees the handle's error string without replacing it
// (hid_error, hid_close) while another call is inside.
void check_nothing_inside(const hid_device_& dev, const char* call)
{
    // These calls do not enter the handle themselves; they only check that no other call is
    // inside.
    if (dev.callsInside.load() != 0) overlap(dev, call, dev.inside.load());
}

bool ids_match(const fakehid::DeviceIds& ids, unsigned short vendor, unsigned short product)
{
    // Zero is a wildcard for either id: (0, 0) matches any plug, (0x1234, 0) matches the default
    // vendor with any product.
    return (vendor == 0 || vendor == ids.vendor) && (product == 0 || product == ids.product);
}

wchar_t* wdup(const wchar_t* s)
{
    const std::size_t n = std::wcslen(s) + 1;
    // malloc rather than new, because hid_free_enumeration releases these strings with free; on
    // allocation failure the field is left null.
    auto* out = static_cast<wchar_t*>(std::malloc(n * sizeof(wchar_t)));
    if (out) std::wmemcpy(out, s, n);
    return out;
}

// The constant fields of a device description (strings not filled in).
void fill_info(hid_device_info& info, const Plug& plug)
{
    info.vendor_id = plug.ids.vendor;
    info.product_id = plug.ids.product;
    info.release_number = 0x0100;
    info.usage_page = 0xFF00;
    info.usage = 0x0001;
    info.interface_number = 0;
    // Null next makes the enumeration a one-element list.
    info.next = nullptr;
    info.bus_type = HID_API_BUS_USB;
}

// A new handle on the plugged-in device, or null with hidraw's reason when
// opening is refused; the caller holds the global lock.
hid_device* open_plug(Global& g)
{
    // Callers have already checked that g.plug is not null.
    const std::shared_ptr<Plug>& plug = g.plug;
    if (g.refuseOpen) {
        const std::string& path = plug->path;
        // Only the thread's error is set, since no handle exists yet; the text carries the current
        // plug's path.
        set_error(L"Failed to open a device with path '" + std::wstring(path.begin(), path.end()) +
                  L"': Permission denied");
        return nullptr;
    }
    auto* dev = new hid_device_;
    dev->processor = plug->processor;
    dev->inbox = plug->inbox;
    dev->path = plug->path;
    fill_info(dev->info, *plug);
    dev->info.path = dev->path.data();
    dev->info.serial_number = const_cast<wchar_t*>(kSerial);
    dev->info.manufacturer_string = const_cast<wchar_t*>(kManufacturer);
    dev->info.product_string = const_cast<wchar_t*>(kProduct);
    {
        std::lock_guard<std::mutex> lock(plug->inbox->m);
        // From here on deliver copies every input report into this handle's queue.
        plug->inbox->handles.push_back(dev);
    }
    ++g.openHandles;
    ++g.counters.opens;
    // A successful open resets the calling thread's error, as hid_error(NULL) reads after a call
    // that did not fail.
    set_error(L"Success");
    return dev;
}

int copy_string(hid_device* dev, const char* call, const wchar_t* text, wchar_t* out, std::size_t maxlen)
{
    if (!dev) return -1;
    // Entered before the buffer check, so even a call with a null buffer counts as a call inside
    // the handle and clears its error.
    Inside in(dev, call);
    if (!out || maxlen == 0) return -1;
    std::wcsncpy(out, text, maxlen);
    // wcsncpy leaves no terminator when the text is too long: with maxlen 4 the buffer gets the
    // first three characters and a terminator.
    out[maxlen - 1] = L'\0';
    return 0;
}

// A write refused for its form or by the processor.
int bad_write(hid_device* dev, const wchar_t* why)
{
    // Only the handle's error is set, not the thread's; the count of refused writes goes up under
    // the global lock.
    dev->error = why;
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    ++g.counters.bad_writes;
    return -1;
}

int unsupported(hid_device* dev, const char* call, const wchar_t* what)
{
    // Without a handle only the thread's error can carry the reason.
    if (!dev) {
        set_error(what);
        return -1;
    }
    Inside in(dev, call);
    dev->error = what;
    set_error(what);
    return -1;
}

// hid_read_timeout and hid_read, inside the handle.
int read_report(hid_device* dev, unsigned char* data, size_t length, int milliseconds)
{
    // A null buffer fails before the read is counted, without setting an error.
    if (!data) return -1;
    {
        Global& g = global();
        std::lock_guard<std::mutex> lock(g.m);
        ++g.counters.reads;
        // Each armed failure is used up by one call, and that call still counts as a read.
        if (g.failingReads > 0) {
            --g.failingReads;
            dev->error = L"hid_read_timeout: Interrupted system call";
            return -1;
        }
    }
    Inbox& in = *dev->inbox;
    std::unique_lock<std::mutex> lock(in.m);
    // Used as the wait predicate, so a spurious wake-up or a report for another handle does not
    // end the wait early.
    const auto ready = [&] { return in.gone || !dev->queue.empty(); };
    // A negative time-out waits without limit, a positive one up to that many milliseconds, and 0
    // only looks at the queue.
    if (milliseconds < 0) {
        in.arrived.wait(lock, ready);
    } else if (milliseconds > 0) {
        in.arrived.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    }
    // Checked before the queue, so reports still queued are not delivered once the device is gone.
    if (in.gone) {
        dev->error = L"hid_read_timeout: unexpected poll error (device disconnected)";
        return -1;
    }
    if (dev->queue.empty()) return 0;
    // A short buffer takes the front of the report and the rest is dropped with it: length 10
    // copies 10 bytes; length 65 copies 64.
    const std::size_t n = std::min(length, kReportSize);
    std::memcpy(data, dev->queue.front().data(), n);
    dev->queue.pop_front();
    return int(n);
}

}  // namespace

// ---------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------

namespace fakehid {

void plug_in(std::shared_ptr<dsp_sim::Processor> processor, DeviceIds ids)
{
    // A null processor is ignored and the current plug, if any, stays in.
    if (!processor) return;
    auto plug = std::make_shared<Plug>();
    plug->processor = processor;
    plug->inbox = std::make_shared<Inbox>();
    plug->ids = ids;
    // Weak, so the processor's receiver never keeps the inbox alive; once the plug and every
    // handle on it are gone, reports are dropped at the lock.
    std::weak_ptr<Inbox> weak = plug->inbox;
    processor->set_report_receiver([weak](const std::uint8_t* report) {
        if (std::shared_ptr<Inbox> inbox = weak.lock()) inbox->deliver(report);
    });
    std::shared_ptr<Plug> old;
    {
        Global& g = global();
        std::lock_guard<std::mutex> lock(g.m);
        old = g.take_locked();
        plug->path = "/dev/hidraw-sim" + std::to_string(g.plugNumber++);
        g.plug = plug;
    }
    // Done after releasing the global lock; handles still open on the old plug then fail every
    // read and write.
    if (old) Global::mark_gone(*old);
}

std::shared_ptr<dsp_sim::Processor> plug_in(const dsp_sim::Options& options, DeviceIds ids)
{
    // Made before the lock is taken; the caller gets the processor to inspect or control it while
    // it is plugged in.
    auto processor = std::make_shared<dsp_sim::Processor>(options);
    plug_in(processor, ids);
    return processor;
}

void unplug()
{
    std::shared_ptr<Plug> old;
    {
        Global& g = global();
        std::lock_guard<std::mutex> lock(g.m);
        old = g.take_locked();
    }
    // The processor is not stopped; its reports now find the inbox gone, or no inbox at all, and
    // are dropped.
    if (old) Global::mark_gone(*old);
}

bool plugged()
{
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    return g.plug != nullptr;
}

std::shared_ptr<dsp_sim::Processor> processor()
{
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    return g.plug ? g.plug->processor : nullptr;
}

void unplug_at_write(unsigned n)
{
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    // Replaces any countdown already running; 0 switches it off.
    g.unplugCountdown = n;
}

void fail_reads(unsigned n)
{
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    // Replaces any remaining count rather than adding to it.
    g.failingReads = n;
}

void refuse_open(bool refuse)
{
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    g.refuseOpen = refuse;
}

bool refusing_open()
{
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    return g.refuseOpen;
}

int open_handles()
{
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    return g.openHandles;
}

Counters counters()
{
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    return g.counters;
}

void reset_counters()
{
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    // Open handles, the plug and the controls are left as they are; only the counts go back to
    // zero.
    g.counters = Counters{};
}

void on_overlap(OverlapHandler handler)
{
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    g.overlapHandler = std::move(handler);
}

}  // namespace fakehid

// ---------------------------------------------------------------------------
// hidapi
// ---------------------------------------------------------------------------

extern "C" {

// Nothing to set up: the global state is built on first use.
int HID_API_EXPORT HID_API_CALL hid_init(void) { return 0; }

int HID_API_EXPORT HID_API_CALL hid_exit(void) { return 0; }

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id)
{
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    if (!g.plug || !ids_match(g.plug->ids, vendor_id, product_id)) {
        set_error(L"No HID devices found in the system.");
        return nullptr;
    }
    // calloc zeroes the fields fill_info does not set; an allocation failure returns null without
    // setting the error.
    auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    if (!info) return nullptr;
    fill_info(*info, *g.plug);
    // Copied with strdup and wdup so hid_free_enumeration can free every string the same way.
    info->path = strdup(g.plug->path.c_str());
    info->serial_number = wdup(kSerial);
    info->manufacturer_string = wdup(kManufacturer);
    info->product_string = wdup(kProduct);
    set_error(L"Success");
    return info;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devs)
{
    while (devs) {
        hid_device_info* next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open(unsigned short vendor_id, unsigned short product_id,
                                                 const wchar_t* serial_number)
{
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    if (!g.plug || !ids_match(g.plug->ids, vendor_id, product_id) ||
        (serial_number && std::wcscmp(serial_number, kSerial) != 0)) {
        set_error(L"Device with requested VID/PID/(SerialNumber) not found");
        return nullptr;
    }
    return open_plug(g);
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path)
{
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    // An exact match with the current plug's path, so a path from an earlier plug-in no longer
    // opens.
    if (!path || !g.plug || g.plug->path != path) {
        set_error(L"Failed to open a device with path");
        return nullptr;
    }
    return open_plug(g);
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device* dev, const unsigned char* data, size_t length)
{
    if (!dev) return -1;
    Inside inside(dev, "hid_write");
    {
        Global& g = global();
        std::shared_ptr<Plug> pulled;
        {
            std::lock_guard<std::mutex> lock(g.m);
            // The countdown runs down on every write, but the plug is pulled only if it is still
            // this handle's plug: unplug_at_write(2) lets the first write through and pulls the
            // device before the second, which then fails below.
            if (g.unplugCountdown > 0 && --g.unplugCountdown == 0 && g.plug &&
                g.plug->inbox == dev->inbox) {
                pulled = g.take_locked();
            }
        }
        if (pulled) Global::mark_gone(*pulled);
    }
    {
        // Checked before the form of the report, so after an unplug every write fails as
        // disconnected whatever its bytes.
        std::lock_guard<std::mutex> lock(dev->inbox->m);
        if (dev->inbox->gone) {
            dev->error = L"hid_write: device disconnected";
            return -1;
        }
    }
    // Exactly one output report: report id 0, a piece length of 1..63, the
    // piece, zero padding up to 64 bytes.
    const wchar_t* fault = nullptr;
    if (!data || length != kWriteSize) {
        fault = L"hid_write: a report of this device is 65 bytes";
    } else if (data[0] != 0) {
        fault = L"hid_write: the device has no numbered reports";
    } else if (data[1] == 0 || data[1] > kMaxPiece) {
        fault = L"hid_write: piece length outside 1..63";
    } else if (std::any_of(data + 2 + data[1], data + kWriteSize, [](unsigned char b) { return b != 0; })) {
        fault = L"hid_write: padding is not zero";
    }
    if (fault) return bad_write(dev, fault);
    // The report id is stripped, so the processor gets the 64-byte report that starts with the
    // piece length.
    if (dev->processor->host_write_report(data + 1, kReportSize) != int(kReportSize))
        return bad_write(dev, L"hid_write: the processor refused the report");
    Global& g = global();
    std::lock_guard<std::mutex> lock(g.m);
    ++g.counters.writes;
    // Success returns the 65 bytes given, report id included.
    return int(length);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* dev, unsigned char* data, size_t length,
                                                 int milliseconds)
{
    if (!dev) return -1;
    Inside inside(dev, "hid_read_timeout");
    return read_report(dev, data, length, milliseconds);
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device* dev, unsigned char* data, size_t length)
{
    if (!dev) return -1;
    Inside inside(dev, "hid_read");
    // hid_read waits without limit unless the handle was made nonblocking, when it only looks at
    // the queue.
    return read_report(dev, data, length, dev->nonblocking ? 0 : -1);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device* dev, int nonblock)
{
    if (!dev) return -1;
    Inside inside(dev, "hid_set_nonblocking");
    // Any non-zero value switches nonblocking mode on.
    dev->nonblocking = nonblock != 0;
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_send_feature_report(hid_device* dev, const unsigned char*, size_t)
{
    return unsupported(dev, "hid_send_feature_report", L"hid_send_feature_report: the device has no feature reports");
}

int HID_API_EXPORT HID_API_CALL hid_get_feature_report(hid_device* dev, unsigned char*, size_t)
{
    return unsupported(dev, "hid_get_feature_report", L"hid_get_feature_report: the device has no feature reports");
}

int HID_API_EXPORT HID_API_CALL hid_get_input_report(hid_device* dev, unsigned char*, size_t)
{
    return unsupported(dev, "hid_get_input_report", L"hid_get_input_report: not supported by this device");
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev)
{
    if (!dev) return;
    // Checked before the handle is freed, so an overlap report can still read its path.
    check_nothing_inside(*dev, "hid_close");
    {
        std::lock_guard<std::mutex> lock(dev->inbox->m);
        auto& hs = dev->inbox->handles;
        // Removed under the inbox lock before the delete, so a delivery running now finishes
        // before the handle goes away.
        hs.erase(std::remove(hs.begin(), hs.end(), dev), hs.end());
    }
    {
        Global& g = global();
        std::lock_guard<std::mutex> lock(g.m);
        --g.openHandles;
    }
    delete dev;
}

int HID_API_EXPORT_CALL hid_get_manufacturer_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    return copy_string(dev, "hid_get_manufacturer_string", kManufacturer, string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    return copy_string(dev, "hid_get_product_string", kProduct, string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_serial_number_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    return copy_string(dev, "hid_get_serial_number_string", kSerial, string, maxlen);
}

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_get_device_info(hid_device* dev)
{
    if (!dev) return nullptr;
    Inside inside(dev, "hid_get_device_info");
    // A pointer into the handle itself, valid until hid_close.
    return &dev->info;
}

int HID_API_EXPORT_CALL hid_get_indexed_string(hid_device* dev, int, wchar_t*, size_t)
{
    return unsupported(dev, "hid_get_indexed_string", L"hid_get_indexed_string: not supported by this device");
}

HID_API_EXPORT const wchar_t* HID_API_CALL hid_error(hid_device* dev)
{
    // Without a handle, the calling thread's last reason, valid until that thread's next
    // set_error.
    if (!dev) return g_error.c_str();
    check_nothing_inside(*dev, "hid_error");
    const wchar_t* error = dev->error.load();
    // A handle whose last call did not fail reads "Success".
    return error ? error : L"Success";
}

HID_API_EXPORT const struct hid_api_version* HID_API_CALL hid_version(void)
{
    // Built once on first call; every caller gets the same pointer.
    static const hid_api_version version{HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR,
                                         HID_API_VERSION_PATCH};
    return &version;
}

HID_API_EXPORT const char* HID_API_CALL hid_version_str(void) { return HID_API_VERSION_STR; }

}  // extern "C"
