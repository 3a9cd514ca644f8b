// What a station promises the other stations (horizon_rule.h) holds in
// every state of its devices that the promise counts on: the card idle (its
// doorbell bytes all to come), a doorbell half rung, the firmware at work, a
// frame's turnaround pending, the SIO shifting. The station's host acts as fast as its primitives let it;
// after every primitive the station publishes, and everything it sends from
// then on must arrive no earlier than what it published.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backplane/backplane.h"
#include "backplane/backplane_station.h"
#include "backplane/station_gate.h"
#include "sim/io_bus.h"
#include "sim/network_medium.h"
#include "sim/sio_channel.h"
#include "sim/timing.h"
#include "tests/sim/card_harness.h"

using namespace sim;
using namespace card_test;

namespace {

constexpr std::uint8_t OWN = 3;
constexpr std::uint8_t OTHER = 4;
constexpr std::uint16_t SIO_DATA = 0x60;
constexpr std::uint16_t SIO_CONTROL = 0x62;
// The other participants keep this far ahead of the station: what they send
// arrives here no sooner.
constexpr vtime OTHERS_AHEAD = 1 * VT_MS;
constexpr vtime RUN_ON = 5 * VT_MS;

struct rig;

// The far side of the card network and of the cable: each send is held to
// the promise published before it.
class checked_far final : public far_network, public serial_wire {
public:
    explicit checked_far(rig& r) : owner(r) {}
    void send(const net_frame& frame, vtime arrival) override;
    void send(std::uint8_t ch, vtime arrival) override;
    int sent = 0;

private:
    void check(const char* what, vtime arrival);
    rig& owner;
};

struct rig {
    std::vector<std::uint8_t> storage;
    std::unique_ptr<backplane> bench, other, own;
    scheduler clock{1};
    tracer trace{&clock};
    card board{clock, trace, bench::at_address(OWN)};
    checked_far far{*this};
    network_medium medium{&far};
    io_bus bus{trace};
    sio_channel sio{clock, trace, timing::LINK_CLOCK_HZ};
    std::unique_ptr<backplane_station> port;
    std::unique_ptr<station_alone> gate;
    vtime promised = 0;
    vtime ahead;
    std::string state = "the card idle";

    explicit rig(vtime others_ahead_by) : storage(backplane_size(2) + 64), ahead(others_ahead_by) {
        void* bytes = storage.data() + (64 - reinterpret_cast<std::uintptr_t>(storage.data()) % 64) % 64;
        std::string why;
        bench = backplane::over(bytes, backplane_size(2), 2, BENCH, timing::STATION_LOOKAHEAD, 600 * VT_MS, why);
        other = backplane::over(bytes, backplane_size(2), 2, 2, timing::STATION_LOOKAHEAD, 600 * VT_MS, why);
        own = backplane::over(bytes, backplane_size(2), 2, 1, timing::STATION_LOOKAHEAD, 600 * VT_MS, why);
        EXPECT_TRUE(bench && other && own) << why;
        others_ahead();
        port = std::make_unique<backplane_station>(*own, 1, clock);
        gate = std::make_unique<station_alone>(*port);
        gate->host_sends_through(&board); // as a station's machine does
        EXPECT_EQ(gate->horizon(), std::max(ahead, timing::STATION_LOOKAHEAD)); // their clocks start at 0
        clock.set_gate(gate.get());
        port->on_frame = [this](const net_frame& f) {
            state = "a frame's turnaround pending";
            medium.arrive(f);
        };
        EXPECT_TRUE(medium.place(board, clock, trace, {}));
        bus.map(SIO_DATA, sio);
        bus.map(SIO_CONTROL, sio);
        sio.connect(&far);
        published();
    }

