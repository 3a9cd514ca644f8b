// A station gone wrong, for the bench's boundary: it attaches to the
// backplane like a station, runs a little virtual time as a good one does,
// and then writes over what it can reach as its slot's machine-type byte
// says (stand_in_behaviour.h):
//   everything     every byte it can write: its own part through the
//                  mapping it has (every descriptor it was given refuses
//                  a new writable mapping, its own sealed)
//   header         the head of its own part: its clock, its sleep note,
//                  its status
//   rings          its rings: their heads and data, and the read
//                  positions of the rings that come to it
//   lying_sizes    on each of its rings a record that looks right but
//                  says it is larger than what the head moved over
//   oversized      on each of its rings a record larger than any
//   clock_back     its clock, moved back
//   trace_kind     a trace record of a kind the trace does not have
//   trace_size     a trace record of five bytes
//   console_flood  its console, with bytes it never announces
//   crawl          nothing: it burns the processor, its clock creeping a
//                  nanosecond every hundred thousand spins
//   link_burst     1,024 link characters to the far end of its cable, the
//                  first as soon as its promise lets it, each 1 ns after the
//                  one before
//   a flood        well-formed records without end (flood_sender.h)
// Then it waits to be ended. The garbage is the same in every run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

#include "backplane/backplane.h"
#include "backplane/backplane_station.h"
#include "backplane/le_bytes.h"
#include "backplane/station_gate.h"
#include "backplane/whole_io.h"
#include "sim/clock.h"
#include "tests/testbench/flood_sender.h"
#include "tests/testbench/stand_in_behaviour.h"

using namespace sim;

namespace {

// xorshift64: bytes that look like anything, the same in every run.
struct garbage {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint8_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint8_t>(state >> 24);
    }
    void fill(std::uint8_t* at, std::uint64_t size) {
        for (std::uint64_t i = 0; i < size; ++i)
            at[i] = next();
    }
};

// Puts a record head on this station's ring to `to` as its producer would,
// claiming `size` payload bytes, and moves the head over only `moved` bytes.
void put_lying_record(backplane& bp, std::uint32_t to, bp_kind kind, std::uint16_t size, vtime at,
                      std::uint64_t moved) {
    const std::uint32_t self = bp.self();
    const std::uint32_t n = bp.stations();
    std::uint8_t* part = bp.own_part();
    auto* head = static_cast<bp_ring_head*>(static_cast<void*>(part + bp_layout::ring_head_offset(n, self, to)));
    std::uint8_t* data = part + bp_layout::ring_data_offset(n, self, to);
    const std::uint64_t capacity = bp_layout::ring_capacity(to);
    const std::uint64_t h = head->head.load();
    const bp_message m{kind, size, self, at, std::uint64_t{1} << 40};
    std::uint8_t bytes[sizeof m + 8] = {};
    std::memcpy(bytes, &m, sizeof m);
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        data[(h + i) & (capacity - 1)] = bytes[i];
    head->head.store(h + moved);
}

// A station with a process of its own floods through its own end of the
// backplane, the only writer of its rings.
class own_process_port final : public flood_port {
public:
    own_process_port(backplane& b, scheduler& c, station_alone& g) : bp(b), clock(c), gate(g) {}
    vtime now() override { return clock.now(); }
    vtime soonest_arrival() override {
        return std::max(clock.now() + bp.lookahead(bp.self()), bp.seen_promise(bp.self()));
    }
    std::uint32_t peer() override { return std::as_const(bp).slot(bp.self()).config.cable_peer; }
    void creep() override {
        clock.advance(1);
        gate.published();
    }
    void put(std::uint32_t to, bp_kind kind, vtime at, const void* payload, std::uint16_t size) override {
        const std::uint64_t seq = to == BENCH ? report_seq++ : clock.next_seq();
        if (!bp.send(to, bp_message{kind, size, bp.self(), at, seq}, payload))
            for (;;)
                pause(); // the run is over, or the receiver takes nothing more
    }
    void console(const char* bytes, std::size_t count, vtime at) override {
        if (!whole_io(count, [&](std::size_t done) { return write(STDOUT_FILENO, bytes + done, count - done); }))
            for (;;)
                pause(); // the bench has gone
        total += count;
        std::uint8_t marker[8];
        le64_put(marker, total);
        put(BENCH, bp_kind::console, at, marker, sizeof marker);
    }

private:
    backplane& bp;
    scheduler& clock;
    station_alone& gate;
    std::uint64_t report_seq = std::uint64_t{1} << 40; // past the note its end sent
    std::uint64_t total = 0;
};

} // namespace

