/* The device library's logger: levels 1 (error) .. 4 (debug), standard
 * output and an optional file opened for appending. */
#ifndef QZT_LOG_H
#define QZT_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

int qzt_log_init(const char* path);
void qzt_log_printf(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void qzt_logt_printf(int unused, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void qzt_log_set_level(int level);
void qzt_log_set_file_level(int level);
void qzt_log_hex(const unsigned char* data, int length);

#ifdef __cplusplus
}
#endif

#endif
