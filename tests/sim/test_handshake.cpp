// The handshake answer, checked with an independent AES (nettle).
#include "dsp_sim.h"
#include "support/sim_host.h"
#include "xdsp_build_keys.h"

#include <gtest/gtest.h>
#include <nettle/aes.h>

#include <cstring>
#include <string>

using Bytes = std::vector<std::uint8_t>;

namespace {

// 16 ASCII characters, exactly one AES block.
const char kChallenge[] = "0f3a9b7c21de4865";

const std::uint8_t* link_key() { return reinterpret_cast<const std::uint8_t*>(XDSP_BUILD_LINK_KEY); }

// Builds a 17-byte request: byte 0 stays zero and bytes 1 to 16 hold the challenge encrypted as
// one AES-128 block under the build's link key.
Bytes link_request(const char* challenge) {
    aes128_ctx ctx;
    aes128_set_encrypt_key(&ctx, link_key());
    Bytes rq(17, 0);
    aes128_encrypt(&ctx, 16, rq.data() + 1, reinterpret_cast<const std::uint8_t*>(challenge));
    return rq;
}

// Decrypts the reply's first 32 bytes, two blocks, with the same key; the caller must check the
// payload holds at least that many.
Bytes decipher_response(const Bytes& payload) {
    aes128_ctx ctx;
    aes128_set_decrypt_key(&ctx, link_key());
    Bytes plain(32);
    aes128_decrypt(&ctx, 32, plain.data(), payload.data());
    return plain;
}

}  // namespace

// The reply is 82 bytes: 32 enciphered bytes carrying the challenge at even positions, the name in
// 16 bytes at offset 48, and version 0x0207 as minor then major at 80 and 81.
TEST(SimHandshake, AnswerCarriesTheChallengeAtEvenPositions) {
    dsp_sim::Processor p("KRVA524");
    p.set_firmware_version(0x0207);
    SimHost host(p);
    const auto reply = host.request(0x0101, link_request(kChallenge));
    EXPECT_EQ(reply.flag, 0x40);
    ASSERT_EQ(reply.payload.size(), 82u);
    const Bytes plain = decipher_response(reply.payload);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(plain[2 * i], std::uint8_t(kChallenge[i])) << "position " << 2 * i;

    char name[17] = {};
    std::memcpy(name, reply.payload.data() + 48, 16);
    EXPECT_STREQ(name, "KRVA524");
    EXPECT_EQ(reply.payload[80], 0x07);  // minor
    EXPECT_EQ(reply.payload[81], 0x02);  // major
}

TEST(SimHandshake, ControlsAndRefusals) {
    dsp_sim::Processor p("KRVA615");
    SimHost host(p);

    // Flip 6 spoils plain byte 6, which carries challenge character 3; set_device_name replaces
    // the name given to the constructor.
    p.set_handshake_flip(6);
    p.set_device_name("KRVA524");
    auto reply = host.request(0x0101, link_request(kChallenge));
    ASSERT_EQ(reply.payload.size(), 82u);
    Bytes plain = decipher_response(reply.payload);
    for (int i = 0; i < 16; ++i) {
        if (i == 3)
            EXPECT_NE(plain[6], std::uint8_t(kChallenge[3]));
        else
            EXPECT_EQ(plain[2 * i], std::uint8_t(kChallenge[i]));
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.payload.data() + 48)), "KRVA524");

    // A block that does not decipher to 16 hexadecimal digits fails the check;
    // a request of another length is refused for its length.
    reply = host.request(0x0101, link_request("0F3A9B7C21DE4865"));
    EXPECT_EQ(reply.status(), dsp_sim::status::kCheck);
    EXPECT_TRUE(reply.payload.empty());
    // Sixteen bytes instead of 17 is refused for length before anything is deciphered.
    reply = host.request(0x0101, Bytes(16, 0));
    EXPECT_EQ(reply.status(), dsp_sim::status::kBadLength);
}
