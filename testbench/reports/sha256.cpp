/*
 * Computes a SHA-256 digest from bytes handed over in pieces of any size. update gathers them into
 * 64-byte blocks and passes each full one to compress, which folds it into h; finish pads what is
 * left, folds that in too and writes h out as bytes. The state lives in the object between calls,
 * so one object serves one message: all update calls first, then a single finish or finish_hex.
 */
#include "testbench/reports/sha256.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace bench {

namespace {

constexpr std::array<std::uint32_t, 64> K{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Built byte by byte, so the machine's byte order and the pointer's alignment do not matter: 61 62
// 63 80 gives 0x61626380.
std::uint32_t big_endian(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

} // namespace

// Reads exactly 64 bytes from in, which may be the caller's own data or block.
void sha256::compress(const std::uint8_t* in) {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t t = 0; t < 16; ++t)
        w[t] = big_endian(in + 4 * t);
    // Each further word mixes four earlier ones; the sums are meant to wrap at 32 bits, as
    // unsigned arithmetic does.
    for (std::size_t t = 16; t < 64; ++t) {
        const std::uint32_t s0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (std::size_t t = 0; t < 64; ++t) {
        const std::uint32_t t1 = hh + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[t] + w[t];
        const std::uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The shift runs from hh down to a so that each variable takes its neighbour's old value;
        // e must be set before d is overwritten.
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The result is added to h, not stored over it, which ties each block to those before it.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}

void sha256::update(std::string_view bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t n = bytes.size();
    // Counted before the early return below, because finish needs the length of the whole message.
    length += n;
    // A block begun earlier is topped up first. With 60 bytes held and 10 given, 4 complete the
    // block and 6 go on to the code below.
    if (filled > 0) {
        const std::size_t take = std::min(n, block.size() - filled);
        std::memcpy(block.data() + filled, p, take);
        filled += take;
        p += take;
        n -= take;
        if (filled < block.size())
            return;
        compress(block.data());
        filled = 0;
    }
    for (; n >= block.size(); p += block.size(), n -= block.size())
        compress(p);
    // Fewer than 64 bytes are left here, so filled stays below the block size between calls.
    std::memcpy(block.data(), p, n);
    filled = n;
}

std::array<std::uint8_t, sha256::DIGEST_SIZE> sha256::finish() {
    // The padding: a 1 bit, zeros up to 56 bytes into a block, the length in
    // bits as a 64-bit big-endian number.
    const std::uint64_t bits = length * 8;
    // There is room for this byte, since update never leaves a full block.
    block[filled++] = 0x80;
    // The length needs the last 8 bytes. A message of 55 bytes makes filled 56 and still fits one
    // block; 56 bytes make it 57 and take a second.
    if (filled > 56) {
        std::memset(block.data() + filled, 0, block.size() - filled);
        compress(block.data());
        filled = 0;
    }
    std::memset(block.data() + filled, 0, 56 - filled);
    // The highest byte goes first: 3 message bytes are 24 bits, so block[63] becomes 0x18 and the
    // seven before it 0.
    for (std::size_t i = 0; i < 8; ++i)
        block[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    compress(block.data());
    std::array<std::uint8_t, DIGEST_SIZE> digest{};
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * j));
    return digest;
}

std::string sha256::finish_hex() {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    // The high half of each byte comes first and zeros are kept, so 0x0A gives "0a" and the text
    // is 64 digits long.
    for (const std::uint8_t b : finish()) {
        text.push_back(hex[b >> 4]);
        text.push_back(hex[b & 0x0F]);
    }
    return text;
}

} // namespace bench
