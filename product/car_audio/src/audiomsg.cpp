// The framing transport: builds command frames, hands them to the byte
// writer, parses received bytes in any chunking, wakes the request that
// waits for its reply, and serves commands sent by the processor.
//
// Locks of an instance, always taken in this order and never the other way:
//   requestMutex  held for the whole of an awaited request, so only one
//                 request waits per instance;
//   mutex         the instance mutex: building a frame in the transmit or
//                 server reply frame and handing it to the writer;
//   waitMutex     the small lock of the wait state (armed id, arrival,
//                 status). The parser takes only this one, so a reply may
//                 arrive from inside the writer, or while the server mode
//                 holds the instance mutex.
#include "audiomsg.h"
#include "audiomsg_internal.h"
#include "qzt_log.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <string.h>  // explicit_bzero

namespace {

constexpr int kHeader = AMSG_HEADER_SIZE;
constexpr int kMaxPayload = AMSG_MAX_PAYLOAD;
constexpr int kMaxFrame = AMSG_MAX_FRAME;
constexpr int kMinFrame = kHeader + 1;

constexpr std::array<std::uint8_t, 256> make_crc_table()
{
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        std::uint8_t crc = static_cast<std::uint8_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C) : static_cast<std::uint8_t>(crc >> 1);
        }
        table[static_cast<std::size_t>(i)] = crc;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kCrcTable = make_crc_table();

template <typename Fn>
struct Callback {
    std::atomic<Fn> fn{nullptr};
    std::atomic<void*> user{nullptr};

    void set(Fn f, void* u)
    {
        user.store(u, std::memory_order_relaxed);
        fn.store(f, std::memory_order_release);
    }
};

} // namespace

struct tAmsgInstance {
    int timeoutMs = 0;
    std::atomic<long long> timeoutUsOverride{0};

    std::mutex requestMutex;
    std::mutex mutex;

    // Wait state, guarded by waitMutex.
    std::mutex waitMutex;
    std::condition_variable waitCv;
    bool waiting = false;
    std::uint16_t awaitedId = 0;
    bool replyArrived = false;
    std::uint16_t replyStatus = 0;
    bool waitEnded = false;  // ended by amsg_end_wait: no reply will come
    unsigned endedLinks = 0; // calls of amsg_end_wait so far

    // Receive side: touched only by the feeding thread.
    std::uint8_t* rx = nullptr;
    int rxSize = 0;
    int rxFill = 0;
    std::atomic<int> clearRequest{0};

    std::uint8_t txFrame[kMaxFrame] = {};
    std::uint8_t serverFrame[kMaxFrame] = {};

    std::atomic<tAmsgComWriteCB> writeCb{nullptr};
    Callback<tAmsgRespCmdCB> respCb;
    Callback<tAmsgSynCmdCB> synCb;
    Callback<tAmsgCmdCB> cmdCb;

    AmsgTestHooks hooks;
};

