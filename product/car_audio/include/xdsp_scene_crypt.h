/* Encipherment of scene bodies: AES-128 in ECB mode under the library's
 * built-in scene key, without padding or chaining. */
#ifndef XDSP_SCENE_CRYPT_H
#define XDSP_SCENE_CRYPT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Enciphers length / 16 whole blocks from in to out (the same buffer is
 * allowed); the last length % 16 bytes are copied unchanged when in and out
 * differ. Returns length, or -1 for a negative length or a NULL buffer with
 * a length above 0. */
int xdsp_scene_encrypt(const void* in, int length, void* out);

#ifdef __cplusplus
}
#endif

#endif