int main() {
    std::string why;
    auto bp = backplane::attach(BACKPLANE_FD, why);
    if (!bp) {
        std::fprintf(stderr, "hostile_station: %s\n", why.c_str());
        return 2;
    }
    const std::uint32_t self = bp->self();
    const std::uint32_t n = bp->stations();
    const bp_slot& slot = std::as_const(*bp).slot(self);
    scheduler clock(self);
    backplane_station port(*bp, self, clock);
    station_alone gate(port);
    clock.set_gate(&gate);
    bp->own_status().state.store(station_state::running);
    port.note("running as a station");
    while (clock.now() < 2 * VT_MS) {
        clock.advance(40 * VT_US);
        gate.published();
    }
    if (flood f{}; flood_named(slot.config.machine_type, f)) {
        own_process_port flooding(*bp, clock, gate);
        run_flood(f, flooding);
    }
    const auto what = static_cast<stand_in>(slot.config.machine_type);
    auto is = [what](stand_in b) { return what == b; };
    garbage noise;
    std::uint8_t* part = bp->own_part();
    const std::uint64_t part_size = bp->own_part_size();

    if (is(stand_in::everything)) {
        for (std::uint32_t p = 0; p <= n; ++p) {
            const std::uint64_t size = bp_layout::part_size(n, p);
            void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, BACKPLANE_FD + static_cast<int>(p), 0);
            if (base != MAP_FAILED)
                noise.fill(static_cast<std::uint8_t*>(base), size);
        }
        noise.fill(part, part_size);
    } else if (is(stand_in::header)) {
        noise.fill(part, sizeof(bp_station_part));
    } else if (is(stand_in::rings)) {
        const std::uint64_t rings = bp_layout::ring_head_offset(n, self, 0);
        noise.fill(part + rings, part_size - rings);
    } else if (is(stand_in::lying_sizes) || is(stand_in::oversized)) {
        const bool oversized = is(stand_in::oversized);
        const std::uint16_t claimed = oversized ? 65535 : 600;
        for (std::uint32_t to = 0; to <= n; ++to) {
            if (to == self || bp->is_off(to))
                continue;
            const bp_kind kind = to == BENCH ? bp_kind::trace : bp_kind::link_char;
            const vtime at = to == BENCH ? clock.now() : vt_add(clock.now(), bp->lookahead(self));
            put_lying_record(*bp, to, kind, claimed, at, sizeof(bp_message) + 8);
        }
    } else if (is(stand_in::trace_kind) || is(stand_in::trace_size)) {
        std::uint8_t record[TRACE_EVENT_BYTES];
        trace_event_pack(make_trace_event(clock.now(), trace_device::sio, trace_kind::sio_sent, 0x60, 0x41), record);
        record[2] = 0xEE; // the kind
        const auto size = static_cast<std::uint16_t>(is(stand_in::trace_kind) ? sizeof record : 5);
        bp->send(BENCH, bp_message{bp_kind::trace, size, self, clock.now(), std::uint64_t{1} << 40}, record);
    } else if (is(stand_in::clock_back)) {
        bp->publish_final(clock.now() / 2);
    } else if (is(stand_in::console_flood)) {
        static char flood[64 * 1024];
        std::memset(flood, 'x', sizeof flood);
        for (;;)
            if (write(STDOUT_FILENO, flood, sizeof flood) < 0)
                break;
    } else if (is(stand_in::crawl)) {
        volatile std::uint64_t spins = 0;
        for (;;) {
            for (spins = 0; spins < 100000;)
                spins = spins + 1;
            clock.advance(1);
            gate.published();
        }
    } else if (is(stand_in::link_burst)) {
        const vtime first = std::max(vt_add(clock.now(), bp->lookahead(self)), port.promised());
        for (std::uint32_t i = 0; i < 1024; ++i) {
            const std::uint8_t ch = 'x';
            bp->send(slot.config.cable_peer, bp_message{bp_kind::link_char, 1, self, first + i, clock.next_seq()}, &ch);
        }
        gate.published();
    }
    for (;;)
        pause(); // the bench ends the run
}
