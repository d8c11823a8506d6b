// Digest and cipher: the published vectors, and OpenSSL's libcrypto as an
// independent implementation over other lengths and keys.
#include "xcrypt.h"
#include "xdsp_scene_crypt.h"

#include "xdsp_build_keys.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes hex(const std::string& s)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Writes two lowercase digits per byte with no separators, to match the case of the expected
// digest strings in the tests below.
std::string to_hex(const std::uint8_t* p, std::size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Each byte is the low eight bits of one mt19937 draw, so a fixed seed yields the same data on
// every run; the order of calls within a test decides which bytes each key or message gets.
Bytes random_bytes(std::mt19937& rng, std::size_t n)
{
    Bytes b(n);
    for (auto& x : b) {
        x = static_cast<std::uint8_t>(rng());
    }
    return b;
}

// EVP_Digest hashes in one call; len is not checked because an MD5 digest always fills the 16-byte
// buffer. A failure is reported through EXPECT_EQ and does not stop the test.
Bytes openssl_md5(const Bytes& data)
{
    Bytes d(16);
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), d.data(), &len, EVP_md5(), nullptr), 1);
    return d;
}

// AES-128-ECB over the whole blocks, no padding.
Bytes openssl_ecb(const std::uint8_t* key, const Bytes& in, bool encrypt)
{
    // Room for one extra block, since EVP_CipherUpdate may write up to the input length plus a
    // block; the resize afterwards trims to what was actually produced.
    Bytes out(in.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    EXPECT_EQ(EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0), 1);
    // With padding off the output is exactly as long as the input. Callers pass only whole blocks,
    // because the final step refuses a partial block when padding is disabled.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())), 1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + n, &tail), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

TEST(Md5, Rfc1321Suite)
{
    const std::pair<const char*, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Each text is hashed over its strlen, so the terminating zero byte is not part of the digest.
    for (const auto& [text, digest] : suite) {
        std::uint8_t d[16];
        xcrypt_md5(text, static_cast<int>(std::strlen(text)), d);
        EXPECT_EQ(to_hex(d, 16), digest) << '"' << text << '"';
    }
}

TEST(Md5, AgreesWithLibcrypto)
{
    std::mt19937 rng(7);
    // The lengths straddle the 64-byte block and the 56-byte point where the padding byte and the
    // 8-byte length no longer fit in the last block. For example, 55 bytes pad to one block, and
    // 56 bytes spill into a second.
    for (std::size_t n : {1u, 55u, 56u, 63u, 64u, 65u, 1000u, 4099u}) {
        const Bytes data = random_bytes(rng, n);
        std::uint8_t d[16];
        xcrypt_md5(data.data(), static_cast<int>(n), d);
        EXPECT_EQ(Bytes(d, d + 16), openssl_md5(data)) << n;
    }
}

TEST(Aes128Ecb, Fips197AndMultiBlockVectors)
{
    struct Case {
        const char* name;
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"FIPS-197 appendix B", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
         "3925841d02dc09fbdc118597196a0b32"},
        {"FIPS-197 appendix C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"SP 800-38A F.1.1, four blocks", "2b7e151628aed2a6abf7158809cf4f3c",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
         "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    };
    // Each case is checked out of place in both directions, then again with input and output in
    // the same buffer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes key = hex(c.key), plain = hex(c.plain), cipher = hex(c.cipher);
        const int n = static_cast<int>(plain.size());
        Bytes out(plain.size());
        xcrypt_aes128_ecb_encrypt(key.data(), plain.data(), out.data(), n);
        EXPECT_EQ(out, cipher);
        xcrypt_aes128_ecb_decrypt(key.data(), cipher.data(), out.data(), n);
        EXPECT_EQ(out, plain);
        // In place, both ways.
        Bytes buf = plain;
        xcrypt_aes128_ecb_encrypt(key.data(), buf.data(), buf.data(), n);
        EXPECT_EQ(buf, cipher);
        xcrypt_aes128_ecb_decrypt(key.data(), buf.data(), buf.data(), n);
        EXPECT_EQ(buf, plain);
    }
}

TEST(Aes128Ecb, WholeBlocksOnlyAndAgreesWithLibcrypto)
{
    std::mt19937 rng(11);
    // The sizes cover no whole block (15), exactly one (16), and blocks with a tail. For example,
    // 1030 gives whole = 1024 and a 6-byte tail.
    for (int n : {15, 16, 20, 33, 512, 1030}) {
        SCOPED_TRACE(n);
        const Bytes key = random_bytes(rng, 16);
        const Bytes plain = random_bytes(rng, static_cast<std::size_t>(n));
        const std::size_t whole = static_cast<std::size_t>(n / 16 * 16);
        const Bytes expected = openssl_ecb(key.data(), Bytes(plain.begin(), plain.begin() + whole), true);

        // Encipher: whole blocks enciphered, the tail copied as it is.
        Bytes out(plain.size(), 0xEE);
        // The output is prefilled with 0xEE, so a tail the call failed to write would show up in
        // the comparison below.
        xcrypt_aes128_ecb_encrypt(key.data(), plain.data(), out.data(), n);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + whole), expected);
        EXPECT_EQ(Bytes(out.begin() + whole, out.end()), Bytes(plain.begin() + whole, plain.end()));

        // Decipher writes only the whole blocks.
        Bytes back(plain.size(), 0xEE);
        // After deciphering, the tail must still hold 0xEE. The block decipher writes nothing past
        // the last whole block.
        xcrypt_aes128_ecb_decrypt(key.data(), out.data(), back.data(), n);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + whole), Bytes(plain.begin(), plain.begin() + whole));
        EXPECT_EQ(Bytes(back.begin() + whole, back.end()), Bytes(plain.size() - whole, 0xEE));
    }
}

