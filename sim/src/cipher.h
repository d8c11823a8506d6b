// AES-128 in ECB mode for the handshake (OpenSSL libcrypto).
#ifndef DSP_SIM_CIPHER_H
#define DSP_SIM_CIPHER_H

#include <cstddef>
#include <cstdint>

namespace dsp_sim {

// size is a multiple of 16; returns false when libcrypto fails.
bool aes128_ecb(const std::uint8_t key[16], const std::uint8_t* in, std::uint8_t* out,
                std::size_t size, bool encrypt);

}  // namespace dsp_sim

#endif
