#pragma once
// The address space of the card's 6801 as the firmware's memory command
// reaches it: 64 KB, byte-wide.
//
//   0x0000-0x001F  on-chip registers (ports, timer, serial): not modelled;
//                  they read 0x00 and ignore writes
//   0x0080-0x00FF  CPU_RAM: the 128 bytes of on-chip RAM, 0x00 at power-on
//   0xF800-0xFFFF  CPU_ROM: the 2 KB mask ROM with the firmware;
//                  CPU_VERSION (0xF800) holds the firmware's version number,
//                  the rest of the ROM reads 0x00 (its code is not modelled)
//   anything else  nothing answers: an open bus that reads 0xFF
//
// Faults modelled (sim/faults.h, cpu.*): a RAM bit stuck at 0 or 1, a RAM bit
// that cannot rise or cannot fall, a RAM cell's power-on content, the ROM's
// version byte.
#include <array>
#include <cstdint>

#include "sim/faults.h"

namespace sim {

inline constexpr std::uint16_t CPU_REGISTERS_FIRST = 0x0000;
inline constexpr std::uint16_t CPU_REGISTERS_LAST = 0x001F;
inline constexpr std::uint16_t CPU_RAM_FIRST = 0x0080;
inline constexpr std::uint16_t CPU_RAM_LAST = 0x00FF;
inline constexpr std::uint16_t CPU_ROM_FIRST = 0xF800;
inline constexpr std::uint16_t CPU_VERSION = 0xF800;
inline constexpr std::uint8_t CPU_OPEN_BUS = 0xFF;
inline constexpr std::uint8_t CPU_DEFAULT_VERSION = 0x2B;

struct card_cpu_memory_state {
    std::array<std::uint8_t, CPU_RAM_LAST - CPU_RAM_FIRST + 1> ram{};
    std::uint8_t version = CPU_DEFAULT_VERSION;
};

template <class F>
void visit_fields(const card_cpu_memory_state& s, F&& field) {
    field("version", s.version);
    // The RAM is listed cell by cell: 0x80 .. 0xFF.
    static constexpr const char* names[] = {
#define CPU_RAM_ROW(h) "ram_" #h "0", "ram_" #h "1", "ram_" #h "2", "ram_" #h "3", "ram_" #h "4", \
                       "ram_" #h "5", "ram_" #h "6", "ram_" #h "7", "ram_" #h "8", "ram_" #h "9", \
                       "ram_" #h "A", "ram_" #h "B", "ram_" #h "C", "ram_" #h "D", "ram_" #h "E", "ram_" #h "F"
        CPU_RAM_ROW(8), CPU_RAM_ROW(9), CPU_RAM_ROW(A), CPU_RAM_ROW(B),
        CPU_RAM_ROW(C), CPU_RAM_ROW(D), CPU_RAM_ROW(E), CPU_RAM_ROW(F),
#undef CPU_RAM_ROW
    };
    for (std::size_t i = 0; i < s.ram.size(); ++i)
        field(names[i], s.ram[i]);
}

class card_cpu_memory {
public:
    explicit card_cpu_memory(std::uint8_t version = CPU_DEFAULT_VERSION, const cpu_faults& faults = {});

    std::uint8_t read(std::uint16_t address) const;
    void write(std::uint16_t address, std::uint8_t value);

    void reset(); // power-on
    const card_cpu_memory_state& state() const { return st; }
    void load(const card_cpu_memory_state& s) { st = s; }

private:
    static bool in_ram(std::uint16_t address) { return address >= CPU_RAM_FIRST && address <= CPU_RAM_LAST; }
    std::uint8_t stuck(std::uint16_t address, std::uint8_t value) const;

    card_cpu_memory_state st;
    std::uint8_t rom_version;
    cpu_faults fault;
};

} // namespace sim
