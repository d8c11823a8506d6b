// dsp_sim: a car-audio processor simulated in software.
//
// The processor answers the command frames of the device library the way the
// hardware does, from its own state (dsp_sim_state.h) and with its own frame
// codec (dsp_sim_codec.h). It is the peer that every library and program test
// drives against, so it shares no code with the library.
//
// Host side
//   The host writes one frame per call (host_write, or write_callback as a
//   library write callback with the Processor as context). The processor never
//   answers inside that call: its own thread delivers the reply bytes in
//   pieces of at most 63 bytes to the receiver (set_receiver), as 64-byte
//   input reports (set_report_receiver), or, with neither set, into a queue
//   that read_report drains. host_write_report takes 64-byte output reports
//   ([length][bytes][padding], report id removed). set_chunking chooses how
//   replies are cut, set_timing how long they take (full-speed USB HID: one
//   64-byte report per millisecond each way).
//
// Adding the commands of a family
//   1. Create sim/src/sim_<family>.cpp (lower case, e.g. sim_output.cpp).
//      Every file named sim_*.cpp is a family: the build lists them and calls
//      dsp_sim::family::register_<family>(Registry&) of each once, when the
//      first Processor is made. No other file needs to change.
//   2. In it, include "family.h", write one handler per command id,
//        void on_set_gain(family::Context& ctx, const family::Request& rq,
//                         family::Reply& rp);
//      and register them:
//        void register_output(family::Registry& r) { r.add(0x0201, on_set_gain); }
//      A command id has one handler; registering an id twice throws when the
//      first Processor is made. A record that several families share (the
//      sys2 record 0x0405) is served in parts instead: each family registers
//      r.add_part(0x0405, on_its_bytes); the parts run in registration order
//      on the same request and reply; the first non-zero status ends it and
//      undoes the state changes of the parts before it.
//   3. A handler runs on the processor's thread with the state locked. It
//      reads the request (rq.data, rq.size), changes ctx.state (records in
//      wire form; wire::merge_u8 / merge_u16 apply the "unchanged" markers),
//      and fills rp.payload, or sets rp.status (status::kBadLength for a wrong
//      length, status::kBadIndex for an index out of range). The reply is
//      sent when the request asked for one or the status is not 0;
//      rp.suppress = true sends nothing. ctx.push() queues further frames
//      after the reply. Handlers must not call Processor methods (they lock).
//   4. State of a family that State does not hold (scripts, received images,
//      stored presets) lives in ctx.extensions.get<T>(): one T per processor.
//      Tests reach it with Processor::with_extension<T>(fn). Test controls of
//      a family go into a header of its own, sim/include/dsp_sim_<family>.h,
//      as free functions taking a Processor&.
//   Commands without a handler are answered with status 5.
#ifndef DSP_SIM_H
#define DSP_SIM_H

#include "dsp_sim_codec.h"
#include "dsp_sim_state.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace dsp_sim {

// Statuses a reply carries in bits 0..3 of its flag byte.
namespace status {
constexpr std::uint8_t kOk = 0, kFail = 1, kBusy = 2, kRefused = 3, kCheck = 4, kNotServed = 5,
                       kBadLength = 6, kBadIndex = 7, kNoLink = 8;
}

enum class Fixture {
    Defaults,  // the product's defaults
    Distinct,  // make_distinct_state: every field non-default
};

struct Options {
    std::string model = "KRVA615";  // a product name (products())
    Fixture fixture = Fixture::Defaults;
    std::string link_key;           // 16 characters; empty: the build's link key
    std::uint32_t seed = 1;         // the processor's own bytes of the handshake answer
};

struct Identity {
    std::string device_name;              // sent in the link reply, at most 16 bytes
    std::uint16_t firmware_version = 0;   // major in the high byte; 1.05 unless set
};

// What a per-command fault does to a request of that command.
struct Fault {
    enum class Kind {
        Status,      // answer with this status and no payload; the request is not applied
        Drop,        // ignore the request: not applied, not answered
        Delay,       // answer later by `delay`
        Hold,        // keep the answer until release_held()
        Truncate,    // answer with only the first `keep` payload bytes (a valid frame)
        CorruptCrc,  // answer with a wrong CRC byte
        Garbage,     // send `garbage` just before the answer
    };
    Kind kind = Kind::Drop;
    std::uint8_t status = 0;
    std::chrono::microseconds delay{0};
    std::size_t keep = 0;
    std::vector<std::uint8_t> garbage;

    static Fault answer(std::uint8_t status);
    static Fault drop();
    static Fault delay_by(std::chrono::microseconds delay);
    static Fault hold();
    static Fault truncate(std::size_t keep);
    static Fault corrupt_crc();
    // Default bytes hold a lone 0xAA and a lone 0x55, so a parser must resync.
    static Fault prefix_garbage(std::vector<std::uint8_t> bytes = {0x00, 0xAA, 0x13, 0x55, 0x7F});
};

struct Timing {
    enum class Model {
        Immediate,     // frames are handled and answered as soon as the thread runs
        Fixed,         // every frame the processor sends is delivered `latency` later
        UsbFullSpeed,  // one 64-byte report per `report_period` each way
    };
    Model model = Model::Immediate;
    // Every frame the processor sends is ready this much later, in every
    // model (Fixed is Immediate with a latency; UsbFullSpeed then takes its
    // reports through the pipe as usual).
    std::chrono::microseconds latency{0};
    std::chrono::microseconds report_period{1000};

    static Timing immediate() { return {}; }
    static Timing fixed(std::chrono::microseconds latency) {
        Timing t;
        t.model = Model::Fixed;
        t.latency = latency;
        return t;
    }
    static Timing usb_full_speed() {
        Timing t;
        t.model = Model::UsbFullSpeed;
        return t;
    }
};

