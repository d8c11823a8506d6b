// The processor object: its thread, the host-side I/O with chunking and
// timing, the test controls, and the dispatch of requests to the families.
#include "dsp_sim.h"
#include "family.h"
#include "xdsp_build_keys.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <sys/prctl.h>

namespace dsp_sim {

// Builds a fault whose status replaces the handler: take_faults keeps the first such status armed
// for a command, and handle_frame then skips the family handler, so the state is left untouched.
Fault Fault::answer(std::uint8_t s) {
    Fault f;
    f.kind = Kind::Status;
    f.status = s;
    return f;
}
Fault Fault::drop() { return Fault{}; }
// Delays are additive: when several Delay faults fire for the same request, take_faults sums them,
// and the total is added to the latency in ready_time.
Fault Fault::delay_by(std::chrono::microseconds d) {
    Fault f;
    f.kind = Kind::Delay;
    f.delay = d;
    return f;
}
Fault Fault::hold() {
    Fault f;
    f.kind = Kind::Hold;
    return f;
}
// Cuts the reply payload to `keep` bytes only when it is longer. The cut is made before encoding,
// so the frame is built around the shorter payload.
Fault Fault::truncate(std::size_t keep) {
    Fault f;
    f.kind = Kind::Truncate;
    f.keep = keep;
    return f;
}
// Flips the low bit of the last byte of the encoded frame; any garbage is prepended afterwards, so
// the flipped byte stays the frame's own.
Fault Fault::corrupt_crc() {
    Fault f;
    f.kind = Kind::CorruptCrc;
    return f;
}
// The bytes are sent in front of the frame. If several garbage faults fire for one request, their
// bytes are concatenated in arming order.
Fault Fault::prefix_garbage(std::vector<std::uint8_t> bytes) {
    Fault f;
    f.kind = Kind::Garbage;
    f.garbage = std::move(bytes);
    return f;
}

namespace {

using Clock = std::chrono::steady_clock;

// A program that runs for days keeps the log bounded; no test comes near it.
constexpr std::size_t kLogLimit = 100000;

// A frame on its way out: the bytes to send (garbage, frame) and its log line.
struct Outgoing {
    std::vector<std::uint8_t> bytes;
    LogEntry entry;
};

// Encodes once for the wire and keeps the unencoded payload for the log line; the log time is
// filled in later by send, when the frame is queued.
Outgoing make_outgoing(std::uint16_t command, std::uint8_t flag, std::vector<std::uint8_t> payload) {
    Outgoing o;
    o.bytes = codec::encode(command, flag, payload);
    o.entry.dir = LogEntry::Dir::Sent;
    o.entry.command = command;
    o.entry.flag = flag;
    o.entry.payload = std::move(payload);
    return o;
}

// With nth 0 the fault fires on every request for the command and stays armed. Otherwise `seen`
// counts matching requests, and the fault fires only on the nth one and is then erased; for
// example, nth 3 lets two requests pass untouched and hits the third.
struct ArmedFault {
    std::uint16_t command;
    Fault fault;
    unsigned nth;
    unsigned seen;
};

// What the faults of one request ask for.
struct FaultEffect {
    bool drop = false;
    std::optional<std::uint8_t> status;
    std::chrono::microseconds delay{0};
    bool hold = false;
    std::optional<std::size_t> keep;
    bool corrupt_crc = false;
    std::vector<std::uint8_t> garbage;
};

}  // namespace

// Every field is guarded by `m` and shared between the processor's thread and the public calls.
struct Processor::Impl {
    const ProductShape& shape;
    std::array<std::uint8_t, 16> key{};

    mutable std::mutex m;
    std::condition_variable wake;     // the processor's thread
    std::condition_variable changed;  // wait_idle and read_report
    std::thread thread;

