// The bench's own SHA-256, which the trace digests depend on: the examples of
// FIPS 180-4 and libcrypto's answer for every length about the padding's
// edges, taken whole and in pieces.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>

#include "testbench/reports/sha256.h"

namespace {

std::string digest_of(std::string_view bytes) {
    bench::sha256 d;
    d.update(bytes);
    return d.finish_hex();
}

std::string libcrypto_digest_of(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 15]);
    }
    return text;
}

struct known_vector {
    const char* name;
    std::string message;
    const char* digest;
};

class Sha256KnownVector : public testing::TestWithParam<known_vector> {};

TEST_P(Sha256KnownVector, GivesTheStandardsDigest) {
    EXPECT_EQ(digest_of(GetParam().message), GetParam().digest) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256KnownVector,
    testing::Values(
        known_vector{"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        known_vector{"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        known_vector{"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        known_vector{"four_hundred_forty_eight_bits_more",
                     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
                     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        known_vector{"a_million_a", std::string(1000000, 'a'),
                     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const testing::TestParamInfo<known_vector>& row) { return std::string(row.param.name); });

// Every length up to five blocks crosses the edges where the padding takes a
// block of its own (56 bytes) or the message fills one exactly (64).
TEST(Sha256, AgreesWithLibcryptoAtEveryLengthWholeAndInPieces) {
    std::string message;
    for (std::size_t n = 0; n <= 320; ++n) {
        const std::string expected = libcrypto_digest_of(message);
        EXPECT_EQ(digest_of(message), expected) << "whole, " << n << " bytes";
        for (const std::size_t piece : {1u, 7u, 55u, 64u, 65u}) {
            bench::sha256 d;
            for (std::size_t at = 0; at < n; at += piece)
                d.update(std::string_view(message).substr(at, piece));
            EXPECT_EQ(d.finish_hex(), expected) << n << " bytes in pieces of " << piece;
        }
        message.push_back(static_cast<char>((n * 131 + 7) & 0xFF));
    }
}

} // namespace
