// Two Z80-SIO channels joined by the serial cable, under any register write
// and read on either side, characters arriving from elsewhere, time passing,
// states loaded back (and states changed on the way, which load only when
// consistent and change nothing when refused), and a cable fault of the
// catalog or none. After every step both channels keep their rules
// (sio_inconsistency); every character a transmitter starts goes onto the
// cable; every character that reaches the far channel is counted there as
// received or lost; and, once nothing is left on its way, the far end has
// had every character the cable let through, in the order sent.
//
// Input: a cable fault pick and the channels' clock inputs first, then steps
// of one byte and their operands.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "faults/fault_text.h"
#include "fuzz/support/fault_menu.h"
#include "fuzz/support/finding.h"
#include "fuzz/support/fuzz_input.h"
#include "sim/serial_cable.h"
#include "sim/sio_channel.h"
#include "sim/timing.h"
#include "sim/trace.h"

using namespace sim;

namespace {

constexpr std::uint16_t A_DATA = 0x60, A_CONTROL = 0x62, B_DATA = 0x70, B_CONTROL = 0x72;
constexpr std::uint32_t CLOCK_INPUTS[] = {timing::LINK_CLOCK_HZ, 9600, 4'000'000, 1, 0};

struct world {
    scheduler clock;
    tracer trace{&clock};
    fault_set faults;
    sio_channel a, b;
    std::vector<std::uint8_t> sent_by_a;     // as a's transmitter started them
    std::vector<std::uint8_t> arrived_at_b;  // as they reached b: taken, overrun or lost
    serial_cable cable;

    world(std::string_view fault, std::uint32_t hz_a, std::uint32_t hz_b)
        : faults(parsed(fault)), a(clock, trace, hz_a, A_DATA, A_CONTROL), b(clock, trace, hz_b, B_DATA, B_CONTROL),
          cable(a, clock, b, clock, faults.cable, 7, &trace) {
        for (int d = 0; d < TRACE_DEVICE_COUNT; ++d)
            trace.enable_device(static_cast<trace_device>(d));
        trace.set_sink([this](const trace_event& e) {
            FUZZ_REQUIRE(trace_event_fault(e) == nullptr, "a trace record the bench refuses: %s", trace_event_fault(e));
            FUZZ_REQUIRE(!format_trace_event(e).empty(), "an empty trace line");
            if (e.device != trace_device::sio || e.category != trace_category::link)
                return;
            if (e.address == A_DATA && e.kind == trace_kind::sio_sent)
                sent_by_a.push_back(static_cast<std::uint8_t>(e.value));
            if (e.address == B_DATA && (e.kind == trace_kind::sio_received || e.kind == trace_kind::sio_overrun ||
                                        e.kind == trace_kind::sio_lost_receiver_off))
                arrived_at_b.push_back(static_cast<std::uint8_t>(e.value));
        });
    }

    static fault_set parsed(std::string_view fault) {
        fault_set set;
        if (!fault.empty())
            FUZZ_REQUIRE(fault_add(set, fault).empty(), "the fault menu's \"%.*s\" is refused", static_cast<int>(fault.size()),
                         fault.data());
        return set;
    }

    void check(const char* step) const {
        for (const sio_channel* c : {&a, &b}) {
            const char* broken = sio_inconsistency(c->state());
            FUZZ_REQUIRE(broken == nullptr, "channel %c after %s: %s\n%s", c == &a ? 'a' : 'b', step, broken,
                         dump_state(c->state()).c_str());
        }
        FUZZ_REQUIRE(a.state().sent == cable.filter(cable_direction::a_to_b).characters(),
                     "after %s: a started %llu characters, the cable was given %u", step,
                     static_cast<unsigned long long>(a.state().sent), cable.filter(cable_direction::a_to_b).characters());
        FUZZ_REQUIRE(b.state().received + b.state().lost == arrived_at_b.size(),
                     "after %s: %zu characters reached b, which counts %llu received and %llu lost", step,
                     arrived_at_b.size(), static_cast<unsigned long long>(b.state().received),
                     static_cast<unsigned long long>(b.state().lost));
    }
};

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        char item[8];
        std::snprintf(item, sizeof item, "%s%02X", out.empty() ? "" : " ", b);
        out += item;
    }
    return out.empty() ? "nothing" : out;
}