    State state;
    Identity identity;
    Extensions extensions;
    std::mt19937 rng;
    // Seeded with 1 until set_chunking reseeds it, which keeps random piece sizes reproducible. It
    // is kept apart from `rng`, which the families draw from through Context.
    std::mt19937 chunk_rng{1};
    // Passed to each request's Context as handshake_flip; -1 until set_handshake_flip sets it.
    int flip = -1;
    bool silent = false;
    bool stopping = false;
    // True while a chunk is being handled or a receiver callback runs with the lock released. It
    // keeps idle() from reporting idle in the middle of that work.
    bool busy = false;

    Timing timing;
    Chunking chunking = Chunking::Whole;
    std::vector<ArmedFault> faults;

    // Bytes in either direction, due at a time of the timing model: pieces
    // of host frames to handle, and pieces of frames to deliver.
    struct Piece {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };
    std::deque<Piece> inbound;
    std::deque<Piece> outbound;
    Clock::time_point out_pipe_free{};  // host to processor reports
    Clock::time_point in_pipe_free{};   // processor to host reports
    // Each new outbound piece is due no earlier than this, so the pieces stay in due order and a
    // later frame never overtakes an earlier one.
    Clock::time_point last_piece_due{};
    // Reports delivered while no receiver is set; read_report takes them from the front.
    std::deque<std::array<std::uint8_t, codec::kReportSize>> inbox;
    // Replies kept back by Hold faults; they leave only through release_held.
    std::vector<Outgoing> held;
    std::vector<Outgoing> before_next_reply;
    std::vector<Outgoing> after_next_reply;

    codec::StreamParser parser;
    std::deque<LogEntry> log;  // the newest kLogLimit frames
    // Once the log is full, the oldest entry is dropped.
    void add_log(LogEntry e) {
        if (log.size() >= kLogLimit) log.pop_front();
        log.push_back(std::move(e));
    }
    RequestHook hook;
    ByteReceiver receiver;
    ReportReceiver report_receiver;

    // The families' generator is seeded from the options, so a given seed gives the same random
    // answers.
    Impl(const ProductShape& s, const Options& o) : shape(s), rng(o.seed) {}