TEST(Aes128Ecb, TwoThreadsWithTheirOwnKeys)
{
    // Each call carries its key: no shared schedule can mix the threads up.
    std::mt19937 rng(5);
    const Bytes keys[2] = {random_bytes(rng, 16), random_bytes(rng, 16)};
    const Bytes plain = random_bytes(rng, 64);
    const Bytes expected[2] = {openssl_ecb(keys[0].data(), plain, true), openssl_ecb(keys[1].data(), plain, true)};
    int mismatches[2] = {0, 0};
    // Each thread writes only its own output buffer and its own mismatches slot, so the counters
    // need no lock. They are read only after both joins.
    auto run = [&](int t) {
        Bytes out(plain.size());
        for (int i = 0; i < 2000; ++i) {
            xcrypt_aes128_ecb_encrypt(keys[t].data(), plain.data(), out.data(), 64);
            // The bool from the comparison adds 1 for each run that did not match.
            mismatches[t] += out != expected[t];
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

TEST(SceneCipher, EnciphersWholeBlocksUnderTheSceneKey)
{
    // The key is taken as raw 16 bytes from the macro and given straight to libcrypto, which makes
    // libcrypto an independent expectation for the scene cipher.
    const char key[16] = XDSP_BUILD_SCENE_KEY; // 15 characters and the zero byte
    const auto* k = reinterpret_cast<const std::uint8_t*>(key);
    std::mt19937 rng(3);
    for (int n : {20, 15, 16, 0}) {
        SCOPED_TRACE(n);
        const Bytes plain = random_bytes(rng, static_cast<std::size_t>(n));
        const std::size_t whole = static_cast<std::size_t>(n / 16 * 16);
        // The expectation is the whole blocks enciphered, followed by the tail copied unchanged.
        // For example, n = 20 gives 16 enciphered bytes and then 4 plain ones. For n = 0 both
        // parts are empty.
        Bytes expected = openssl_ecb(k, Bytes(plain.begin(), plain.begin() + whole), true);
        expected.insert(expected.end(), plain.begin() + whole, plain.end());

        Bytes out(plain.size(), 0xEE);
        // On success the call returns the number of bytes it handled, including the tail.
        EXPECT_EQ(xdsp_scene_encrypt(plain.data(), n, out.data()), n);
        EXPECT_EQ(out, expected);

        Bytes inPlace = plain;
        EXPECT_EQ(xdsp_scene_encrypt(inPlace.data(), n, inPlace.data()), n);
        EXPECT_EQ(inPlace, expected);

        Bytes back(plain.size(), 0xEE);
        // Unlike xcrypt_aes128_ecb_decrypt, the scene decipher must restore all n bytes, tail
        // included, since back is compared with plain in full.
        EXPECT_EQ(xcrypt_scene_decrypt(out.data(), n, back.data()), n);
        EXPECT_EQ(back, plain);
    }
    // b is only valid memory. Each of the three calls supplies one bad argument (a null input, a
    // null output, a negative length) and must return -1.
    std::uint8_t b[16] = {};
    EXPECT_EQ(xdsp_scene_encrypt(nullptr, 16, b), -1);
    EXPECT_EQ(xdsp_scene_encrypt(b, 16, nullptr), -1);
    EXPECT_EQ(xdsp_scene_encrypt(b, -1, b), -1);
}

} // namespace
