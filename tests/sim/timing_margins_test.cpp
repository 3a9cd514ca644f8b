// The orders the two programs rely on. The programs' waits are counts, so
// each order holds only if the timing figures make the waiting side's count
// last at least twice as long as what it waits for.
//
// The host's part of both sides is measured, not counted by hand: the kit's
// card routines (and the master's station search) run on a scripted machine
// with the card double on the host's clock (tests/support/clocked_card.h),
// which shows not ready after each doorbell byte and answers each command
// the firmware's time after its third doorbell byte, as the card model does.
// What a routine costs is the port accesses and delay steps it made, at
// sim/timing.h's prices. The firmware's and the network's part is computed
// from the same figures. The programs' own counts (the slave's 8 x 10000
// and 5000 delay steps and its 20000 re-reads, the master's 3000 steps) are
// their constants, restated here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "card/commands.h"
#include "card/port.h"
#include "card/transfer.h"
#include "console/terminal.h"
#include "link/link.h"
#include "link/sio.h"
#include "master/master.h"
#include "master/texts.h"
#include "platform/scripted_machine.h"
#include "sim/timing.h"
#include "slave/texts.h"
#include "tests/support/card_double.h"
#include "tests/support/clocked_card.h"

using namespace sim;

namespace {

using namespace timing;

// The slave's counts (slave/network_checks.cpp) and the master's
// (master/interrupt_service.cpp).
constexpr int SLAVE_INTERRUPT_WAITS = 8;
constexpr std::int16_t SLAVE_INTERRUPT_WAIT = 10000;
constexpr std::int16_t SLAVE_TRANSMIT_DELAY = 5000;
constexpr vtime SLAVE_SOCKET_POLL_LIMIT = 20000;
constexpr std::int16_t MASTER_BEFORE_SEARCH_DELAY = 3000;

// The master's search finds the slave last: at the highest address.
constexpr std::int16_t SLAVE_ADDRESS = 63;
constexpr std::int16_t TEST_SOCKET = 1;
const char* const MASTER_RECEPTION_TEXTS[] = {HELLO_SOCKET_1, HELLO_SOCKET_2, HELLO_SOCKET_3, HELLO_SOCKET_4};

// --- the firmware and the network, from the figures ---------------------

// From the third doorbell byte; each counts the firmware's own command time,
// so every figure errs on the long side.
constexpr vtime ABSENT_POLL = FIRMWARE_COMMAND + NET_POLL_TIMEOUT;
constexpr vtime PRESENT_POLL = FIRMWARE_COMMAND + 2 * (frame_time(0) + FIRMWARE_FRAME_TURNAROUND);
constexpr vtime delivered(std::uint16_t bytes) {
    return FIRMWARE_COMMAND + frame_time(bytes) + FIRMWARE_FRAME_TURNAROUND;
}
constexpr vtime acknowledged(std::uint16_t bytes) {
    return delivered(bytes) + frame_time(0) + FIRMWARE_FRAME_TURNAROUND;
}
constexpr vtime retries_exhausted(std::uint16_t bytes) {
    return FIRMWARE_COMMAND + static_cast<vtime>(NET_TRANSMIT_ATTEMPTS) * (frame_time(bytes) + NET_ACK_TIMEOUT);
}

std::uint16_t length_of(const char* text) { return static_cast<std::uint16_t>(std::char_traits<char>::length(text)); }

// A stretch of virtual time and what it is made of, in the system's terms.
struct span {
    vtime time = 0;
    std::string how;
};
span operator+(const span& a, const span& b) { return {a.time + b.time, a.how + " + " + b.how}; }
span times(vtime n, const span& s) { return {n * s.time, std::to_string(n) + " x " + s.how}; }
span figure(vtime time, const std::string& how) { return {time, how}; }

std::string us_text(vtime t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f us", static_cast<double>(t) / static_cast<double>(VT_US));
    return text;
}

// --- the host, by running it ---------------------------------------------

// A host with the clocked card, whose firmware answers a poll of the slave's
// address present and every other poll absent, each command in its time.
// never_answers leaves every reply pending instead.
class host {
public:
    explicit host(bool never_answers = false) {
        firmware.poll_answers[SLAVE_ADDRESS] = REPLY_STATION_PRESENT;
        card.answer_time = [this, never_answers](std::uint16_t block) {
            return never_answers ? clocked_card::NEVER : firmware_time(block);
        };
        machine.attach(card);
        machine.install();
        own_station = 0;
    }

