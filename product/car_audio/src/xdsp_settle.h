/*
 * The pause after a preset load or a scene load, while the processor applies
 * the new settings before the library reads them back, and the test hook
 * that stands in for it.
 */
#ifndef XDSP_SETTLE_H
#define XDSP_SETTLE_H

/* Milliseconds the processor is given to apply a preset or a scene. */
constexpr int XDSP_SETTLE_MS = 1000;

/* Waits XDSP_SETTLE_MS, or calls the hook with it when one is set. */
void xdsp_settle_pause();

/* Test hook: called with the pause's length instead of sleeping; NULL
 * sleeps again. */
typedef void (*tXdspSettleHook)(int ms);
void xdsp_settle_set_hook(tXdspSettleHook hook);

#endif /* XDSP_SETTLE_H */
