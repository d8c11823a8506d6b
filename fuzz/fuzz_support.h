// Shared pieces of the fuzz targets.
//
// Most targets read their input as a short head of option bytes followed by
// a byte stream that is cut into segments at the marker "SEG!". A segment is
// what the processor sends in answer to one frame the library writes: the
// session feeds the next segment from inside the library's write callback
// (the transport accepts a reply that arrives while its request is still
// being written), so a whole exchange runs on one thread, deterministically,
// without a simulated processor and without waiting. Segments left over at
// the end are fed as frames the processor sends of its own accord.
#ifndef XDSP_FUZZ_SUPPORT_H
#define XDSP_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// The marker between two segments of a stream.
constexpr std::uint8_t kSegmentMarker[4] = {'S', 'E', 'G', '!'};

struct Bytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Cuts a stream at every marker; an empty stream gives no segment.
std::vector<Bytes> split_segments(const std::uint8_t* data, std::size_t size);

// Recomputes the CRC byte of every complete frame found in data (a sync
// pair, a length of at most 1024 and all its bytes present), so that a
// mutated frame still passes the CRC check and reaches what lies behind it.
void repair_frame_crcs(std::uint8_t* data, std::size_t size);

// Checks one frame the library wrote: sync pair, reserved zero, a length that
// matches the frame's size and a good CRC. Aborts (a finding) otherwise.
void check_written_frame(const void* frame, int length);

// Cuts bytes into pieces for a receive entry. The option byte chooses the
// cutting: bit 6 set hands each segment over whole; otherwise pieces of 1 ..
// (bits 0..5) + 1 bytes, their lengths drawn from a generator seeded with the
// byte.
class Chunker {
public:
    explicit Chunker(std::uint8_t option);
    template <typename Feed>
    void feed(const Bytes& b, Feed&& fn)
    {
        std::size_t pos = 0;
        while (pos < b.size) {
            std::size_t piece = whole_ ? b.size - pos : next_piece();
            if (piece > b.size - pos) piece = b.size - pos;
            fn(b.data + pos, static_cast<int>(piece));
            pos += piece;
        }
    }

private:
    std::size_t next_piece();
    bool whole_;
    std::uint32_t state_;
    std::uint32_t max_;
};

// The library opened for one input, with a write callback that answers each
// written frame with the next segment.
//
// Once per process: logging stays on (its formatting is part of what runs)
// but the fuzz scripts close standard output; the keep-alive thread is held
// so that no beat is written behind the input's back; the handshake
// challenge is fixed so that a recorded handshake answer matches; the pause
// after loads and the firmware poll interval are removed.
class Session {
public:
    // model: index into the product table (taken modulo its size).
    Session(std::uint8_t model, std::uint8_t chunking, std::vector<Bytes> segments);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int open_result() const { return open_result_; }
    // Opens the second link with the same writer.
    void open_port2();
    // Feeds every segment not yet consumed, as unsolicited frames.
    void feed_rest();
    // Frames the library has written so far.
    int writes() const { return writes_; }

private:
    static int write_cb(void* context, const char* data, int length);
    int on_write(const char* data, int length);
    void feed_segment(const Bytes& b, bool port2);

    std::vector<Bytes> segments_;
    std::size_t next_ = 0;
    Chunker chunker_;
    int open_result_ = -1;
    int writes_ = 0;
    bool port2_ = false;
    bool port2_writing_ = false;
};

// Reads everything a program could read from the model after the processor
// sent arbitrary data: every getter for every output, band, source and row,
// and the response curve of one output from its band and crossover values.
void read_whole_model(std::uint8_t curve_output);

// Edits that work on what the model holds (partner outputs of the joint,
// copies between outputs, speaker roles and their default crossovers, band
// resets), made without the link so that only the model changes.
void edit_whole_model(std::uint8_t pick);

// Writes the test hook values that let a session run without pauses. Called
// by Session; callable on its own by targets without a session.
void setup_process_once();

} // namespace fuzz

#endif