    // What the routine costs, by the accesses it made; then where it started,
    // so that an instant on the card's clock can be taken from it.
    template <typename F> span run(const std::string& what, F routine) {
        const std::size_t ports_before = port_accesses();
        const std::uint64_t steps_before = machine.delay_steps();
        started = card.now();
        routine();
        const std::size_t ports = port_accesses() - ports_before;
        const std::uint64_t steps = machine.delay_steps() - steps_before;
        std::string how = what + " (";
        if (ports != 0)
            how += std::to_string(ports) + " port accesses";
        if (ports != 0 && steps != 0)
            how += ", ";
        if (steps != 0)
            how += std::to_string(steps) + " delay steps";
        return {static_cast<vtime>(ports) * PORT_ACCESS + static_cast<vtime>(steps) * DELAY_STEP, how + ")"};
    }

    // The instants of the run's commands' third doorbell bytes, from its start.
    std::vector<vtime> rung_since_start() const {
        std::vector<vtime> at;
        for (const clocked_card::rung_command& c : card.rung())
            if (c.at >= started)
                at.push_back(c.at - started);
        return at;
    }

    scripted_machine machine;
    card_double firmware;
    clocked_card card{firmware};

private:
    vtime firmware_time(std::uint16_t block) const {
        const auto at = [this, block](int offset) {
            return firmware.buffer[static_cast<std::size_t>((block + offset) & 0xFFF)];
        };
        switch (at(0)) {
        case CMD_POLL: return at(4) == SLAVE_ADDRESS ? PRESENT_POLL : ABSENT_POLL;
        case CMD_MEMORY: return FIRMWARE_MEMORY_COMMAND;
        case CMD_TRANSMIT: return acknowledged(static_cast<std::uint16_t>(at(8) << 8 | at(9)));
        default: return FIRMWARE_COMMAND;
        }
    }
    std::size_t port_accesses() const {
        return machine.of_kind(hw_access_kind::port_in).size() + machine.of_kind(hw_access_kind::port_out).size();
    }