namespace {

void log_null_instance()
{
    qzt_log_printf(1, "amsg ins is null\n\r");
}

// Hands one frame to the writer; the caller holds the instance mutex.
int write_locked(tAmsgInstance* inst, const std::uint8_t* frame, int length)
{
    const tAmsgComWriteCB writer = inst->writeCb.load(std::memory_order_acquire);
    int ret;
    if (!writer) {
        qzt_log_printf(1, " amsg com_write not regist\n\r");
        ret = -1;
    } else {
        ret = writer(frame, length);
    }
    if (ret != length) {
        qzt_log_printf(1, " amsg com_write not complete, ret:%d\n\n\r", ret);
        return 1;
    }
    return 0;
}

void disarm_locked(tAmsgInstance* inst)
{
    inst->waiting = false;
    inst->awaitedId = 0;
    inst->replyArrived = false;
    inst->replyStatus = 0;
    inst->waitEnded = false;
}

int send_without_wait(tAmsgInstance* inst, int flag, int command, const void* payload, int length)
{
    if (!inst) {
        log_null_instance();
        return 1;
    }
    std::lock_guard<std::mutex> lock(inst->mutex);
    if (amsg_build_frame(command, flag, payload, length, inst->txFrame) != 0) {
        return 1;
    }
    return write_locked(inst, inst->txFrame, length + kMinFrame);
}

// Waits for the armed reply; returns the reply status or AMSG_ST_TIMEOUT,
// also when amsg_end_wait ends the wait before the time-out. The wait state
// is disarmed on every path before the lock is released, so a late reply
// finds nothing armed and cannot reach the next request.
int wait_reply(tAmsgInstance* inst, int command)
{
    using Clock = std::chrono::steady_clock;
    const long long overrideUs = inst->timeoutUsOverride.load(std::memory_order_relaxed);
    const bool unlimited = overrideUs <= 0 && inst->timeoutMs <= 0;
    const auto deadline = Clock::now() + (overrideUs > 0 ? std::chrono::microseconds(overrideUs)
                                                          : std::chrono::microseconds(1000LL * inst->timeoutMs));
    std::unique_lock<std::mutex> lock(inst->waitMutex);
    const auto done = [inst] { return inst->replyArrived || inst->waitEnded; };
    if (unlimited) {
        inst->waitCv.wait(lock, done);
    } else {
        inst->waitCv.wait_until(lock, deadline, done);
    }
    const bool answered = inst->replyArrived;
    const bool ended = !answered && inst->waitEnded;
    const std::uint16_t awaited = inst->awaitedId;
    const int status = inst->replyStatus;
    disarm_locked(inst);
    lock.unlock();

    if (ended) {
        qzt_log_printf(1, "cmd[0x%04x] no reply, link lost\n\r", awaited);
        qzt_log_printf(1, " amsg wait response failed, ret:%d\n\n\r", AMSG_ST_TIMEOUT);
        return AMSG_ST_TIMEOUT;
    }
    if (!answered) {
        qzt_log_printf(1, "cmd[0x%04x] timeout\n\r", awaited);
        qzt_log_printf(1, " amsg wait response failed, ret:%d\n\n\r", AMSG_ST_TIMEOUT);
        if (inst->hooks.after_timeout) {
            inst->hooks.after_timeout(inst->hooks.ctx, inst, command);
        }
        return AMSG_ST_TIMEOUT;
    }
    if (status != 0) {
        qzt_log_printf(1, " amsg wait response failed, ret:%d\n\n\r", status);
    }
    return status;
}

// One awaited request; the caller holds the request lock. A link that ended
// since endedLinks was read ends the request here, before its frame is
// written: it is answered as a wait the link's end cut short.
int request(tAmsgInstance* inst, unsigned endedLinks, int command, const void* payload, int length)
{
    {
        std::lock_guard<std::mutex> lock(inst->mutex);
        if (amsg_build_frame(command, AMSG_FLAG_WANT_REPLY, payload, length, inst->txFrame) != 0) {
            return AMSG_ST_FAIL;
        }
        // Armed before the writer runs: the reply may come back from inside it.
        {
            std::lock_guard<std::mutex> wait(inst->waitMutex);
            if (inst->endedLinks != endedLinks) {
                qzt_log_printf(1, "cmd[0x%04x] not sent, link lost\n\r", command);
                qzt_log_printf(1, " amsg wait response failed, ret:%d\n\n\r", AMSG_ST_TIMEOUT);
                return AMSG_ST_TIMEOUT;
            }
            inst->waiting = true;
            inst->awaitedId = static_cast<std::uint16_t>(command);
            inst->replyArrived = false;
            inst->replyStatus = 0;
            inst->waitEnded = false;
        }
        if (write_locked(inst, inst->txFrame, length + kMinFrame) != 0) {
            std::lock_guard<std::mutex> wait(inst->waitMutex);
            disarm_locked(inst);
            return AMSG_ST_FAIL;
        }
    }
    if (inst->hooks.before_wait) {
        inst->hooks.before_wait(inst->hooks.ctx, inst, command);
    }
    return wait_reply(inst, command);
}

void deliver_reply(tAmsgInstance* inst, const std::uint8_t* frame, int n)
{
    const std::uint16_t command = static_cast<std::uint16_t>((frame[6] << 8) | frame[7]);
    int status = frame[3] & AMSG_FLAG_STATUS_MASK;
    if (status == 0) {
        const tAmsgRespCmdCB cb = inst->respCb.fn.load(std::memory_order_acquire);
        if (cb) {
            status = cb(inst->respCb.user.load(std::memory_order_relaxed), command, 0,
                        n > 0 ? frame + kHeader : nullptr, n) & 0xFF;
        }
    }
    std::lock_guard<std::mutex> lock(inst->waitMutex);
    if (inst->waiting && !inst->replyArrived && inst->awaitedId == command) {
        inst->replyStatus = static_cast<std::uint16_t>(status);
        inst->replyArrived = true;
        inst->waitCv.notify_one();
    }
}

void serve_command(tAmsgInstance* inst, const std::uint8_t* frame, int n)
{
    const std::uint16_t command = static_cast<std::uint16_t>((frame[6] << 8) | frame[7]);
    const bool wantsReply = (frame[3] & AMSG_FLAG_WANT_REPLY) != 0;
    std::lock_guard<std::mutex> lock(inst->mutex);
    const tAmsgCmdCB cb = inst->cmdCb.fn.load(std::memory_order_acquire);
    if (!cb) {
        return;
    }
    std::uint8_t* replyPayload = inst->serverFrame + kHeader;
    int replyLength = 0;
    const int result = cb(inst->cmdCb.user.load(std::memory_order_relaxed), command,
                          n > 0 ? frame + kHeader : nullptr, n, replyPayload, &replyLength);
    if (result == 255 || (!wantsReply && result == 0)) {
        return;
    }
    const int flag = (wantsReply ? AMSG_FLAG_IS_REPLY : 0) | (result & AMSG_FLAG_STATUS_MASK);
    if (amsg_build_frame(command, flag, replyPayload, replyLength, inst->serverFrame) != 0) {
        return;
    }
    write_locked(inst, inst->serverFrame, replyLength + kMinFrame);
}

// Parses one piece that fits the receive buffer (the overflow rule applies).
void parse_piece(tAmsgInstance* inst, int mode, const std::uint8_t* data, int length)
{
    if (inst->rxFill + length > inst->rxSize) {
        qzt_log_printf(1, "amsg buf full, clear buf\n\r");
        inst->rxFill = 0;
    }
    if (length <= 0) {
        return;
    }
    std::uint8_t* buf = inst->rx;
    std::memcpy(buf + inst->rxFill, data, static_cast<std::size_t>(length));
    const int fill = inst->rxFill + length;
    int pos = 0;
    while (fill - pos >= kMinFrame) {
        if (buf[pos] != 0xAA || buf[pos + 1] != 0x55) {
            ++pos;
            continue;
        }
        const int n = buf[pos + 4] | (buf[pos + 5] << 8);
        if (n > kMaxPayload) {
            qzt_log_printf(1, "amsg datalen err\n\r");
            inst->rxFill = 0;
            return;
        }
        if (fill - pos < n + kMinFrame) {
            break;
        }
        const std::uint8_t* frame = buf + pos;
        if (amsg_crc8(frame, static_cast<std::size_t>(n + kHeader)) != frame[n + kHeader]) {
            qzt_log_printf(1, "amsg data crc err\n\r");
            inst->rxFill = 0;
            return;
        }
        pos += n + kMinFrame;
        if (mode == 0) {
            deliver_reply(inst, frame, n);
        } else {
            serve_command(inst, frame, n);
        }
    }
    const int rest = fill - pos;
    if (pos > 0 && rest > 0) {
        std::memmove(buf, buf + pos, static_cast<std::size_t>(rest));
    }
    inst->rxFill = rest;
}

int feed(tAmsgInstance* inst, int mode, const void* data, int length)
{
    if (!inst) {
        log_null_instance();
        return -1;
    }
    if (inst->clearRequest.exchange(0, std::memory_order_acq_rel) != 0) {
        qzt_log_printf(4, "AMSG clear buf First\n\r");
        inst->rxFill = 0;
    }
    if (length > 0 && !data) {
        return 0;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (length <= inst->rxSize) {
        parse_piece(inst, mode, bytes, length);
        return 0;
    }
    // A feed longer than the buffer goes in pieces that fit the free room,
    // so that a frame in progress is completed rather than dropped.
    while (length > 0) {
        int piece = inst->rxSize - inst->rxFill;
        if (piece <= 0) {
            piece = inst->rxSize; // an unfinished frame larger than the buffer: overflow rule
        }
        if (piece > length) {
            piece = length;
        }
        parse_piece(inst, mode, bytes, piece);
        bytes += piece;
        length -= piece;
    }
    return 0;
}

} // namespace

std::uint8_t amsg_crc8(const void* data, std::size_t length)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc = kCrcTable[crc ^ p[i]];
    }
    return crc;
}

