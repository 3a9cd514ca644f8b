/*
 * Answers the card's 6801 memory accesses by address range and models RAM faults when a cell is
 * stored. reset() and write() both pass values through stuck() before storing them, so read()
 * returns the cell as it stands.
 */
#include "sim/card/cpu_memory.h"

namespace sim {

namespace {

std::uint8_t bit_mask(std::uint8_t bit) {
    return static_cast<std::uint8_t>(1u << (bit & 7u));
}

} // namespace

card_cpu_memory::card_cpu_memory(std::uint8_t version, const cpu_faults& faults)
    : rom_version(faults.version ? *faults.version : version), fault(faults) {
    reset();
}

void card_cpu_memory::reset() {
    st.ram.fill(0);
    // Stuck bits are applied after this loop, so they win over an initial value for the same cell.
    for (const auto& i : fault.initial)
        if (in_ram(i.address))
            st.ram[i.address - CPU_RAM_FIRST] = i.value;
    for (std::size_t i = 0; i < st.ram.size(); ++i) {
        const auto address = static_cast<std::uint16_t>(CPU_RAM_FIRST + i);
        st.ram[i] = stuck(address, st.ram[i]);
    }
    st.version = rom_version;
}

std::uint8_t card_cpu_memory::stuck(std::uint16_t address, std::uint8_t value) const {
    for (const auto& s : fault.stuck_bits) {
        if (s.address != address)
            continue;
        // Bit 3 has mask 0x08: 0x00 stuck at 1 becomes 0x08, 0xFF stuck at 0 becomes 0xF7.
        value = static_cast<std::uint8_t>(s.value != 0 ? (value | bit_mask(s.bit))
                                                        : (value & ~bit_mask(s.bit)));
    }
    return value;
}

std::uint8_t card_cpu_memory::read(std::uint16_t address) const {
    if (address <= CPU_REGISTERS_LAST)
        return 0x00;
    if (in_ram(address))
        return st.ram[address - CPU_RAM_FIRST];
    // Tested before the ROM range, which starts at this same address and would answer 0x00.
    if (address == CPU_VERSION)
        return st.version;
    if (address >= CPU_ROM_FIRST)
        return 0x00;
    return CPU_OPEN_BUS;
}

void card_cpu_memory::write(std::uint16_t address, std::uint8_t value) {
    if (!in_ram(address))
        return; // registers not modelled, ROM not writable, nothing elsewhere
    std::uint8_t& cell = st.ram[address - CPU_RAM_FIRST];
    // Transitions compare with the cell's old content, so they must run before it is overwritten.
    for (const auto& t : fault.transitions) {
        if (t.address != address)
            continue;
        const std::uint8_t m = bit_mask(t.bit);
        const bool was = (cell & m) != 0;
        const bool wants = (value & m) != 0;
        if (t.cannot_rise && !was && wants)
            value = static_cast<std::uint8_t>(value & ~m);
        if (!t.cannot_rise && was && !wants)
            value = static_cast<std::uint8_t>(value | m);
    }
    cell = stuck(address, value);
}

} // namespace sim
