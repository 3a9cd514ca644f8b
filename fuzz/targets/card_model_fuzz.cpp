// The card model driven as hosts and the network drive it: two cards on one
// network (the card under test, with a fault of the catalog or none, and a
// healthy one beside it), any byte written to or read from any of their
// ports, command blocks rung as the card interface rings them, frames of
// every kind arriving from the far side of the network, switch moves,
// power cuts, time passing, a state saved and loaded back. After every step
// both cards keep their consistency rules (card::inconsistency), a saved
// and loaded card is the card it was, and every frame that leaves for the
// far side is one a card can send.
//
// Input: a fault pick and the two addresses first, then steps of one byte
// and their operands.
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "faults/fault_text.h"
#include "fuzz/support/fault_menu.h"
#include "fuzz/support/finding.h"
#include "fuzz/support/fuzz_input.h"
#include "sim/card/card.h"
#include "sim/network_medium.h"
#include "sim/timing.h"
#include "sim/trace.h"

using namespace sim;

namespace {

// The buffer map of the card interface: command block and reply area of
// socket 0 and of the four receive sockets.
constexpr std::uint16_t COMMAND_BLOCKS[5] = {0x040, 0x000, 0x010, 0x020, 0x030};
constexpr std::uint16_t REPLY_AREAS[5] = {0x250, 0x050, 0x0D0, 0x150, 0x1D0};
constexpr std::uint8_t COMMAND_CODES[] = {0x01, 0x02, 0x08, 0x10, 0x20, 0x40, 0xF0, 0x00, 0xFF};

// The network beyond this process: what reaches it must be a frame a card sends.
class far_side final : public far_network {
public:
    const scheduler* clock = nullptr;
    bool frames_may_be_corrupted = false;
    std::uint64_t frames = 0;

    void send(const net_frame& f, vtime arrival) override {
        ++frames;
        const auto kind = static_cast<unsigned>(f.type);
        FUZZ_REQUIRE(kind >= 1 && kind <= 5, "a frame of kind %u left for the network", kind);
        FUZZ_REQUIRE(f.count <= net_frame::MAX_DATA, "a frame of %u data bytes left for the network", f.count);
        FUZZ_REQUIRE(arrival == clock->now() + timing::frame_time(f.count),
                     "a frame of %u bytes sent at %llu ns arrives at %llu ns", f.count,
                     static_cast<unsigned long long>(clock->now()), static_cast<unsigned long long>(arrival));
        if (!frames_may_be_corrupted) {
            FUZZ_REQUIRE(f.from < NET_ADDRESS_COUNT, "a frame from address %u, beyond the network's 64", f.from);
            FUZZ_REQUIRE(f.type != net_frame::kind::poll || (f.to < NET_ADDRESS_COUNT && f.to != f.from),
                         "a poll of address %u from %u went onto the network", f.to, f.from);
        }
    }
};

struct world {
    scheduler clock;
    tracer trace{&clock};
    fault_set faults;
    std::unique_ptr<card> cards[2];
    far_side far;
    network_medium medium{&far}; // after the cards: it takes them off the network first

    world(std::string_view fault, std::uint8_t address, std::uint8_t peer_address) {
        if (!fault.empty())
            FUZZ_REQUIRE(fault_add(faults, fault).empty(), "the fault menu's \"%.*s\" is refused",
                         static_cast<int>(fault.size()), fault.data());
        far.clock = &clock;
        far.frames_may_be_corrupted = !faults.card.network.frames.empty();
        // Every record formatted, as a bench that listens would.
        for (int d = 0; d < TRACE_DEVICE_COUNT; ++d)
            trace.enable_device(static_cast<trace_device>(d));
        trace.set_sink([](const trace_event& e) {
        FUZZ_REQUIRE(trace_event_fault(e) == nullptr, "a trace record the bench refuses: %s", trace_event_fault(e));
        FUZZ_REQUIRE(!format_trace_event(e).empty(), "an empty trace line");
    });
        card_config mine;
        mine.switches_down = address;
        mine.faults = faults.card;
        mine.seed = 7;
        cards[0] = std::make_unique<card>(clock, trace, mine);
        card_config other;
        other.switches_down = peer_address;
        cards[1] = std::make_unique<card>(clock, trace, other);
        medium.place(*cards[0], clock, trace, faults.medium, 7);
        medium.attach(*cards[1], clock);
    }

