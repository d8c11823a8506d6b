/*
 * Encrypts or decrypts whole 16-byte blocks with AES-128 in ECB mode through a libcrypto cipher
 * context; padding is switched off, and the written length must equal the input length for
 * success.
 */
#include "cipher.h"

#include <openssl/evp.h>

namespace dsp_sim {

bool aes128_ecb(const std::uint8_t key[16], const std::uint8_t* in, std::uint8_t* out,
                std::size_t size, bool encrypt) {
    if (size % 16 != 0) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) return false;
    int len = 0;
    int tail = 0;
    const bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                    EVP_CipherUpdate(ctx, out, &len, in, static_cast<int>(size)) == 1 &&
                    EVP_CipherFinal_ex(ctx, out + len, &tail) == 1 &&
                    static_cast<std::size_t>(len + tail) == size;
    // The context is freed whichever step failed, since the chain only stops evaluating.
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

}  // namespace dsp_sim
