#pragma once
// SHA-256 (FIPS 180-4), for the trace digest: small and self-contained, so
// that the bench does not load a cryptography library to start. The tests
// check it against the standard's examples and against libcrypto.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bench {

class sha256 {
public:
    static constexpr std::size_t DIGEST_SIZE = 32;

    void update(std::string_view bytes);
    std::array<std::uint8_t, DIGEST_SIZE> finish(); // the digest; the object is spent
    std::string finish_hex();                       // the same, 64 lower-case hex digits

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> block{};
    std::size_t filled = 0;    // bytes of block in use
    std::uint64_t length = 0;  // bytes taken in all
};

} // namespace bench