int amsg_build_frame(int command, int flag, const void* payload, int length, std::uint8_t* frame)
{
    if (length > kMaxPayload) {
        qzt_log_printf(1, "amsg data len[%d] is to big\n\r", length);
        return 1;
    }
    if (length < 0) {
        qzt_log_printf(1, "amsg data len[%d] is invalid\n\r", length);
        return 1;
    }
    if (!payload && length > 0) {
        qzt_log_printf(1, "amsg data is null, len[%d]\n\r", length);
        return 1;
    }
    frame[0] = 0xAA;
    frame[1] = 0x55;
    frame[2] = 0x00;
    frame[3] = static_cast<std::uint8_t>(flag);
    frame[4] = static_cast<std::uint8_t>(length & 0xFF);
    frame[5] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
    frame[6] = static_cast<std::uint8_t>((command >> 8) & 0xFF);
    frame[7] = static_cast<std::uint8_t>(command & 0xFF);
    if (length > 0 && payload != frame + kHeader) {
        std::memmove(frame + kHeader, payload, static_cast<std::size_t>(length));
    }
    frame[kHeader + length] = amsg_crc8(frame, static_cast<std::size_t>(kHeader + length));
    return 0;
}

int amsg_write_raw(tAmsgInstance* inst, const void* frame, int length)
{
    if (!inst) {
        log_null_instance();
        return 1;
    }
    if (length > kMaxFrame) {
        qzt_log_printf(1, "amsg data len[%d] is to big\n\r", length);
        return 1;
    }
    if (!frame || length <= 0) {
        qzt_log_printf(1, "amsg frame len[%d] is invalid\n\r", length);
        return 1;
    }
    std::lock_guard<std::mutex> lock(inst->mutex);
    std::memcpy(inst->txFrame, frame, static_cast<std::size_t>(length));
    return write_locked(inst, inst->txFrame, length);
}

