/*
 * Turns logged machine accesses into readable lines, and builds and filters such accesses for
 * comparison. A test usually compares two vectors of hw_access and prints accesses_text, which
 * puts each access_text line on its own indented row, only as the failure message. The functions
 * keep no state and leave the log they are given unchanged.
 */
#pragma once
// Port accesses and byte runs as text, so that a failing test shows them in
// the machine's terms: "out 0x062 <- 0x18", "in 0x122 -> 0xFF", bytes in hex.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/scripted_machine.h"

inline std::string access_text(const hw_access& a) {
    // Long enough for the widest line: even an eight-digit address gives "write FFFFFFFF <- 0xFF",
    // 22 characters and the terminator.
    char line[48];
    switch (a.kind) {
    case hw_access_kind::port_in:
        std::snprintf(line, sizeof line, "in 0x%03X -> 0x%02X", static_cast<unsigned>(a.address), a.value);
        break;
    case hw_access_kind::port_out:
        std::snprintf(line, sizeof line, "out 0x%03X <- 0x%02X", static_cast<unsigned>(a.address), a.value);
        break;
    case hw_access_kind::memory_read:
        std::snprintf(line, sizeof line, "read %05X -> 0x%02X", static_cast<unsigned>(a.address), a.value);
        break;
    case hw_access_kind::memory_write:
        std::snprintf(line, sizeof line, "write %05X <- 0x%02X", static_cast<unsigned>(a.address), a.value);
        break;
    case hw_access_kind::delay:
        std::snprintf(line, sizeof line, "delay step");
        break;
    case hw_access_kind::halt:
        std::snprintf(line, sizeof line, "halt");
        break;
    }
    return line;
}

inline std::string accesses_text(const std::vector<hw_access>& log) {
    std::string out;
    for (const auto& a : log)
        out += "  " + access_text(a) + "\n";
    return out;
}

// Only the accesses to the given ports, in order.
inline std::vector<hw_access> accesses_to(const std::vector<hw_access>& log, std::vector<std::uint32_t> ports) {
    std::vector<hw_access> out;
    for (const auto& a : log) {
        if (a.kind != hw_access_kind::port_in && a.kind != hw_access_kind::port_out)
            continue;
        // List each port once: the loop does not stop at a match, so a port given twice would add
        // the same access twice.
        for (auto p : ports)
            if (a.address == p)
                out.push_back(a);
    }
    return out;
}

inline hw_access in_of(std::uint32_t port, std::uint8_t value) { return {hw_access_kind::port_in, port, value}; }
inline hw_access out_of(std::uint32_t port, std::uint8_t value) { return {hw_access_kind::port_out, port, value}; }
