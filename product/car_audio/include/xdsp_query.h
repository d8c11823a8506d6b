/*
 * xdsp_query: values the processor is asked for (supply voltage, Wi-Fi
 * state) and the auxiliary settings that have no dialog: the Wi-Fi access
 * point, the processor's clock, the cascade byte, the input sensitivities
 * and the zone gains.
 *
 * Every function returns an XDSP_STATUS. The queries block the calling
 * thread until the processor answers or the transport's reply time-out
 * passes (-10); they must not overlap another request on the link.
 * The setters of the cascade byte, the input sensitivities and the zone
 * gains work on the model alone while the library is not open or the link
 * is not valid; with a valid link they change the model only when the
 * processor accepted the request.
 *
 * Included by xdsp_product_v2.h; compiles as C.
 */
#ifndef XDSP_QUERY_H
#define XDSP_QUERY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Zones of the zone-gain setters: 0 .. XDSP_ZONE_MAX. */
enum { XDSP_ZONE_MAX = 16 };

/* Room for the current Wi-Fi network name: 64 characters and the zero. */
enum { XDSP_WIFI_NAME_SIZE = 65 };

/* Asks the processor for its supply voltage. *volts is 0.0 unless the
 * answer arrived. -1 for a NULL pointer or when not open; -2 without a
 * valid link (nothing sent); -16 when the processor acknowledged without a
 * voltage; else the request's status. */
int xdsp_dev_get_voltage(float* volts);

/* Sends the Wi-Fi access point: name and password, each at most 64 bytes
 * (longer texts are cut), without waiting for an answer. A NULL password
 * counts as empty. The name becomes the current network name; the password
 * is neither kept nor logged. 0; -8 for a NULL name; -1 when not open or
 * when the frame could not be written. */
int xdsp_set_wifiap(const char* name, const char* password);

/* Asks the processor for its Wi-Fi state: *state the state flag, *signal
 * the signed signal value; the reported network name becomes the current
 * one. On failure *state is 0 and *signal -120. Either pointer may be NULL. */
int xdsp_check_wifiap(int* state, int* signal);

/* Copies the current network name, zero-terminated, into name (room for
 * XDSP_WIFI_NAME_SIZE bytes). 0; -1 for NULL or when not open. */
int xdsp_get_currrent_wifi(char* name);

/* Sets the processor's clock. The year travels as 16 bits, the other values
 * as their low 8 bits; there is no range check. -2 without a valid link. */
int xdsp_set_time(int year, int month, int day, int hour, int minute, int second);

/* The cascade byte. */
int xdsp_dev_Cascade_set(int value);
int xdsp_dev_Cascade_get(int* value);

/* Sensitivity of main input `input` (0 .. main inputs - 1, else -6). first
 * travels in byte 0 of the request unchanged and is not kept. */
int xdsp_audio_input_sensitivity_set(int first, int input, int value);
/* One value per main input into values (room for the product's main-input
 * count); the first argument is not used. */
int xdsp_audio_input_sensitivity_get(int ignored, int* values);

/* Gain in dB and flag of zone 0 .. XDSP_ZONE_MAX. The setter returns -1 for
 * another zone (nothing sent), the getter -6. The getter's pointers may be
 * NULL for values not wanted. */
int xdsp_audio_zoneGain_set(int zone, float gainDb, int flag);
int xdsp_audio_zoneGain_get(int zone, float* gainDb, int* flag);

#ifdef __cplusplus
}
#endif

#endif /* XDSP_QUERY_H */
