#pragma once
// The card's six station-address switches, as the operator's hand leaves
// them and as their contacts give them: bit k-1 = switch k, 1 = down (off).
// What the contacts give is the card's station address on the network, and
// what the firmware reads for its identity and its switch command.
//
// Faults modelled (sim/faults.h, switches.stuck): a switch that stays up or
// down whatever the hand does; the contacts give the stuck position.
#include <cstdint>

#include "sim/faults.h"

namespace sim {

inline constexpr std::uint8_t CARD_SWITCH_MASK = 0x3F; // six switches

struct card_switches_state {
    std::uint8_t down = 0; // where the operator's hand left the switches
};

template <class F>
void visit_fields(const card_switches_state& s, F&& field) {
    field("switches_down", s.down);
}

class card_switches {
public:
    card_switches(std::uint8_t at_power_on, const switch_faults& faults)
        : st{static_cast<std::uint8_t>(at_power_on & CARD_SWITCH_MASK)}, fault(faults) {}

    // The hand moves them; false when nothing moved.
    bool set(std::uint8_t moved_to) {
        moved_to = static_cast<std::uint8_t>(moved_to & CARD_SWITCH_MASK);
        if (moved_to == st.down)
            return false;
        st.down = moved_to;
        return true;
    }
    std::uint8_t down() const { return st.down; }

    // What the contacts give, stuck switches included: the station address.
    std::uint8_t contacts() const {
        std::uint8_t given = st.down;
        for (const auto& s : fault.stuck) {
            const auto bit = static_cast<std::uint8_t>(1u << ((s.number - 1) & 7u));
            given = static_cast<std::uint8_t>(s.down ? (given | bit) : (given & ~bit));
        }
        return static_cast<std::uint8_t>(given & CARD_SWITCH_MASK);
    }

    const card_switches_state& state() const { return st; }
    void load(const card_switches_state& s) { st = s; }

private:
    card_switches_state st;
    const switch_faults& fault;
};

} // namespace sim
