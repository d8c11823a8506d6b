// MD5 (RFC 1321) and AES-128 in ECB mode (FIPS-197), from nettle. Every
// cipher call takes its key and keeps its key schedule on the stack, so two
// threads may use these helpers at once.
#ifndef XCRYPT_H
#define XCRYPT_H

#include <cstdint>

constexpr int kXcryptBlock = 16;
constexpr int kXcryptKeySize = 16;
constexpr int kXcryptDigestSize = 16;

// MD5 of length bytes (nothing for a length below 0 or a NULL pointer with a
// length above 0: the digest of the empty input is written then).
void xcrypt_md5(const void* data, int length, std::uint8_t digest[kXcryptDigestSize]);

// Copies length bytes from in to out when the buffers differ, then enciphers
// the length / 16 whole blocks of out in place; a shorter tail stays as
// copied. Nothing happens for a length of 0 or below.
void xcrypt_aes128_ecb_encrypt(const std::uint8_t key[kXcryptKeySize], const void* in, void* out, int length);

// Deciphers the length / 16 whole blocks of in into out (in place when the
// buffers are the same). Only the whole blocks are written to out.
void xcrypt_aes128_ecb_decrypt(const std::uint8_t key[kXcryptKeySize], const void* in, void* out, int length);

// The 16-byte scene key: the build's 15-character scene key and its
// terminating zero byte.
const std::uint8_t* xcrypt_scene_key();

// Deciphers a scene body: the whole blocks under the scene key, the tail
// copied unchanged when in and out differ. Returns length, or -1 for a
// negative length or a NULL buffer with a length above 0.
int xcrypt_scene_decrypt(const void* in, int length, void* out);

#endif
