// The not-open step of the exported-call frame.
#include "xdsp_call.h"

#include "qzt_log.h"

#include <atomic>

// A null func logs an empty name.
void xdsp_log_not_open(const char* func, int line)
{
    qzt_log_printf(4, "[%s] <%d>...xdsp not open\n\r", func ? func : "", line);
}

tXdsData* xdsp_call_open_model(const char* func, int line)
{
    tXdsData* m = xdsp_model();
    if (!m) xdsp_log_not_open(func, line);
    return m;
}

std::mutex& xdsp_call_setter_turn()
{
    // Never deleted, so no destructor runs at exit while a thread still holds or waits for the
    // turn.
    static std::mutex* const turn = new std::mutex();
    return *turn;
}

namespace {
std::atomic<int> g_turns_waiting{0};
}

XdspCallTurn::XdspCallTurn()
{
    // Counted only while lock() blocks, so xdsp_call_turns_waiting sees setters standing behind
    // the holder.
    g_turns_waiting.fetch_add(1);
    xdsp_call_setter_turn().lock();
    g_turns_waiting.fetch_sub(1);
}

XdspCallTurn::~XdspCallTurn() { xdsp_call_setter_turn().unlock(); }

int xdsp_call_turns_waiting() { return g_turns_waiting.load(); }
