// Internal pieces of the logger, visible to the library's own tests.
#ifndef QZT_LOG_INTERNAL_H
#define QZT_LOG_INTERNAL_H

#include <cstddef>
#include <ctime>

// Size of the message buffer; longer messages are cut to fit.
constexpr std::size_t kQztLogBufferSize = 1024;

// Writes the file-line prefix "MM/DD hh:mm:ss-" for the broken-down local
// time t into buf (size bytes, at least 16 for the whole prefix) and returns
// the number of characters written (without the terminating zero).
std::size_t qzt_log_format_prefix(char* buf, std::size_t size, const std::tm& t);

// Closes the log file and forgets the initialisation, and restores the
// default levels, so that a test can call qzt_log_init again.
void qzt_log_reset_for_test();

#endif
