#pragma once
// Numbers as bytes, least significant first: the form in which they cross
// between the processes of a run (a console total and a trace record on a
// ring to the bench, a run's numbers on a worker's pipe) and lie in a
// campaign's store, whatever the host's byte order.
#include <cstdint>
#include <string>

inline void le16_put(std::uint8_t* out, std::uint16_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
}

inline std::uint16_t le16_get(const std::uint8_t* in) { return static_cast<std::uint16_t>(in[0] | in[1] << 8); }

inline void le32_put(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint32_t le32_get(const std::uint8_t* in) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t{in[i]} << (8 * i);
    return v;
}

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