    void run();
    void deliver_one(std::unique_lock<std::mutex>& lk);
    void process_chunk(std::unique_lock<std::mutex>& lk);
    void handle_frame(std::unique_lock<std::mutex>& lk, const codec::Frame& frame);
    FaultEffect take_faults(std::uint16_t command);
    void send(Outgoing o, Clock::time_point ready);
    void send_reply(Outgoing o, Clock::time_point ready);
    void attach(Outgoing o, Attach when);
    void receive(const std::uint8_t* bytes, std::size_t size, Clock::time_point due);
    Clock::time_point ready_time(std::chrono::microseconds extra) const {
        return Clock::now() + extra + timing.latency;
    }
    // Held frames and unread inbox reports do not count against idleness; only queued pieces and
    // work in progress do.
    bool idle() const { return inbound.empty() && outbound.empty() && !busy; }
};

// Outbound pieces are checked before inbound ones, so a reply that is due goes out before more
// host bytes are handled. With both queues empty it wakes wait_idle waiters and sleeps until
// notified; otherwise it sleeps until the earliest due time. The lock is released during every
// wait.
void Processor::Impl::run() {
    // Deliveries are timed to the report period; keep the kernel's timer
    // slack (50 us by default) from stretching every wait.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::unique_lock<std::mutex> lk(m);
    while (!stopping) {
        const auto now = Clock::now();
        if (!outbound.empty() && outbound.front().due <= now) {
            deliver_one(lk);
            continue;
        }
        if (!inbound.empty() && inbound.front().due <= now) {
            process_chunk(lk);
            continue;
        }
        if (outbound.empty() && inbound.empty()) {
            changed.notify_all();
            wake.wait(lk);
            continue;
        }
        // The earliest due time of the two queue fronts; a notify can end the wait sooner.
        auto next = Clock::time_point::max();
        if (!outbound.empty()) next = std::min(next, outbound.front().due);
        if (!inbound.empty()) next = std::min(next, inbound.front().due);
        wake.wait_until(lk, next);
    }
    // Wakes read_report and wait_idle on the way out, so they can see `stopping`.
    changed.notify_all();
}

// Byte 0 of the report is the piece length, the piece follows, and the rest stays zero. The report
// receiver is preferred over the byte receiver.
void Processor::Impl::deliver_one(std::unique_lock<std::mutex>& lk) {
    Piece p = std::move(outbound.front());
    outbound.pop_front();
    std::array<std::uint8_t, codec::kReportSize> report{};
    report[0] = static_cast<std::uint8_t>(p.bytes.size());
    std::copy(p.bytes.begin(), p.bytes.end(), report.begin() + 1);
    // The callbacks are copied and called with the lock released. A callback can therefore call
    // back into the Processor, for example host_write, without deadlocking on the non-recursive
    // mutex.
    if (report_receiver || receiver) {
        busy = true;
        ReportReceiver rr = report_receiver;
        ByteReceiver br = receiver;
        lk.unlock();
        if (rr)
            rr(report.data());
        else
            br(p.bytes.data(), p.bytes.size());
        lk.lock();
        busy = false;
    } else {
        inbox.push_back(report);
    }
    changed.notify_all();
}

// The parser keeps partial frames between chunks, so one chunk can yield no frame or several. The
// loop rechecks `stopping` because handle_frame may release the lock to run the hook.
void Processor::Impl::process_chunk(std::unique_lock<std::mutex>& lk) {
    Piece c = std::move(inbound.front());
    inbound.pop_front();
    busy = true;
    std::vector<codec::Frame> frames;
    parser.feed(c.bytes.data(), c.bytes.size(), frames);
    for (const codec::Frame& f : frames) {
        if (stopping) break;
        handle_frame(lk, f);
    }
    busy = false;
    changed.notify_all();
}

// Merges every armed fault of the command that fires on this request. The first status in arming
// order wins, delays add up, garbage is concatenated, and the last truncation wins.
FaultEffect Processor::Impl::take_faults(std::uint16_t command) {
    FaultEffect e;
    for (auto it = faults.begin(); it != faults.end();) {
        if (it->command != command) {
            ++it;
            continue;
        }
        // The short-circuit leaves `seen` unchanged for nth-0 faults.
        const bool fire = it->nth == 0 || ++it->seen == it->nth;
        if (fire) {
            const Fault& f = it->fault;
            switch (f.kind) {
            case Fault::Kind::Status:
                if (!e.status) e.status = f.status;
                break;
            case Fault::Kind::Drop: e.drop = true; break;
            case Fault::Kind::Delay: e.delay += f.delay; break;
            case Fault::Kind::Hold: e.hold = true; break;
            case Fault::Kind::Truncate: e.keep = f.keep; break;
            case Fault::Kind::CorruptCrc: e.corrupt_crc = true; break;
            case Fault::Kind::Garbage:
                e.garbage.insert(e.garbage.end(), f.garbage.begin(), f.garbage.end());
                break;
            }
        }
        if (it->nth != 0 && it->seen >= it->nth)
            it = faults.erase(it);
        else
            ++it;
    }
    return e;
}

// The request is logged before anything else, so silent or dropped requests still show up in log()
// and requests(). The hook gets a copy of the entry and runs unlocked.
void Processor::Impl::handle_frame(std::unique_lock<std::mutex>& lk, const codec::Frame& frame) {
    LogEntry entry;
    entry.time = Clock::now();
    entry.dir = LogEntry::Dir::Request;
    entry.command = frame.command;
    entry.flag = frame.flag;
    entry.payload = frame.payload;
    add_log(entry);
    if (hook) {
        RequestHook h = hook;
        lk.unlock();
        h(entry);
        lk.lock();
        // stop() may have run while the hook held no lock.
        if (stopping) return;
    }
    // Faults are taken only after this check, so requests that arrive while silent do not count
    // toward any fault's nth.
    if (silent) return;

    const FaultEffect fx = take_faults(frame.command);
    if (fx.drop) return;

    family::Reply reply;
    // Built fresh for each request; its pushes start empty and are sent below.
    family::Context ctx{state, shape, identity, extensions, rng, key, flip, {}};
    if (fx.status) {
        reply.status = *fx.status;
    } else if (family::Handler h = family::registry().find(frame.command)) {
        // Keeps Request::data non-null for an empty payload, as Request promises.
        static const std::uint8_t kEmpty = 0;
        const family::Request rq{frame.command, frame.flag,
                                 frame.payload.empty() ? &kEmpty : frame.payload.data(),
                                 frame.payload.size()};
        h(ctx, rq, reply);
    } else {
        reply.status = status::kNotServed;
    }

    const Clock::time_point ready = ready_time(fx.delay);
    const bool wanted = (frame.flag & codec::kWantReply) != 0;
    // A reply goes out when asked for, or when the status is non-zero, unless the handler
    // suppressed it. A request without the want-reply flag that succeeds gets nothing back; one
    // that fails gets a frame without kIsReply that carries the status.
    if (!reply.suppress && (wanted || reply.status != 0)) {
        // An oversized payload becomes a kFail reply; fail also clears the payload.
        if (reply.payload.size() > codec::kMaxPayload) reply.fail(status::kFail);
        if (fx.keep && *fx.keep < reply.payload.size()) reply.payload.resize(*fx.keep);
        // kIsReply is set only when a reply was asked for; the status is masked into the same flag
        // byte.
        const std::uint8_t flag = static_cast<std::uint8_t>((wanted ? codec::kIsReply : 0) |
                                                            (reply.status & codec::kStatusMask));
        Outgoing o = make_outgoing(frame.command, flag, std::move(reply.payload));
        if (fx.corrupt_crc) o.bytes.back() ^= 0x01;
        o.bytes.insert(o.bytes.begin(), fx.garbage.begin(), fx.garbage.end());
        // A held reply bypasses send_reply, so the frames queued to flank the next reply wait for
        // the next reply that is not held.
        if (fx.hold)
            held.push_back(std::move(o));
        else
            send_reply(std::move(o), ready);
    }
    // Pushes share the reply's ready time and are queued after it, so they arrive after the reply.
    // They are sent even when the reply is held or suppressed, but not for dropped or silent
    // requests, which return earlier.
    for (codec::Frame& p : ctx.pushes) send(make_outgoing(p.command, p.flag, std::move(p.payload)), ready);
}

// The queues are swapped out first, so exactly the frames attached so far flank this reply; all of
// them share its ready time.
void Processor::Impl::send_reply(Outgoing o, Clock::time_point ready) {
    std::vector<Outgoing> before;
    std::vector<Outgoing> after;
    before.swap(before_next_reply);
    after.swap(after_next_reply);
    for (Outgoing& b : before) send(std::move(b), ready);
    send(std::move(o), ready);
    for (Outgoing& a : after) send(std::move(a), ready);
}

// Attach::Now sends with the configured latency and no extra delay.
void Processor::Impl::attach(Outgoing o, Attach when) {
    if (when == Attach::Now)
        send(std::move(o), ready_time({}));
    else if (when == Attach::BeforeNextReply)
        before_next_reply.push_back(std::move(o));
    else
        after_next_reply.push_back(std::move(o));
}

// Host bytes arrive in order: never before the bytes received earlier.
void Processor::Impl::receive(const std::uint8_t* bytes, std::size_t size, Clock::time_point due) {
    if (!inbound.empty()) due = std::max(due, inbound.back().due);
    inbound.push_back(Piece{due, std::vector<std::uint8_t>(bytes, bytes + size)});
    wake.notify_all();
}

// The log time is when the frame is queued, not when it is delivered. Pieces hold at most
// kMaxPiece bytes, or 1 byte, or a random 1..n bytes. Under the USB full-speed model each piece
// costs one report period after the pipe is free. For example, with a 1 ms period and an idle
// pipe, a two-piece frame ready at t has pieces due at t+1 ms and t+2 ms.
void Processor::Impl::send(Outgoing o, Clock::time_point ready) {
    o.entry.time = Clock::now();
    add_log(std::move(o.entry));
    const std::vector<std::uint8_t>& bytes = o.bytes;
    std::size_t pos = 0;
    if (chunking == Chunking::Packed && !outbound.empty() && outbound.back().bytes.size() < codec::kMaxPiece) {
        // Share the call still waiting to go out; it waits for these bytes if they are due later.
        Piece& last = outbound.back();
        const std::size_t n = std::min(codec::kMaxPiece - last.bytes.size(), bytes.size());
        last.bytes.insert(last.bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        last.due = std::max(last.due, ready);
        last_piece_due = std::max(last_piece_due, last.due);
        // The piece that waits longer also holds the pipe until its new due time.
        if (timing.model == Timing::Model::UsbFullSpeed) in_pipe_free = std::max(in_pipe_free, last.due);
        pos = n;
    }
    while (pos < bytes.size()) {
        const std::size_t rest = bytes.size() - pos;
        std::size_t n = std::min(rest, codec::kMaxPiece);
        if (chunking == Chunking::OneByte) {
            n = 1;
        } else if (chunking == Chunking::Random) {
            n = std::uniform_int_distribution<std::size_t>(1, n)(chunk_rng);
        }
        Clock::time_point due = std::max(ready, last_piece_due);
        if (timing.model == Timing::Model::UsbFullSpeed) {
            due = std::max(due, in_pipe_free) + timing.report_period;
            in_pipe_free = due;
        }
        last_piece_due = due;
        outbound.push_back(Piece{due, std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                                                                bytes.begin() + static_cast<std::ptrdiff_t>(pos + n))});
        pos += n;
    }
    wake.notify_all();
}

// ---------------------------------------------------------------------------

namespace {
const ProductShape& shape_of(const std::string& model) {
    const ProductShape* p = find_product(model);
    if (p == nullptr) throw std::invalid_argument("dsp_sim: unknown model " + model);
    return *p;
}
}  // namespace

// Delegates to the Options constructor, leaving the other options at their defaults.
Processor::Processor(const std::string& model, Fixture fixture)
    : Processor([&] {
          Options o;
          o.model = model;
          o.fixture = fixture;
          return o;
      }()) {}

// The key and the model are checked before anything else is built. The thread is started last,
// once the state, identity and key are in place, because run() reads them.
Processor::Processor(Options options) {
    const ProductShape& shape = shape_of(options.model);
    // An empty link key falls back to the key fixed at build time.
    const std::string key = options.link_key.empty() ? std::string(XDSP_BUILD_LINK_KEY) : options.link_key;
    if (key.size() != 16) throw std::invalid_argument("dsp_sim: the link key must be 16 bytes");
    family::registry();  // a family registering an id twice fails here
    impl_ = std::make_unique<Impl>(shape, options);
    std::memcpy(impl_->key.data(), key.data(), 16);
    impl_->state = options.fixture == Fixture::Distinct ? make_distinct_state(shape) : make_default_state(shape);
    impl_->identity.device_name = shape.name;
    // The version reported until set_firmware_version changes it.
    impl_->identity.firmware_version = 0x0105;
    impl_->thread = std::thread([this] { impl_->run(); });
}

Processor::~Processor() {
    stop();
    if (impl_->thread.joinable()) impl_->thread.detach();  // stop() from the processor's own thread
}

const ProductShape& Processor::shape() const { return impl_->shape; }

// Returns the full length even while stopping; the bytes are then dropped. Under the USB model the
// write takes ceil(length / kMaxPiece) report periods; for example, 2*kMaxPiece+1 bytes take 3.
// The whole write reaches the parser when its last report would have arrived.
int Processor::host_write(const void* data, int length) {
    if (data == nullptr || length < 0) return -1;
    if (length == 0) return 0;
    Impl& s = *impl_;
    std::lock_guard<std::mutex> lk(s.m);
    if (s.stopping) return length;
    auto due = Clock::now();
    if (s.timing.model == Timing::Model::UsbFullSpeed) {
        const int reports = (length + int(codec::kMaxPiece) - 1) / int(codec::kMaxPiece);
        s.out_pipe_free = std::max(s.out_pipe_free, due) + reports * s.timing.report_period;
        due = s.out_pipe_free;
    }
    s.receive(static_cast<const std::uint8_t*>(data), std::size_t(length), due);
    return length;
}

// `context` must point to a Processor.
int Processor::write_callback(void* context, const char* data, int length) {
    return static_cast<Processor*>(context)->host_write(data, length);
}

// Byte 0 is the count of payload bytes that follow; a wrong size or a count above kMaxPiece is
// rejected with -1. Each report costs one report period under the USB model.
int Processor::host_write_report(const std::uint8_t* report, std::size_t size) {
    if (report == nullptr || size != codec::kReportSize || report[0] > codec::kMaxPiece) return -1;
    Impl& s = *impl_;
    std::lock_guard<std::mutex> lk(s.m);
    if (s.stopping) return int(size);
    auto due = Clock::now();
    if (s.timing.model == Timing::Model::UsbFullSpeed) {
        s.out_pipe_free = std::max(s.out_pipe_free, due) + s.timing.report_period;
        due = s.out_pipe_free;
    }
    s.receive(report + 1, report[0], due);
    return int(size);
}

void Processor::set_receiver(ByteReceiver receiver) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->receiver = std::move(receiver);
}