    // After every primitive, as station_machine does.
    void published() {
        const vtime p = gate->promise();
        EXPECT_GE(p, clock.now() + timing::STATION_LOOKAHEAD) << state << " at " << clock.now() << " ns";
        EXPECT_GE(p, promised) << state << ": the promise went back";
        promised = p;
        gate->published();
    }
    void card_out(std::uint16_t address, std::uint8_t value) {
        board.io_write(address, value);
        step();
    }
    void sio_out(std::uint16_t address, std::uint8_t value) {
        bus.write(address, value);
        step();
    }
    void others_ahead() {
        const vtime t = clock.now() + ahead;
        bench->publish(t);
        other->publish(t > timing::STATION_LOOKAHEAD ? t - timing::STATION_LOOKAHEAD : 0, t);
    }
    void step() {
        others_ahead();
        clock.advance(timing::PORT_ACCESS);
        published();
    }
    void poke(std::uint16_t a, const std::vector<std::uint8_t>& bytes) {
        card_out(ADDR_HI, static_cast<std::uint8_t>(a >> 8));
        card_out(ADDR_LO, static_cast<std::uint8_t>(a & 0xFF));
        for (std::uint8_t b : bytes)
            card_out(DATA, b);
    }
    // A poll of the other card, its doorbell rung as fast as the ports go.
    void poll_other() {
        const socket_row& s = SOCKETS[0];
        poke(s.cmd, {0x02, 0x00, static_cast<std::uint8_t>(s.reply >> 8), static_cast<std::uint8_t>(s.reply & 0xFF),
                     OTHER});
        state = "a doorbell half rung";
        card_out(DOORBELL, 0x00);
        card_out(DOORBELL, static_cast<std::uint8_t>(s.cmd >> 8));
        card_out(DOORBELL, static_cast<std::uint8_t>(s.cmd & 0xFF));
        state = "the firmware at work";
    }
    void run_on() {
        const vtime end = clock.now() + RUN_ON;
        while (clock.now() < end)
            step();
    }
};

void checked_far::check(const char* what, vtime arrival) {
    ++sent;
    EXPECT_GE(arrival, owner.promised) << what << " sent at " << owner.clock.now() << " ns with " << owner.state
                                       << " arrives at " << arrival << " ns, before the promise of "
                                       << owner.promised << " ns";
}
void checked_far::send(const net_frame&, vtime arrival) { check("a frame", arrival); }
void checked_far::send(std::uint8_t, vtime arrival) { check("a character", arrival); }

// The others keep just ahead: a port access and less than the turnaround.
constexpr vtime JUST_AHEAD = timing::PORT_ACCESS + timing::FIRMWARE_FRAME_TURNAROUND / 10;

struct promise_case {
    const char* name;
    vtime others_ahead; // how far the other participants keep ahead of the station
    std::function<void(rig&)> act;
};

const promise_case CASES[] = {
    {"card_idle_then_a_poll", OTHERS_AHEAD, [](rig& r) { r.poll_other(); }},
    {"a_poll_while_a_poll_is_on_the_network", OTHERS_AHEAD,
     [](rig& r) {
         r.poll_other();
         r.state = "a poll on the network";
         r.poll_other();
     }},
    {"frame_turnaround_pending", OTHERS_AHEAD,
     [](rig& r) {
         net_frame poll{};
         poll.type = net_frame::kind::poll;
         poll.from = OTHER;
         poll.to = OWN;
         // The earliest a frame from another station may arrive: the horizon.
         r.clock.at_remote(r.gate->horizon(), 2, 0, [&r, poll] {
             r.state = "a frame's turnaround pending";
             r.medium.arrive(poll);
         });
     }},
    {"a_frame_from_the_ring_at_the_horizon", JUST_AHEAD,
     [](rig& r) {
         // One of the others sends a poll to arrive at the soonest it may:
         // its own promise, the station's horizon (once their clocks have
         // left 0 behind, just ahead).
         for (int i = 0; i < 5; ++i)
             r.step();
         EXPECT_EQ(r.gate->horizon(), r.clock.now() + JUST_AHEAD - timing::PORT_ACCESS);
         net_frame poll{};
         poll.type = net_frame::kind::poll;
         poll.from = OTHER;
         poll.to = OWN;
         std::uint8_t packed[BP_MAX_PAYLOAD];
         const std::size_t size = net_frame_pack(poll, packed);
         const bp_message head{bp_kind::frame, static_cast<std::uint16_t>(size), 2, r.other->seen_promise(2), 0};
         EXPECT_TRUE(r.other->send(1, head, packed));
     }},
    {"sio_shifting", OTHERS_AHEAD,
     [](rig& r) {
         for (std::uint8_t b : {std::uint8_t{0x18}, std::uint8_t{0x04}, std::uint8_t{0x48}, std::uint8_t{0x05},
                                std::uint8_t{0xEA}, std::uint8_t{0x03}, std::uint8_t{0xC1}, std::uint8_t{0x01},
                                std::uint8_t{0x00}})
             r.sio_out(SIO_CONTROL, b);
         r.sio_out(SIO_DATA, 'A');
         r.state = "the SIO shifting";
         r.sio_out(SIO_DATA, 'B');
         r.poll_other();
     }},
};

class backplane_promise : public ::testing::TestWithParam<promise_case> {};

TEST_P(backplane_promise, nothing_sent_arrives_before_what_the_station_promised) {
    rig r(GetParam().others_ahead);
    // Idle, the promise reaches past the lookahead by the three doorbell
    // bytes and the firmware's command, or by the turnaround to what may
    // arrive at the horizon.
    EXPECT_EQ(r.promised, std::min(2 * timing::PORT_ACCESS + timing::HOST_REACTION,
                                   r.gate->horizon() + timing::ARRIVAL_REACTION) +
                              timing::STATION_LOOKAHEAD);
    GetParam().act(r);
    r.run_on();
    EXPECT_GT(r.far.sent, 0) << "nothing left the station: the case provoked nothing";
}

INSTANTIATE_TEST_SUITE_P(states, backplane_promise, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<promise_case>& row) { return row.param.name; });

} // namespace