// One field of a state changed, as a corrupted save would have it.
sio_state changed(const sio_state& s, fuzz_input& in) {
    sio_state m = s;
    switch (in.pick(8)) {
    case 0: m.all_sent = !m.all_sent; break;
    case 1: m.tx_shifting = !m.tx_shifting; break;
    case 2: m.tx_buffer_full = !m.tx_buffer_full; break;
    case 3: m.rx_count = in.byte(); break;
    case 4: m.pointer = in.byte(); break;
    case 5: m.tx_timer.due = VT_NEVER; break;
    case 6: m.wr[5] = static_cast<std::uint8_t>(m.wr[5] ^ WR5_TX_ENABLE); break;
    default: m.wr[in.pick(8)] = in.byte(); break;
    }
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input in(data, size);
    const auto& menu = cable_fault_menu();
    const std::size_t pick = in.byte(); // past the menu's end: no fault
    const std::uint32_t hz_a = CLOCK_INPUTS[in.pick(std::size(CLOCK_INPUTS))];
    const std::uint32_t hz_b = CLOCK_INPUTS[in.pick(std::size(CLOCK_INPUTS))];
    world w(pick < menu.size() ? menu[pick] : std::string_view{}, hz_a, hz_b);
    bool history_kept = true; // no changed state loaded: every character came through the ports

    for (int steps = 0; !in.spent() && steps < 4096; ++steps) {
        const std::uint8_t op = in.byte();
        sio_channel& c = (op & 0x80) != 0 ? w.b : w.a;
        const std::uint16_t data_port = &c == &w.a ? A_DATA : B_DATA;
        const std::uint16_t control_port = &c == &w.a ? A_CONTROL : B_CONTROL;
        const char* step = "?";
        switch (op % 9) {
        case 0:
        case 1:
            c.io_write(control_port, in.byte());
            step = "a control write";
            break;
        case 2:
            c.io_write(data_port, in.byte());
            step = "a data write";
            break;
        case 3:
            c.io_read(in.flag() ? data_port : control_port);
            step = "a read";
            break;
        case 4:
            w.clock.advance(vtime{in.byte()} * 10 * VT_US);
            step = "time passing";
            break;
        case 5:
            w.clock.advance(vtime{in.u16()} * 100 * VT_US);
            step = "a long time passing";
            break;
        case 6:
            w.a.receive(in.byte()); // from elsewhere than the cable: b's count stays whole
            step = "a character arriving at a";
            break;
        case 7: {
            const std::string before = dump_state(c.state());
            FUZZ_REQUIRE(c.load(sio_state(c.state())), "a channel refuses its own state:\n%s", before.c_str());
            FUZZ_REQUIRE(dump_state(c.state()) == before, "a channel loaded with its own state changed:\n%s\n--\n%s",
                         before.c_str(), dump_state(c.state()).c_str());
            step = "a save and load";
            break;
        }
        case 8: {
            const sio_state m = changed(c.state(), in);
            const std::string before = dump_state(c.state());
            const bool consistent = sio_inconsistency(m) == nullptr;
            const bool loaded = c.load(m);
            FUZZ_REQUIRE(loaded == consistent, "a %s state was %s:\n%s", consistent ? "consistent" : "inconsistent",
                         loaded ? "loaded" : "refused", dump_state(m).c_str());
            if (!loaded)
                FUZZ_REQUIRE(dump_state(c.state()) == before, "a refused state changed the channel");
            history_kept = history_kept && !loaded;
            step = "a changed state loaded";
            break;
        }
        }
        w.check(step);
    }

    // Let every character on its way arrive.
    w.clock.advance(24 * 3600 * VT_S);
    w.check("the end of the run");
    const bool all_arrived = w.clock.next_event() == VT_NEVER;
    bool characters_pass_whole = true;
    bool characters_pass = true;
    for (const cable_fault& f : w.faults.cable) {
        if (!cable_fault_applies(f, cable_direction::a_to_b))
            continue;
        characters_pass_whole = false;
        characters_pass = characters_pass && (f.what == cable_fault::kind::flip_bit || f.what == cable_fault::kind::replace_byte);
    }
    if (history_kept && all_arrived && characters_pass)
        FUZZ_REQUIRE(w.arrived_at_b.size() == w.sent_by_a.size(), "a sent %zu characters, %zu reached b",
                     w.sent_by_a.size(), w.arrived_at_b.size());
    if (history_kept && all_arrived && characters_pass_whole)
        FUZZ_REQUIRE(w.arrived_at_b == w.sent_by_a, "the characters reached b otherwise than a sent them: sent %s, reached %s",
                     hex_bytes(w.sent_by_a).c_str(), hex_bytes(w.arrived_at_b).c_str());
    return 0;
}