void Processor::set_report_receiver(ReportReceiver receiver) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->report_receiver = std::move(receiver);
}

// A negative timeout waits without limit. Reports still in the inbox are returned even after stop;
// -1 means stopping with an empty inbox, and 0 means the wait timed out.
int Processor::read_report(std::uint8_t* report, int timeout_ms) {
    Impl& s = *impl_;
    std::unique_lock<std::mutex> lk(s.m);
    const auto ready = [&] { return !s.inbox.empty() || s.stopping; };
    if (timeout_ms < 0)
        s.changed.wait(lk, ready);
    else
        s.changed.wait_for(lk, std::chrono::milliseconds(timeout_ms), ready);
    if (s.inbox.empty()) return s.stopping ? -1 : 0;
    std::copy(s.inbox.front().begin(), s.inbox.front().end(), report);
    s.inbox.pop_front();
    return int(codec::kReportSize);
}

void Processor::set_timing(const Timing& timing) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->timing = timing;
}

void Processor::set_latency(std::chrono::microseconds latency) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->timing.latency = latency;
}

void Processor::set_chunking(Chunking chunking, std::uint32_t seed) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->chunking = chunking;
    impl_->chunk_rng.seed(seed);
}

// nth 0 arms the fault for every matching request; see ArmedFault.
void Processor::add_fault(std::uint16_t command, const Fault& fault, unsigned nth) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->faults.push_back(ArmedFault{command, fault, nth, 0});
}

