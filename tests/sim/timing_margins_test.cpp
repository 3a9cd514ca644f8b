// The orders the two programs rely on, computed from the timing figures and
// from the port accesses the card routines make. The programs' waits are
// counts, so each order holds only if the figures make the waiting side's
// count last at least twice as long as what it waits for.
//
// Access counts, from the card interface's algorithms:
//   card_set_address       2 writes
//   card_begin_command     set_address + REPLY_PENDING + set_address + 4 frame bytes = 9 writes
//   card_ring (ready)      3 status reads + 3 doorbell writes, plus the status reads
//                          that find the card busy after each of the first two bytes
//   card_await_reply       set_address + reads until the answer + 1 read
//   card_poll_station      begin_command + 1 operand + ring + await_reply
//   card_open_socket       begin_command + 7 operands + ring + await_reply
//   card_transmit          set_address + n text bytes + set_address + 4 header bytes
//                          + set_address + 12 block bytes + ring, then await_reply
//   card_socket_state      set_address + 1 read
//   card_receive           set_address + 1 read + up to 1000 reads
//   link_receive's end     the RR0 read that sees the 0x00 and the data read
// A wait of reads costs one port access per read, whatever it waits for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <cstdio>
#include <string>

#include "sim/timing.h"

using namespace sim;

namespace {

using namespace timing;

constexpr vtime ceil_div(vtime a, vtime b) { return (a + b - 1) / b; }
constexpr vtime accesses(vtime n) { return n * PORT_ACCESS; }

constexpr vtime SET_ADDRESS = 2;
constexpr vtime BEGIN_COMMAND = SET_ADDRESS + 1 + SET_ADDRESS + 4;
constexpr vtime RING = 3 + 3 + 2 * ceil_div(DOORBELL_BYTE_BUSY, PORT_ACCESS);
constexpr vtime await_reply(vtime answer) { return SET_ADDRESS + std::max<vtime>(1, ceil_div(answer, PORT_ACCESS)) + 1; }
constexpr vtime LINK_TEXT_END = 2;

// The firmware's answers, counted from the third doorbell byte. Each counts
// the firmware's own command time, so every figure errs on the long side.
constexpr vtime frame_time(vtime bytes) { return NET_FRAME_LATENCY + bytes * NET_BYTE_TIME; }
constexpr vtime ABSENT_POLL = FIRMWARE_COMMAND + NET_POLL_TIMEOUT;
constexpr vtime PRESENT_POLL = FIRMWARE_COMMAND + 2 * (frame_time(0) + FIRMWARE_FRAME_TURNAROUND);
constexpr vtime delivered(vtime bytes) { return FIRMWARE_COMMAND + frame_time(bytes) + FIRMWARE_FRAME_TURNAROUND; }
constexpr vtime acknowledged(vtime bytes) { return delivered(bytes) + frame_time(0) + FIRMWARE_FRAME_TURNAROUND; }
constexpr vtime retries_exhausted(vtime bytes) {
    return FIRMWARE_COMMAND + static_cast<vtime>(NET_TRANSMIT_ATTEMPTS) * (frame_time(bytes) + NET_ACK_TIMEOUT);
}

// Whole routines, in time.
constexpr vtime poll_station(vtime answer) { return accesses(BEGIN_COMMAND + 1 + RING + await_reply(answer)); }
constexpr vtime OPEN_SOCKET = accesses(BEGIN_COMMAND + 7 + RING + await_reply(FIRMWARE_COMMAND));
constexpr vtime FULL_SEARCH = 63 * poll_station(ABSENT_POLL) + poll_station(PRESENT_POLL); // slave at 63
constexpr vtime transmit_until_delivered(vtime bytes) {
    return accesses(SET_ADDRESS + bytes + SET_ADDRESS + 4 + SET_ADDRESS + 12 + RING) + delivered(bytes);
}
constexpr vtime CARD_RECEIVE_WINDOW = accesses(SET_ADDRESS + 1 + 1000);

// The texts on the network: the alphabet, and the master's longest messages.
constexpr vtime ALPHABET = 26;
constexpr vtime SUCKER = 20;   // "Hello there sucker !"
constexpr vtime CHAN_ONE = 22; // "Hello there chan one !"
constexpr vtime CHAN_LONGEST = 24;

struct order {
    const char* name;
    const char* what;
    vtime window; // how long the waiting side's count lasts
    vtime needed; // how long what it waits for takes, at the longest
};
void PrintTo(const order& row, std::ostream* os) { *os << row.name; }

const order ORDERS[] = {
    {"interrupt_wait_covers_master_delay_search_and_transmission",
     "slave's 8 x 10000 delay steps vs master's 3000 steps, a full search of 64 addresses and its message",
     8 * 10000 * DELAY_STEP,
     accesses(LINK_TEXT_END) + 3000 * DELAY_STEP + FULL_SEARCH + transmit_until_delivered(SUCKER) + DELAY_STEP},
    {"transmission_delay_covers_master_opening_its_socket",
     "slave's 5000 delay steps vs master's socket open after the request",
     5000 * DELAY_STEP, accesses(LINK_TEXT_END) + OPEN_SOCKET},
    {"master_message_wait_covers_slave_delay_and_transmission",
     "master's 1 + 1000 reads of socket 1 vs slave's 5000 delay steps and its alphabet",
     CARD_RECEIVE_WINDOW, 5000 * DELAY_STEP + transmit_until_delivered(ALPHABET)},
    {"reception_rereads_cover_master_search_and_first_transmission",
     "slave's 1 + 20000 reads of socket 1's state vs master's full search and first message",
     (1 + 20000) * accesses(SET_ADDRESS + 1),
     accesses(LINK_TEXT_END) + FULL_SEARCH + transmit_until_delivered(CHAN_ONE)},
    {"reception_collect_covers_master_next_transmission",
     "slave's 1 + 1000 reads of the next socket vs the rest of one master message and the next",
     CARD_RECEIVE_WINDOW,
     (acknowledged(CHAN_LONGEST) - delivered(CHAN_LONGEST)) + accesses(2) + transmit_until_delivered(CHAN_LONGEST)},
    {"reply_wait_covers_memory_command", "1000 reply reads vs a card-processor memory command", accesses(1000),
     FIRMWARE_MEMORY_COMMAND},
    {"reply_wait_covers_absent_poll", "1000 reply reads vs a poll nobody answers", accesses(1000), ABSENT_POLL},
    {"reply_wait_covers_present_poll", "1000 reply reads vs a poll a station answers", accesses(1000), PRESENT_POLL},
    {"reply_wait_covers_acknowledged_transmission", "1000 reply reads vs the alphabet sent and acknowledged",
     accesses(1000), acknowledged(ALPHABET)},
    {"reply_wait_covers_exhausted_retries", "1000 reply reads vs every attempt of the alphabet unanswered",
     accesses(1000), retries_exhausted(ALPHABET)},
    {"poll_timeout_covers_present_answer", "the card's poll time-out vs a present station's answer",
     NET_POLL_TIMEOUT, frame_time(0) + FIRMWARE_FRAME_TURNAROUND + frame_time(0)},
    {"ack_timeout_covers_acknowledgement", "the card's ack time-out vs the far card's acknowledgement",
     NET_ACK_TIMEOUT, FIRMWARE_FRAME_TURNAROUND + frame_time(0)},
};

class timing_margins : public ::testing::TestWithParam<order> {};

TEST_P(timing_margins, at_least_two) {
    const order& o = GetParam();
    const double margin = static_cast<double>(o.window) / static_cast<double>(o.needed);
    char line[256];
    std::snprintf(line, sizeof line, "margin %5.2f  %s: %.1f us against %.1f us", margin, o.what,
                  static_cast<double>(o.window) / VT_US, static_cast<double>(o.needed) / VT_US);
    std::printf("%s\n", line);
    char value[32];
    std::snprintf(value, sizeof value, "%.2f", margin);
    RecordProperty("margin", value);
    EXPECT_GE(o.window, 2 * o.needed) << line;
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
