/*
 * Internal pieces of the link and keep-alive: the two halves of the full
 * read (shared by preset load, scene load and factory reset), the beat and
 * the goodbye frame, the keep-alive's suspension during long transfers, the
 * clock the beat rule reads, and the hooks through which the library's own
 * tests shorten the reply time-out, fix the handshake challenge and drive
 * the keep-alive tick. None of it is exported to the program.
 */
#ifndef XDSP_LINK_INTERNAL_H
#define XDSP_LINK_INTERNAL_H

/* ---- full read ------------------------------------------------------------ */

/* First half: the preset list, then every output's channel record and bands
 * and the mixer rows; the read percent runs from start to 90. 0 or the
 * failing request's status (logged); the percent stays where it was. */
int sync_all_from_device(int start);

/* Per-output and mixer read, from the read percent at entry up to 90. */
int sync_aefMoudle_from_device();

/* Second half: tone, master volume, input volumes, sources, the two system
 * records, then lock, source list and zone gains (these three unchecked);
 * the read percent runs from start to 100. 0 or the failing status. */
int sync_all_property_from_device(int start);

/* ---- frames sent without waiting ----------------------------------------- */

/* One beat unless an exchange completed less than 1 s ago: 0 (sent or
 * skipped) or 1 (no transport or the write failed). */
int xds_send_beat();

/* The goodbye frame (0x0102, arg's low byte, no reply): 0 or -1, logged as
 * "dev goodbye:%d". A written goodbye clears the link-valid flag. */
int xdsp_send_goodbye(int arg);

/* ---- long transfers ------------------------------------------------------- */

/* Holds the keep-alive off for the life of a long transfer (scene packets,
 * firmware upgrade): no beat goes out and the loss clock stays at zero while
 * the processor is busy with the transfer. */
class XdspKeepAliveSuspension {
public:
    XdspKeepAliveSuspension();
    ~XdspKeepAliveSuspension();
    XdspKeepAliveSuspension(const XdspKeepAliveSuspension&) = delete;
    XdspKeepAliveSuspension& operator=(const XdspKeepAliveSuspension&) = delete;
};

/* ---- clock ------------------------------------------------------------------ */

/* Seconds since the last completed exchange, on the monotonic clock that
 * stamps every exchange (plus the test ageing below): what the beat rule
 * compares with 1 s. */
double xdsp_link_since_exchange();

/* Test hook: the last completed exchange looks seconds older to the beat
 * rule (calls add up) until the next exchange completes, which counts from
 * zero again; xdsp_link_clock_reset drops the ageing. */
void xdsp_link_clock_advance(double seconds);
void xdsp_link_clock_reset();

/* ---- test hooks ------------------------------------------------------------- */

/* Reply time-out of the open library's transport in milliseconds, in place
 * of 4000; 0 or below returns to 4000. Applies to the transport of the
 * current open only (a new xdsp_open starts again at 4000). */
void xdsp_link_set_reply_timeout_ms(int ms);

/* Handshake challenge: with a text of exactly 16 lower-case hexadecimal
 * characters every following handshake sends it; NULL returns to a fresh
 * random challenge per handshake. 0, or -1 (nothing changed) for a text of
 * another form. */
int xdsp_link_set_challenge(const char* challenge);

/* Writes a challenge as the handshake draws it: 16 lower-case hexadecimal
 * characters from the system's random source, and a terminating zero. 0, or
 * -1 when the system gives no random bytes (the handshake then fails with
 * -1 rather than send a guessable challenge). */
int xdsp_link_make_challenge(char out[17]);

/* Keep-alive under the test's control: with manual on, the keep-alive
 * thread stops ticking and the tick state is reset; xdsp_keepalive_step
 * then runs ticks one after another on the calling thread, as the thread
 * would every 100 ms. Manual off hands the ticks back to the thread. */
void xdsp_keepalive_manual(int on);
void xdsp_keepalive_step(int ticks);

#endif /* XDSP_LINK_INTERNAL_H */