    vtime started = 0;
};

span delay_steps(std::int16_t count) {
    host h;
    return h.run("delay_loop(" + std::to_string(count) + ")", [count] { delay_loop(count); });
}

// The end of a text on the link as the master's request loop meets it: the
// RR0 read that sees a character and the read of the 0x00.
span link_text_end() {
    host h;
    h.machine.script_in(LINK_CONTROL_PORT, {SIO_RR0_RX_CHARACTER_AVAILABLE});
    h.machine.script_in(LINK_DATA_PORT, {0x00});
    return h.run("link_receive of the 0x00", [] { link_receive(); });
}

span master_search() {
    host h;
    return h.run("find_station up to address 63", [] { find_station(); });
}

// A transmission from its first access until the message is in the far
// card's receive socket: the host's part up to the third doorbell byte, then
// the firmware's and the network's.
span transmit_until_delivered(const char* text) {
    host h;
    const span whole = h.run("card_transmit", [text] { card_transmit(SLAVE_ADDRESS, TEST_SOCKET, text); });
    const std::vector<vtime> rung = h.rung_since_start();
    const std::uint16_t n = length_of(text);
    return {rung.at(0) + delivered(n), "card_transmit of " + std::to_string(n) + " bytes up to its doorbell (" +
                                           us_text(rung.at(0)) + " of " + whole.how + ") + its delivery"};
}

span open_socket() {
    host h;
    return h.run("card_open_socket", [] { card_open_socket(TEST_SOCKET); });
}

// card_receive of a socket that is open with nothing coming: its first read
// and every read of its wait.
span receive_window(std::int16_t socket) {
    host h;
    card_open_socket(socket);
    return h.run("card_receive(" + std::to_string(socket) + ")", [socket] { card_receive(socket); });
}

span socket_state_read() {
    host h;
    return h.run("card_socket_state", [] { card_socket_state(TEST_SOCKET); });
}

// The longest time between two deliveries of the master's four reception
// messages, sent one after the other, each acknowledged.
span master_next_delivery() {
    host h;
    h.run("the reception messages", [] {
        std::int16_t socket = TEST_SOCKET;
        for (const char* text : MASTER_RECEPTION_TEXTS)
            card_transmit(SLAVE_ADDRESS, socket++, text);
    });
    const std::vector<vtime> rung = h.rung_since_start();
    vtime longest = 0;
    std::size_t after = 0;
    for (std::size_t k = 0; k + 1 < rung.size(); ++k) {
        const vtime gap = rung[k + 1] + delivered(length_of(MASTER_RECEPTION_TEXTS[k + 1])) -
                          (rung[k] + delivered(length_of(MASTER_RECEPTION_TEXTS[k])));
        if (gap > longest) {
            longest = gap;
            after = k;
        }
    }
    return {longest, "from the delivery of \"" + std::string(MASTER_RECEPTION_TEXTS[after]) +
                         "\" to that of the next, by card_transmit on " + std::to_string(rung.size()) + " doorbells"};
}

// How long a command's reply wait lasts on a card that never answers,
// counted from the third doorbell byte, as the firmware's time is.
template <typename F> span reply_wait(const std::string& what, F routine) {
    host h(true);
    const span whole = h.run(what, routine);
    const std::vector<vtime> rung = h.rung_since_start();
    return {whole.time - rung.at(0), "the reply wait of " + whole.how + " after its doorbell"};
}

span memory_reply_wait() { return reply_wait("card_read_memory", [] { card_read_memory(0xE1); }); }
span poll_reply_wait() { return reply_wait("card_poll_station", [] { card_poll_station(SLAVE_ADDRESS); }); }
span transmit_reply_wait() {
    return reply_wait("card_transmit", [] { card_transmit(SLAVE_ADDRESS, TEST_SOCKET, TEST_MESSAGE); });
}

// --- the orders ------------------------------------------------------------

struct order {
    const char* name;
    const char* what;
    span (*window)(); // how long the waiting side's count lasts
    span (*needed)(); // how long what it waits for takes, at the longest
};
void PrintTo(const order& row, std::ostream* os) { *os << row.name; }

const order ORDERS[] = {
    {"interrupt_wait_covers_master_delay_search_and_transmission",
     "the slave's 8 x 10000 delay steps vs the master's 3000 steps, its search and its message",
     [] { return times(SLAVE_INTERRUPT_WAITS, delay_steps(SLAVE_INTERRUPT_WAIT)); },
     [] {
         return link_text_end() + delay_steps(MASTER_BEFORE_SEARCH_DELAY) + master_search() +
                transmit_until_delivered(HELLO_INTERRUPT) + figure(DELAY_STEP, "the slave's next delay step");
     }},
    {"transmission_delay_covers_master_opening_its_socket",
     "the slave's 5000 delay steps vs the master opening its socket after the request",
     [] { return delay_steps(SLAVE_TRANSMIT_DELAY); }, [] { return link_text_end() + open_socket(); }},
    {"master_message_wait_covers_slave_delay_and_transmission",
     "the master's reads of socket 1 vs the slave's 5000 delay steps and its alphabet",
     [] { return receive_window(TEST_SOCKET); },
     [] { return delay_steps(SLAVE_TRANSMIT_DELAY) + transmit_until_delivered(TEST_MESSAGE); }},
    {"reception_rereads_cover_master_search_and_first_transmission",
     "the slave's 1 + 20000 reads of socket 1's state vs the master's search and first message",
     [] { return times(1 + SLAVE_SOCKET_POLL_LIMIT, socket_state_read()); },
     [] { return link_text_end() + master_search() + transmit_until_delivered(HELLO_SOCKET_1); }},
    {"reception_collect_covers_master_next_transmission",
     "the slave's reads of the next socket vs the master's next message",
     [] { return receive_window(TEST_SOCKET + 1); }, master_next_delivery},
    {"reply_wait_covers_memory_command", "the reply wait vs a card-processor memory command", memory_reply_wait,
     [] { return figure(FIRMWARE_MEMORY_COMMAND, "the firmware's memory command"); }},
    {"reply_wait_covers_absent_poll", "the reply wait vs a poll nobody answers", poll_reply_wait,
     [] { return figure(ABSENT_POLL, "the firmware's command and the poll time-out"); }},
    {"reply_wait_covers_present_poll", "the reply wait vs a poll a station answers", poll_reply_wait,
     [] { return figure(PRESENT_POLL, "the firmware's command, the poll and its answer"); }},
    {"reply_wait_covers_acknowledged_transmission", "the reply wait vs the alphabet sent and acknowledged",
     transmit_reply_wait,
     [] { return figure(acknowledged(length_of(TEST_MESSAGE)), "the alphabet's frame and its ack"); }},
    {"reply_wait_covers_exhausted_retries", "the reply wait vs every attempt of the alphabet unanswered",
     transmit_reply_wait,
     [] { return figure(retries_exhausted(length_of(TEST_MESSAGE)), "every attempt and its ack time-out"); }},
    {"poll_timeout_covers_present_answer", "the card's poll time-out vs a present station's answer",
     [] { return figure(NET_POLL_TIMEOUT, "the poll time-out"); },
     [] {
         return figure(frame_time(0) + FIRMWARE_FRAME_TURNAROUND + frame_time(0), "the poll, the far turnaround, the answer");
     }},
    {"ack_timeout_covers_acknowledgement", "the card's ack time-out vs the far card's acknowledgement",
     [] { return figure(NET_ACK_TIMEOUT, "the ack time-out"); },
     [] { return figure(FIRMWARE_FRAME_TURNAROUND + frame_time(0), "the far turnaround and the ack"); }},
};

class timing_margins : public ::testing::TestWithParam<order> {};

TEST_P(timing_margins, at_least_two) {
    const order& o = GetParam();
    const span window = o.window();
    const span needed = o.needed();
    ASSERT_GT(needed.time, 0u) << o.what;
    const double margin = static_cast<double>(window.time) / static_cast<double>(needed.time);
    char line[256];
    std::snprintf(line, sizeof line, "margin %5.2f  %s: %s against %s", margin, o.what, us_text(window.time).c_str(),
                  us_text(needed.time).c_str());
    std::printf("%s\n", line);
    char value[32];
    std::snprintf(value, sizeof value, "%.2f", margin);
    RecordProperty("margin", value);
    if (window.time < 2 * needed.time)
        ADD_FAILURE() << line << "\n  the wait: " << window.how << "\n  what it waits for: " << needed.how;
}

INSTANTIATE_TEST_SUITE_P(orders, timing_margins, ::testing::ValuesIn(ORDERS),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(timing_figures, link_character_time_is_ten_and_a_half_bits_at_9600_baud) {
    EXPECT_EQ(LINK_CLOCK_HZ / LINK_CLOCK_MODE, 9600u);
    EXPECT_EQ(LINK_CHARACTER_TIME, 1'093'750u) << "10.5 bits of 1/9600 s, in ns";
    EXPECT_LE(STATION_LOOKAHEAD, LINK_CHARACTER_TIME);
    EXPECT_LE(STATION_LOOKAHEAD, NET_FRAME_LATENCY);
}

} // namespace