void Processor::clear_faults() {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->faults.clear();
}

void Processor::clear_faults(std::uint16_t command) {
    std::lock_guard<std::mutex> lk(impl_->m);
    std::vector<ArmedFault>& f = impl_->faults;
    f.erase(std::remove_if(f.begin(), f.end(), [command](const ArmedFault& a) { return a.command == command; }),
            f.end());
}

void Processor::set_silent(bool silent) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->silent = silent;
}

// Releasing during stop leaves the held replies in place.
void Processor::release_held(Attach when) {
    Impl& s = *impl_;
    std::lock_guard<std::mutex> lk(s.m);
    if (s.stopping) return;
    std::vector<Outgoing> held;
    held.swap(s.held);
    for (Outgoing& o : held) s.attach(std::move(o), when);
}

std::size_t Processor::held_count() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    return impl_->held.size();
}

void Processor::set_device_name(const std::string& name) {
    std::lock_guard<std::mutex> lk(impl_->m);
    // Names longer than kNameSize are cut.
    impl_->identity.device_name = name.substr(0, kNameSize);
}

void Processor::set_firmware_version(std::uint16_t version) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->identity.firmware_version = version;
}

Identity Processor::identity() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    return impl_->identity;
}

void Processor::set_handshake_flip(int position) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->flip = position;
}

