#include "station_machine/station_world.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <unistd.h>

#include "backplane/whole_io.h"
#include "faults/fault_slot.h"
#include "platform/console_sink.h"
#include "sim/card/card.h"
#include "sim/network_medium.h"
#include "sim/serial_cable.h"
#include "sim/station_lines.h"
#include "sim/virtual_machine.h"
#include "station_machine/host_gate.h"

using namespace sim;

namespace {

// A machine with no program lets time pass in steps this long. A station's
// step must stay well under the lookahead, or two stations that wait on
// each other could not both make one.
constexpr vtime IDLE_STEP = 50 * VT_US;

// What the bench keeps of a station's trace: what crossed the network and
// the cable, interrupts, switch moves, faults acting, crashes.
constexpr trace_category TRACED[] = {trace_category::frame,    trace_category::link,  trace_category::irq,
                                     trace_category::switches, trace_category::fault, trace_category::crash};

// The machine the primitives reach: the virtual machine, with this station's
// clock published through its gate after every primitive and the primitive
// noted for the bench. Made for the gate's own type, so that what the gate
// does after a primitive is a plain call.
template <class Gate> class station_machine final : public hw_machine {
public:
    station_machine(virtual_machine& m, card& c, Gate& g, std::atomic<std::uint64_t>& last)
        : vm(m), board(c), gate(g), last_access(last) {}

    std::uint8_t port_in(std::uint16_t address) override {
        std::uint8_t v = vm.port_in(card_of(), address);
        done(bp_access::port_in, address, v);
        return v;
    }
    void port_out(std::uint16_t address, std::uint8_t value) override {
        vm.port_out(card_of(), address, value);
        done(bp_access::port_out, address, value);
    }
    std::uint8_t memory_read(std::uint32_t linear) override {
        std::uint8_t v = vm.memory_read(linear);
        done(bp_access::memory_read, linear, v);
        return v;
    }
    void memory_write(std::uint32_t linear, std::uint8_t value) override {
        vm.memory_write(linear, value);
        done(bp_access::memory_write, linear, value);
    }
    void delay_step() override {
        vm.delay_step();
        done(bp_access::delay, 0, 0);
    }
    // Passes made at once stop short of the clock at which the gate publishes,
    // so that it publishes at the pass it would have published at.
    void delay_passes(volatile std::int16_t* counter) override {
        vm.delay_passes(counter, gate.publishes_at());
        done(bp_access::delay, 0, 0);
    }
    [[noreturn]] void halt() override {
        last_access.store(bp_access_pack(bp_access::halt, 0, 0), std::memory_order_relaxed);
        vm.halt();
    }

private:
    auto card_of() {
        return [this]() -> card& { return board; };
    }
    void done(bp_access kind, std::uint32_t address, std::uint8_t value) {
        last_access.store(bp_access_pack(kind, address, value), std::memory_order_relaxed);
        gate.published();
    }

    virtual_machine& vm;
    card& board; // on the bus at its ports, reached without the bus's indirect call
    Gate& gate;
    std::atomic<std::uint64_t>& last_access;
};

std::string station_text(const char* field) { return std::string(field, strnlen(field, BP_NAME_BYTES)); }

// The faults of a slot's list, each checked as read; false with the error in why.
bool add_faults(fault_set& set, const bp_fault_list& list, const char* whose, std::string& why) {
    std::vector<fault_value> faults;
    if (std::string e = slot_faults_read(list, faults); !e.empty()) {
        why = std::string("the slot's list of ") + whose + " faults is damaged: " + e;
        return false;
    }
    for (const fault_value& f : faults)
        fault_apply(set, f);
    return true;
}

// What the media let station `from` send to station `to`: its cards (none
// when absent, else its own and the bare ones it carries, as its own slot
// says), the cable between them, and every lengthen fault of that direction.
medium_allowance medium_from(const bp_station_config& sender, std::uint32_t from, std::uint32_t to,
                             const std::vector<cable_fault>& cable, bool cabled) {
    medium_allowance a;
    a.cabled = cabled;
    fault_set its;
    std::string why;
    if (add_faults(its, sender.faults, "the sender's", why))
        a.cards = its.medium.absent ? 0 : 1 + static_cast<std::uint32_t>(its.medium.extra_stations.size());
    else
        a.cards = static_cast<std::uint32_t>(NET_MAX_STATIONS); // its own world refuses to run
    const cable_direction way = from < to ? cable_direction::a_to_b : cable_direction::b_to_a;
    for (const cable_fault& f : cable)
        if (f.what == cable_fault::kind::lengthen && cable_fault_applies(f, way))
            a.fill_characters += f.length;
    return a;
}

} // namespace

void station_world::console_write(void* context, const char* bytes, std::size_t count) {
    auto* c = static_cast<console_end*>(context);
    if (!whole_io(count, [&](std::size_t done) { return write(c->fd, bytes + done, count - done); }))
        std::_Exit(0); // the terminal is gone: so is the bench
    c->total += count;
    c->world->end->console_written(c->total);
}