// How the bytes the processor sends are cut into receiver calls.
enum class Chunking {
    Whole,    // each frame in pieces of 63 bytes, the last one shorter
    OneByte,  // one byte per call
    Random,   // each frame in pieces of random length 1..63 (seeded)
    Packed,   // frames queued together share calls: two replies in one call
};

// Where a pushed (or released) frame goes relative to the next reply.
enum class Attach { Now, BeforeNextReply, AfterNextReply };

struct LogEntry {
    enum class Dir { Request, Sent };  // from the host / sent by the processor
    std::chrono::steady_clock::time_point time;
    Dir dir = Dir::Request;
    std::uint16_t command = 0;
    std::uint8_t flag = 0;
    std::vector<std::uint8_t> payload;  // as sent (after a Truncate fault)
};

// Per-processor data of command families, one value per type.
class Extensions {
public:
    template <class T>
    T& get() {
        std::unique_ptr<Slot>& slot = slots_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_unique<Holder<T>>();
        return static_cast<Holder<T>&>(*slot).value;
    }

private:
    struct Slot {
        virtual ~Slot() = default;
    };
    template <class T>
    struct Holder : Slot {
        T value{};
    };
    std::unordered_map<std::type_index, std::unique_ptr<Slot>> slots_;
};

class Processor {
public:
    using ByteReceiver = std::function<void(const std::uint8_t* data, std::size_t size)>;
    using ReportReceiver = std::function<void(const std::uint8_t* report)>;  // 64 bytes
    using RequestHook = std::function<void(const LogEntry& request)>;

    // Throws std::invalid_argument for an unknown model or a key that is not 16 bytes.
    explicit Processor(Options options = {});
    explicit Processor(const std::string& model, Fixture fixture = Fixture::Defaults);
    ~Processor();  // stop()
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    const ProductShape& shape() const;

    // --- Host side ---------------------------------------------------------
    // Bytes of one frame from the host; returns length (also after stop, when
    // the bytes are ignored), -1 for a null pointer or a negative length.
    int host_write(const void* data, int length);
    // The library's write callback: context is the Processor.
    static int write_callback(void* context, const char* data, int length);
    // One 64-byte output report [n][n bytes][padding]; returns 64, or -1 when
    // size is not 64 or n exceeds 63.
    int host_write_report(const std::uint8_t* report, std::size_t size);

    void set_receiver(ByteReceiver receiver);
    void set_report_receiver(ReportReceiver receiver);
    // Without a receiver: waits up to timeout_ms (-1: without limit) for the
    // next 64-byte input report; 64, 0 on time-out, -1 once stopped.
    int read_report(std::uint8_t* report, int timeout_ms);

    void set_timing(const Timing& timing);
    // Changes only the timing's latency: a processor that answers late.
    void set_latency(std::chrono::microseconds latency);
    void set_chunking(Chunking chunking, std::uint32_t seed = 1);

    // --- Test controls -----------------------------------------------------
    // nth = 0: every request of the command; nth = n: only the n-th request
    // of the command from now on. Faults of one request combine.
    void add_fault(std::uint16_t command, const Fault& fault, unsigned nth = 0);
    void clear_faults();
    // Drops the faults of one command; those of the others stay.
    void clear_faults(std::uint16_t command);
    // A silent processor takes no request and answers nothing (pushes still go out).
    void set_silent(bool silent);
    // Sends the answers kept by Hold faults, in order.
    void release_held(Attach when = Attach::Now);
    std::size_t held_count() const;

    void set_device_name(const std::string& name);
    void set_firmware_version(std::uint16_t version);
    Identity identity() const;
    // Flips one byte (0..31) of the handshake answer before it is enciphered;
    // -1 switches it off.
    void set_handshake_flip(int position);

    // Changes made on the processor itself; the next beat reply shows them.
    void set_master_volume_local(std::uint16_t gain, std::uint8_t mute);  // wire units
    void press_source_button(std::uint8_t source);

    // Frames the processor sends of its own accord (flag 0x00 by default).
    void push_frame(std::uint16_t command, const std::vector<std::uint8_t>& payload,
                    Attach when = Attach::Now, std::uint8_t flag = 0);
    void push_device_report(std::uint8_t first_byte);              // 0x0109
    void push_limiter_active(const std::vector<std::uint8_t>& flags);  // 0x0310: bit 7 active, bits 0..6 output
    void push_swc_report(std::uint8_t result, std::uint8_t first, std::uint8_t second);  // 0x040e

    State state() const;
    void load_state(const State& state);
    void reset_state();  // the product's defaults
    void with_state(const std::function<void(State&)>& fn);
    template <class T, class F>
    void with_extension(F&& fn) {
        locked([&](State&, Extensions& e) { fn(e.get<T>()); });
    }
    void locked(const std::function<void(State&, Extensions&)>& fn);

    // Every frame in both directions, in order (the newest 100000).
    std::vector<LogEntry> log() const;
    std::vector<std::uint16_t> requests() const;  // command ids the host sent
    void clear_log();
    // Called on the processor's thread for each request before it is handled,
    // with nothing locked (it may call this object, except wait_idle and stop).
    void set_request_hook(RequestHook hook);

    // Waits until every received byte is handled and every byte to send has
    // been delivered (held answers excepted). Not from a receiver or hook.
    bool wait_idle(int timeout_ms = 5000);
    // Joins the thread; later writes are ignored. Idempotent.
    void stop();
    std::size_t rx_errors() const;  // host frames with a bad CRC or length

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dsp_sim

#endif
