// The device library's logger: standard output and an optional append-mode
// file whose lines carry a local date-time prefix.
#include "qzt_log.h"
#include "qzt_log_internal.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// A message is printed when its level is at or below the threshold, so the default of 4 passes
// levels up to 4.
constexpr int kDefaultLevel = 4;

// The atomics are relaxed because each level is read on its own and orders no other data.
std::atomic<int> g_consoleLevel{kDefaultLevel};
std::atomic<int> g_fileLevel{kDefaultLevel};

// The file state changes only in qzt_log_init (and the test reset); the lock
// keeps a prefix and its message together in the file.
std::mutex g_fileMutex;
std::FILE* g_file = nullptr;
std::string g_path;
bool g_initialised = false;

// localtime_r fills the caller's struct instead of a shared static one, so concurrent log calls do
// not overwrite each other's time.
std::tm local_now(std::chrono::system_clock::time_point now)
{
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm t{};
    localtime_r(&secs, &t);
    return t;
}

void write_to_file(const char* message)
{
    std::lock_guard<std::mutex> lock(g_fileMutex);
    if (!g_file) {
        return;
    }
    char prefix[32];
    qzt_log_format_prefix(prefix, sizeof prefix, local_now(std::chrono::system_clock::now()));
    std::fputs(prefix, g_file);
    std::fputs(message, g_file);
    // Flushed after each message, so every finished line is in the file even if the process ends
    // abruptly.
    std::fflush(g_file);
}

// Formats a message into its buffer (cut to fit); false when the format
// cannot be expanded.
bool format_message(char (&message)[kQztLogBufferSize], const char* format, va_list args)
{
    return std::vsnprintf(message, sizeof message, format, args) >= 0;
}

} // namespace

std::size_t qzt_log_format_prefix(char* buf, std::size_t size, const std::tm& t)
{
    if (!buf || size == 0) {
        return 0;
    }
    const int n = std::snprintf(buf, size, "%02d/%02d %02d:%02d:%02d-", t.tm_mon + 1, t.tm_mday,
                                t.tm_hour, t.tm_min, t.tm_sec);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    // snprintf reports the length it wanted. A short buffer caps the count at size - 1: size 10
    // returns 9 for the 15-character prefix.
    return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}

void qzt_log_reset_for_test()
{
    std::lock_guard<std::mutex> lock(g_fileMutex);
    if (g_file) {
        std::fclose(g_file);
        g_file = nullptr;
    }
    g_path.clear();
    g_initialised = false;
    g_consoleLevel = kDefaultLevel;
    g_fileLevel = kDefaultLevel;
}

extern "C" {

int qzt_log_init(const char* path)
{
    std::lock_guard<std::mutex> lock(g_fileMutex);
    // Only the first call takes effect. Later calls return 0 without touching the file, even when
    // they pass another path.
    if (g_initialised) {
        return 0;
    }
    g_initialised = true;
    // A failed fopen leaves g_file NULL, and write_to_file then skips file output; the call still
    // returns 0.
    if (path) {
        g_path = path;
        // Append, readable, text: the POSIX spelling of the "at+" mode.
        g_file = std::fopen(path, "a+");
    }
    return 0;
}

void qzt_log_printf(int level, const char* format, ...)
{
    if (!format) {
        return;
    }
    // Levels are checked before formatting, so a filtered message costs no vsnprintf.
    const bool toConsole = level <= g_consoleLevel.load(std::memory_order_relaxed);
    const bool toFile = level <= g_fileLevel.load(std::memory_order_relaxed);
    if (!toConsole && !toFile) {
        return;
    }
    char message[kQztLogBufferSize];
    va_list args;
    va_start(args, format);
    const bool formatted = format_message(message, format, args);
    va_end(args);
    if (!formatted) {
        return;
    }
    if (toConsole) {
        std::fputs(message, stdout);
    }
    if (toFile) {
        write_to_file(message);
    }
}

// Takes no level into account: it always prints to stdout with an hh:mm:ss-ms prefix and never
// writes the file.
void qzt_logt_printf(int /*unused*/, const char* format, ...)
{
    if (!format) {
        return;
    }
    char message[kQztLogBufferSize];
    va_list args;
    va_start(args, format);
    const bool formatted = format_message(message, format, args);
    va_end(args);
    if (!formatted) {
        return;
    }
    const auto now = std::chrono::system_clock::now();
    const std::tm t = local_now(now);
    // Milliseconds are printed without padding, so 7 ms shows as "-7]".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::printf("[%02d:%02d:%02d-%d] %s", t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms), message);
}

void qzt_log_set_level(int level)
{
    g_consoleLevel.store(level, std::memory_order_relaxed);
}

void qzt_log_set_file_level(int level)
{
    g_fileLevel.store(level, std::memory_order_relaxed);
}

void qzt_log_hex(const unsigned char* data, int length)
{
    if (!data || length <= 0) {
        return;
    }
    // Each byte is printed as 0xNN followed by a space, then one newline ends the dump; output
    // goes to stdout only.
    for (int i = 0; i < length; ++i) {
        std::printf("0x%02X ", data[i]);
    }
    std::printf("\n");
}

} // extern "C"
