// Digest and block cipher of the library, on top of nettle.
#include "xcrypt.h"
#include "xdsp_scene_crypt.h"

#include "xdsp_build_keys.h"

#include <nettle/aes.h>
#include <nettle/md5.h>

#include <cstddef>
#include <cstring>

namespace {

// The build's scene-key literal must fill exactly one AES-128 key, with its terminating zero byte
// counted, so that kSceneKey below is initialised with neither truncation nor padding.
static_assert(sizeof(XDSP_BUILD_SCENE_KEY) == kXcryptKeySize,
              "the scene key is 15 characters and its terminating zero byte");

const char kSceneKey[kXcryptKeySize] = XDSP_BUILD_SCENE_KEY;

// Rounds a length down to whole cipher blocks, in bytes: 37 gives 2 * 16 = 32. Callers reject
// negative lengths first.
std::size_t whole_blocks(int length)
{
    return static_cast<std::size_t>(length / kXcryptBlock) * kXcryptBlock;
}

// A zero length is accepted even with null pointers, because then nothing is read or written.
bool bad_buffers(const void* in, int length, const void* out)
{
    return length < 0 || (length > 0 && (!in || !out));
}

} // namespace

// A null pointer or a length of 0 or below feeds nothing, so the digest of the empty input is
// written.
void xcrypt_md5(const void* data, int length, std::uint8_t digest[kXcryptDigestSize])
{
    md5_ctx ctx;
    md5_init(&ctx);
    if (data && length > 0) {
        md5_update(&ctx, static_cast<std::size_t>(length), static_cast<const std::uint8_t*>(data));
    }
    md5_digest(&ctx, kXcryptDigestSize, digest);
}

void xcrypt_aes128_ecb_encrypt(const std::uint8_t key[kXcryptKeySize], const void* in, void* out, int length)
{
    if (length <= 0 || !key || !in || !out) {
        return;
    }
    auto* dst = static_cast<std::uint8_t*>(out);
    // All length bytes are copied first, so a tail shorter than a block reaches out unchanged.
    // Only whole blocks are then enciphered in place in out. With 37 bytes, 0..31 are enciphered
    // and 32..36 are copied.
    if (in != out) {
        std::memmove(dst, in, static_cast<std::size_t>(length));
    }
    const std::size_t blocks = whole_blocks(length);
    if (blocks == 0) {
        return;
    }
    aes128_ctx ctx;
    aes128_set_encrypt_key(&ctx, key);
    aes128_encrypt(&ctx, blocks, dst, dst);
}

void xcrypt_aes128_ecb_decrypt(const std::uint8_t key[kXcryptKeySize], const void* in, void* out, int length)
{
    if (length <= 0 || !key || !in || !out) {
        return;
    }
    // Unlike encryption, only the whole blocks are copied and deciphered, so any tail bytes of out
    // keep whatever they held.
    const std::size_t blocks = whole_blocks(length);
    if (blocks == 0) {
        return;
    }
    auto* dst = static_cast<std::uint8_t*>(out);
    if (in != out) {
        std::memmove(dst, in, blocks);
    }
    aes128_ctx ctx;
    aes128_set_decrypt_key(&ctx, key);
    aes128_decrypt(&ctx, blocks, dst, dst);
}

const std::uint8_t* xcrypt_scene_key()
{
    return reinterpret_cast<const std::uint8_t*>(kSceneKey);
}

// Returns the full length, tail included; -1 only for the bad_buffers cases.
int xcrypt_scene_decrypt(const void* in, int length, void* out)
{
    if (bad_buffers(in, length, out)) {
        return -1;
    }
    if (length == 0) {
        return 0;
    }
    // The tail past the whole blocks is copied here because the ECB decipher writes only whole
    // blocks. With 37 bytes, bytes 32..36 are copied and 0..31 are deciphered. Below 16 bytes,
    // blocks is 0, so only this copy happens and the decipher call returns at once.
    const std::size_t blocks = whole_blocks(length);
    if (in != out) {
        std::memmove(static_cast<std::uint8_t*>(out) + blocks, static_cast<const std::uint8_t*>(in) + blocks,
                     static_cast<std::size_t>(length) - blocks);
    }
    xcrypt_aes128_ecb_decrypt(xcrypt_scene_key(), in, out, static_cast<int>(blocks));
    return length;
}

// The full length goes to the ECB cipher, which copies the tail itself. A length of 0 passes
// bad_buffers and returns 0 without writing.
extern "C" int xdsp_scene_encrypt(const void* in, int length, void* out)
{
    if (bad_buffers(in, length, out)) {
        return -1;
    }
    xcrypt_aes128_ecb_encrypt(xcrypt_scene_key(), in, out, length);
    return length;
}
