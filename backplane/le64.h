#pragma once
// A 64-bit count as eight bytes, least significant first: the form in which
// it crosses between the processes of a run (a console total on the ring to
// the bench, a run's numbers on a worker's pipe) and lies in a campaign's
// store, whatever the host's byte order.
#include <cstdint>
#include <string>

inline void le64_put(std::uint8_t* out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void le64_append(std::string& into, std::uint64_t v) {
    std::uint8_t bytes[8];
    le64_put(bytes, v);
    into.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

inline std::uint64_t le64_get(const std::uint8_t* in) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= std::uint64_t{in[i]} << (8 * i);
    return v;
}

inline std::uint64_t le64_get(const char* in) { return le64_get(reinterpret_cast<const std::uint8_t*>(in)); }