void amsg_wipe_tx(tAmsgInstance* inst)
{
    if (!inst) return;
    std::lock_guard<std::mutex> lock(inst->mutex);
    explicit_bzero(inst->txFrame, sizeof inst->txFrame);
}

void amsg_end_wait(tAmsgInstance* inst)
{
    if (!inst) return;
    std::lock_guard<std::mutex> lock(inst->waitMutex);
    ++inst->endedLinks;
    if (inst->waiting && !inst->replyArrived) {
        inst->waitEnded = true;
        inst->waitCv.notify_one();
    }
}

unsigned amsg_ended_links(tAmsgInstance* inst)
{
    if (!inst) return 0;
    std::lock_guard<std::mutex> lock(inst->waitMutex);
    return inst->endedLinks;
}

int amsg_cmd_since(tAmsgInstance* inst, unsigned endedLinks, int command, const void* payload, int length)
{
    if (!inst) {
        log_null_instance();
        return AMSG_ST_FAIL;
    }
    int result;
    {
        std::lock_guard<std::mutex> serial(inst->requestMutex);
        result = request(inst, endedLinks, command, payload, length);
    }
    const tAmsgSynCmdCB syn = inst->synCb.fn.load(std::memory_order_acquire);
    if (syn) {
        syn(inst->synCb.user.load(std::memory_order_relaxed), 1);
    }
    return result;
}