    void check(const char* step) const {
        for (int k = 0; k < 2; ++k) {
            const char* broken = cards[k]->inconsistency();
            FUZZ_REQUIRE(broken == nullptr, "card %d after %s at %llu ns: %s\n%s", k, step,
                         static_cast<unsigned long long>(clock.now()), broken,
                         dump_state(cards[k]->save()).c_str());
        }
    }
};

// Every field of a whole card, folded into one number: cheap enough for every
// save and load; the dumps are made only to show a difference.
std::uint64_t image_digest(const card_image& s) {
    std::uint64_t h = 0xCBF29CE484222325u;
    auto fold = [&h](const char*, std::uint64_t v) {
        h ^= v;
        h *= 0x100000001B3u;
    };
    visit_fields(s.card, fold);
    visit_fields(s.switches, fold);
    visit_cells(s.buffer, [&fold](std::uint16_t, std::uint8_t v) { fold(nullptr, v); });
    visit_fields(s.cpu, fold);
    visit_fields(s.firmware, fold);
    visit_fields(s.network, fold);
    return h;
}

// A command block and its doorbell, as the card interface writes them: each
// doorbell byte once the card is ready for it again.
void ring_command(card& c, scheduler& clock, fuzz_input& in) {
    const std::size_t socket = in.pick(5);
    const std::uint8_t code = COMMAND_CODES[in.pick(sizeof COMMAND_CODES)];
    const std::uint16_t block = COMMAND_BLOCKS[socket];
    const std::uint16_t reply = REPLY_AREAS[socket];
    auto set_address = [&c](std::uint16_t a) {
        c.io_write(CARD_REG_ADDR_HI, static_cast<std::uint8_t>(a >> 8));
        c.io_write(CARD_REG_ADDR_LO, static_cast<std::uint8_t>(a & 0xFF));
    };
    set_address(reply);
    c.io_write(CARD_REG_DATA, 0xFF);
    set_address(block);
    c.io_write(CARD_REG_DATA, code);
    c.io_write(CARD_REG_DATA, 0x00);
    c.io_write(CARD_REG_DATA, static_cast<std::uint8_t>(reply >> 8));
    c.io_write(CARD_REG_DATA, static_cast<std::uint8_t>(reply & 0xFF));
    for (int i = 4; i < 12; ++i)
        c.io_write(CARD_REG_DATA, in.byte());
    for (std::uint8_t b : {std::uint8_t{0x00}, static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block & 0xFF)}) {
        c.io_write(CARD_REG_DOORBELL, b);
        clock.advance(timing::DOORBELL_BYTE_BUSY);
    }
}

net_frame frame_from(fuzz_input& in, const card& target) {
    net_frame f{};
    f.type = static_cast<net_frame::kind>(1 + in.pick(5));
    f.from = in.byte();
    f.to = in.flag() ? target.station_address() : in.byte();
    f.socket_id = in.flag() ? static_cast<std::uint8_t>(0x80 + 0x10 * in.pick(4)) : in.byte();
    f.source_field = in.byte();
    f.sequence = in.byte();
    f.count = static_cast<std::uint16_t>(in.u16() % (net_frame::MAX_DATA + 1));
    const std::uint8_t fill = in.byte();
    for (std::uint16_t i = 0; i < f.count; ++i)
        f.data[i] = static_cast<std::uint8_t>(fill + i);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input in(data, size);
    const auto& menu = station_fault_menu();
    const std::size_t pick = in.byte(); // past the menu's end: no fault
    const std::uint8_t address = in.byte() & 0x3F;
    const std::uint8_t peer = in.byte() & 0x3F;
    world w(pick < menu.size() ? menu[pick] : std::string_view{}, address, peer);
    w.check("power-on");

    for (int steps = 0; !in.spent() && steps < 4096; ++steps) {
        const std::uint8_t op = in.byte();
        card& c = *w.cards[op >> 7];
        const char* step = "?";
        switch (op % 10) {
        case 0:
        case 1: {
            const auto port = static_cast<std::uint16_t>(CARD_PORT_FIRST + in.pick(8));
            c.io_write(port, in.byte());
            step = "a port write";
            break;
        }
        case 2:
            c.io_read(static_cast<std::uint16_t>(CARD_PORT_FIRST + in.pick(8)));
            step = "a port read";
            break;
        case 3:
            w.clock.advance(vtime{in.byte()} * timing::PORT_ACCESS / 4);
            step = "time passing";
            break;
        case 4:
            w.clock.advance(vtime{in.u16()} * VT_US);
            step = "a long time passing";
            break;
        case 5:
            w.medium.arrive(frame_from(in, c));
            step = "a frame from the far side";
            break;
        case 6:
            c.set_switches(in.byte() & CARD_SWITCH_MASK);
            step = "a switch move";
            break;
        case 7:
            c.set_power(in.flag());
            step = "a power switch";
            break;
        case 8:
            ring_command(c, w.clock, in);
            step = "a command rung";
            break;
        case 9: {
            const card_image saved = c.save();
            c.load(saved);
            FUZZ_REQUIRE(image_digest(c.save()) == image_digest(saved),
                         "a card loaded with its own state is another card:\n%s\n--\n%s", dump_state(saved).c_str(),
                         dump_state(c.save()).c_str());
            step = "a save and load";
            break;
        }
        }
        w.check(step);
    }
    // Whatever was left running runs out.
    w.clock.advance(VT_S);
    w.check("the end of the run");
    return 0;
}