// Changes the state directly, as the front panel would; no frame is logged or sent.
void Processor::set_master_volume_local(std::uint16_t gain, std::uint8_t mute) {
    with_state([&](State& s) {
        wire::put_u16(s.master, master_rec::kGain, gain);
        s.master[master_rec::kMute] = mute;
    });
}

void Processor::press_source_button(std::uint8_t source) {
    with_state([&](State& s) { s.source[source_rec::kCurrent] = source; });
}

// A frame that encodes to no bytes is ignored.
void Processor::push_frame(std::uint16_t command, const std::vector<std::uint8_t>& payload, Attach when,
                           std::uint8_t flag) {
    Impl& s = *impl_;
    std::lock_guard<std::mutex> lk(s.m);
    if (s.stopping) return;
    Outgoing o = make_outgoing(command, flag, payload);
    if (o.bytes.empty()) return;
    s.attach(std::move(o), when);
}

void Processor::push_device_report(std::uint8_t first_byte) { push_frame(0x0109, {first_byte}); }

void Processor::push_limiter_active(const std::vector<std::uint8_t>& flags) {
    // The payload is the flag count followed by the flags.
    std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(flags.size())};
    payload.insert(payload.end(), flags.begin(), flags.end());
    push_frame(0x0310, payload);
}

void Processor::push_swc_report(std::uint8_t result, std::uint8_t first, std::uint8_t second) {
    push_frame(0x040e, {2, result, first, second});
}

