#pragma once
// The kit against the textbook: what two March tests of the memory-test
// literature (A.J. van de Goor, "Testing Semiconductor Memories: Theory and
// Practice", 1991) would catch of a memory fault, replayed on the same
// reference memory (reference_memory.h) over the same addresses as the kit's
// own check: the whole 4 KB buffer, or the one 6801 RAM cell 0xE1.
//
//   MATS+    {up/down(w0); up(r0,w1); down(r1,w0)}                       5n
//   March C- {up/down(w0); up(r0,w1); up(r1,w0); down(r0,w1); down(r1,w0); up/down(r0)}  10n
//
// 0 and 1 are the solid backgrounds 0x00 and 0xFF: the bit-oriented tests
// run on all eight bits of a byte at once, as they are published. A test
// catches a fault when some read gives another value than the one the test
// wrote there last. The 6801 cell is read as it is: that a card command
// cannot answer 0xFF is the kit's concern, not the algorithm's.
//
// Published coverage (van de Goor, table of March tests): both detect every
// address decoder fault and every stuck-at fault; MATS+ detects transition
// faults only one way (a cell that cannot rise; one that cannot fall is
// written 0 last and never read again) and no coupling fault for sure; March
// C- detects every transition fault and every unlinked inversion,
// idempotent and state coupling fault. Neither sees a short between two data
// lines of a byte with a solid background, where both lines always carry
// the same level: that needs more backgrounds (word-oriented March tests).
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "faults/fault_value.h"

struct textbook_verdict {
    bool march_c_minus = false; // true: the test catches the fault
    bool mats_plus = false;
};

// The verdicts for a fault in text form ("slave:buffer.no_fall:address=0x123,bit=4"
// or without station); nullopt when it is no fault of the buffer memory or
// of the 6801 RAM's cells (a 6801 power-on content or version byte, a
// firmware, network or link fault, several faults at once).
std::optional<textbook_verdict> textbook_verdict_of(const fault_value& fault);
std::optional<textbook_verdict> textbook_verdict_of(const std::string& fault);

// The fault models the verdicts are counted by, finer than the fault
// classes: transitions each way, couplings with the aggressor above and
// below the victim, the 6801 cell the kit tests and the others.
inline constexpr std::array<std::string_view, 9> MEMORY_FAULT_MODELS = {
    "buffer stuck-at",      "buffer cannot rise", "buffer cannot fall", "buffer address line", "buffer data line",
    "buffer coupling, aggressor above", "buffer coupling, aggressor below", "6801 RAM cell 0xE1",
    "6801 RAM, other cells"};

// The model of a fault (one of MEMORY_FAULT_MODELS); "" when
// textbook_verdict_of gives nullopt.
std::string memory_fault_model(const fault_value& fault);
std::string memory_fault_model(const std::string& fault);