void amsg_set_test_hooks(tAmsgInstance* inst, const AmsgTestHooks* hooks)
{
    if (inst) {
        inst->hooks = hooks ? *hooks : AmsgTestHooks{};
    }
}

void amsg_set_timeout_us(tAmsgInstance* inst, long long microseconds)
{
    if (inst) {
        inst->timeoutUsOverride.store(microseconds > 0 ? microseconds : 0, std::memory_order_relaxed);
    }
}

extern "C" {

tAmsgInstance* audiomsg_init(int timeoutMs, int rxSize)
{
    auto* inst = new (std::nothrow) tAmsgInstance;
    if (!inst) {
        qzt_log_printf(1, "amsg init calloc failed\n\n\r");
        return nullptr;
    }
    inst->rx = rxSize > 0 ? static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(rxSize), 1)) : nullptr;
    if (!inst->rx) {
        qzt_log_printf(1, "amsg malloc [%d] failed\n\n\r", rxSize);
        delete inst;
        return nullptr;
    }
    inst->rxSize = rxSize;
    inst->timeoutMs = timeoutMs > 0 ? timeoutMs : 0;
    return inst;
}

void audiomsg_free(tAmsgInstance* inst)
{
    if (!inst) {
        return;
    }
    std::free(inst->rx);
    delete inst;
}

void audiomsg_clear(tAmsgInstance* inst)
{
    if (inst) {
        inst->clearRequest.store(1, std::memory_order_release);
    }
}

int audiomsg_regist_comWriteCB(tAmsgInstance* inst, tAmsgComWriteCB cb)
{
    if (!inst) {
        log_null_instance();
        return -1;
    }
    inst->writeCb.store(cb, std::memory_order_release);
    return 0;
}

int audiomsg_regist_respCmdCB(tAmsgInstance* inst, tAmsgRespCmdCB cb, void* user)
{
    if (!inst) {
        log_null_instance();
        return -1;
    }
    inst->respCb.set(cb, user);
    return 0;
}

int audiomsg_regist_synCmdCB(tAmsgInstance* inst, tAmsgSynCmdCB cb, void* user)
{
    if (!inst) {
        log_null_instance();
        return -1;
    }
    inst->synCb.set(cb, user);
    return 0;
}

int audiomsg_regist_cmdCB(tAmsgInstance* inst, tAmsgCmdCB cb, void* user)
{
    if (!inst) {
        log_null_instance();
        return -1;
    }
    inst->cmdCb.set(cb, user);
    return 0;
}

int audiomsg_cmd(tAmsgInstance* inst, int command, const void* payload, int length)
{
    // Read before the request waits for its turn: a link that ends while
    // another request holds the turn ends this one too.
    return amsg_cmd_since(inst, amsg_ended_links(inst), command, payload, length);
}

int audiomsg_cmd_noWait(tAmsgInstance* inst, int wantReply, int command, const void* payload, int length)
{
    return send_without_wait(inst, wantReply == 1 ? AMSG_FLAG_WANT_REPLY : 0, command, payload, length);
}

int audiomsg_dev_cmd(tAmsgInstance* inst, int command, const void* payload, int length)
{
    return send_without_wait(inst, 0, command, payload, length);
}

int audiomsg_write_respData(tAmsgInstance* inst, const void* data, int length)
{
    return feed(inst, 0, data, length);
}

int audiomsg_writeData(tAmsgInstance* inst, const void* data, int length)
{
    return feed(inst, 1, data, length);
}

} // extern "C"