// Returns a copy taken under the lock.
State Processor::state() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    return impl_->state;
}

void Processor::load_state(const State& state) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->state = state;
}

void Processor::reset_state() {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->state = make_default_state(impl_->shape);
}

// `fn` runs with the lock held, so it must not call Processor members that lock, or it deadlocks.
void Processor::with_state(const std::function<void(State&)>& fn) {
    std::lock_guard<std::mutex> lk(impl_->m);
    fn(impl_->state);
}

void Processor::locked(const std::function<void(State&, Extensions&)>& fn) {
    std::lock_guard<std::mutex> lk(impl_->m);
    fn(impl_->state, impl_->extensions);
}

std::vector<LogEntry> Processor::log() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    return std::vector<LogEntry>(impl_->log.begin(), impl_->log.end());
}

// Built from the log, so only the newest kLogLimit entries count and clear_log empties it.
std::vector<std::uint16_t> Processor::requests() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    std::vector<std::uint16_t> ids;
    for (const LogEntry& e : impl_->log)
        if (e.dir == LogEntry::Dir::Request) ids.push_back(e.command);
    return ids;
}

void Processor::clear_log() {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->log.clear();
}

void Processor::set_request_hook(RequestHook hook) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->hook = std::move(hook);
}

// Returns false on timeout, or when stop() ends the wait.
bool Processor::wait_idle(int timeout_ms) {
    Impl& s = *impl_;
    std::unique_lock<std::mutex> lk(s.m);
    return s.changed.wait_for(lk, std::chrono::milliseconds(timeout_ms),
                              [&] { return s.idle() || s.stopping; }) &&
           !s.stopping;
}

// Queued pieces in both directions are dropped. The thread is joined unless stop() runs on it, for
// example from a hook or receiver.
void Processor::stop() {
    Impl& s = *impl_;
    {
        std::lock_guard<std::mutex> lk(s.m);
        s.stopping = true;
        s.inbound.clear();
        s.outbound.clear();
    }
    s.wake.notify_all();
    s.changed.notify_all();
    if (s.thread.joinable() && s.thread.get_id() != std::this_thread::get_id()) s.thread.join();
}

std::size_t Processor::rx_errors() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    return impl_->parser.errors();
}

}  // namespace dsp_sim