station_world::station_world(std::unique_ptr<backplane> backplane_end, std::string program_name, int console_fd,
                             std::function<void()> park_fn, host_gate* host)
    : bp(std::move(backplane_end)), program(std::move(program_name)), park(std::move(park_fn)) {
    const std::uint32_t self = bp->self();
    const bp_station_config& config = std::as_const(*bp).slot(self).config;
    const std::string name = station_text(config.name);

    fault_set faults;
    fault_set cable_faults;
    std::string why;
    if (!add_faults(faults, config.faults, "the station's", why) ||
        !add_faults(cable_faults, config.cable_faults, "the cable's", why)) {
        failure = why;
        return;
    }
    const std::uint8_t machine_type = faults.machine_type ? *faults.machine_type : config.machine_type;
    vm = std::make_unique<virtual_machine>(machine_type, self);
    scheduler& clock = vm->clock();
    end = std::make_unique<backplane_station>(*bp, self, clock);
    backplane_station& port = *end;
    station_alone* alone = nullptr;
    if (host != nullptr) {
        std::unique_ptr<hosted_gate> g = host->gate_for(port, *bp);
        hosted = g.get();
        door = std::move(g);
    } else {
        auto g = std::make_unique<station_alone>(port);
        bool station_reads = false; // another station that runs
        for (std::uint32_t p = 1; p <= bp->stations(); ++p)
            station_reads = station_reads || (p != self && !bp->is_off(p));
        if (!station_reads)
            g->only_the_bench_reads(bp->lookahead(BENCH));
        alone = g.get();
        door = std::move(g);
    }
    clock.set_gate(door.get());

    tracer& trace = vm->trace();
    for (trace_category c : TRACED)
        trace.enable_category(c);
    trace.enable(trace_device::cpu, trace_category::state); // the halt
    trace.set_sink([&port](const trace_event& e) { port.trace(e); });

    card_config card_setup;
    card_setup.switches_down = config.switches_down;
    card_setup.powered = config.powered != 0;
    card_setup.seed = config.seed;
    card_setup.faults = faults.card;
    board = std::make_unique<card>(clock, trace, card_setup);
    vm->bus().map(CARD_PORT_FIRST, CARD_PORT_LAST, *board);
    door->host_sends_through(board.get());
    wire_station_lines(*vm, board->irq());

    // The card network: this station's card unless it is absent, the bare
    // cards it hosts, and through the backplane every other station.
    far_side = std::make_unique<backplane_far_network>(port);
    network = std::make_unique<network_medium>(far_side.get());
    if (!network->place(*board, clock, trace, faults.medium, config.seed)) {
        failure = "more extra stations than the card network holds (" + std::to_string(NET_MAX_STATIONS) +
                  " cards in one station)";
        port.crashed(failure);
        reported = true;
        return;
    }
    port.on_frame = [net = network.get()](const net_frame& f) { net->arrive(f); };

    // The serial cable. Its faults (the bench gives both ends all of them)
    // act on what this end sends, as the filter of that direction; the far
    // end filters the other. End a is the slave's.
    const cable_direction out = self < config.cable_peer ? cable_direction::a_to_b : cable_direction::b_to_a;
    far_end = std::make_unique<backplane_serial_wire>(port, config.cable_peer);
    out_wire = std::make_unique<filtered_wire>(*far_end, cable_filter(cable_faults.cable, out, config.seed, &trace));
    if (config.cable_peer != 0) {
        vm->sio().connect(out_wire.get());
        sio_channel& channel = vm->sio();
        port.on_link_char = [&channel](std::uint8_t ch) { channel.receive(ch); };
    }

    // What every other station's media let it send here: its cards, and the
    // fill the cable's faults queue on its way to this end.
    for (std::uint32_t from = 1; from <= bp->stations(); ++from)
        if (from != self && !bp->is_off(from))
            port.hold_to_medium(from, medium_from(std::as_const(*bp).slot(from).config, from, self, cable_faults.cable,
                                                  config.cable_peer == from));

    port.on_switch_move = [b = board.get()](int number, bool down) {
        if (number < 1 || number > 6)
            return;
        auto bit = static_cast<std::uint8_t>(1u << (number - 1));
        b->set_switches(static_cast<std::uint8_t>(down ? b->switches() | bit : b->switches() & ~bit));
    };
    port.on_broken = [this] { stop_here(); };

    vm->set_halt_hook([this](virtual_machine&) {
        std::fflush(console_file);
        end->halted();
        stop_here();
    });
    vm->set_crash_hook([this](virtual_machine&, const vm_crash& c) {
        std::fflush(console_file);
        char reason[BP_REASON_BYTES];
        std::snprintf(reason, sizeof reason,
                      "interrupt vector 0x%02X points at %04X:%04X, where no handler lives", c.vector,
                      c.entry.segment, c.entry.offset);
        end->crashed(reason);
        stop_here();
    });

    console_out = {this, console_fd, 0};
    console_file = console_sink_open(console_write, &console_out);
    std::atomic<std::uint64_t>& last = bp->own_status().last_access;
    if (hosted != nullptr)
        primitives = std::make_unique<station_machine<hosted_gate>>(*vm, *board, *hosted, last);
    else
        primitives = std::make_unique<station_machine<station_alone>>(*vm, *board, *alone, last);
}

station_world::~station_world() = default;

void station_world::set_handler_entry(bool (*enter)(far_address entry)) {
    if (vm)
        vm->set_handler_entry(enter);
}

void station_world::running() {
    bp->own_status().state.store(station_state::running, std::memory_order_release);
    end->note("running " + program);
}

void station_world::idle() {
    for (;;) {
        vm->idle_until(vm->clock().now() + IDLE_STEP);
        door->published();
    }
}

void station_world::returned() {
    std::fflush(console_file);
    end->crashed(program + " returned from its entry");
    stop_here();
}

void station_world::stop_here() {
    if (park)
        park();
    for (;;)
        pause(); // the bench ends the run; until then this costs nothing
}
