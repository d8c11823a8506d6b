// Test hooks of the player functions and the second link; the program never
// calls them.
#ifndef XDSP_MEDIA_INTERNAL_H
#define XDSP_MEDIA_INTERNAL_H

#include "audiomsg.h"

// Reply time-out of the second link in microseconds (above 0), for the link
// open now; 0 or below returns to its 2000 ms. Nothing when it is not open.
void xdsp_port2_set_reply_timeout_us(long long microseconds);

// How long t_xdsp_sem_test waits, in milliseconds; 0 or below returns to
// 10 s.
void xdsp_sem_test_set_wait_ms(int milliseconds);

#endif
