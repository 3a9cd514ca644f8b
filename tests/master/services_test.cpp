// The master's board through its services, the station search and what the
// interrupt and reception services send.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/master/master_world.h"
#include "tests/support/row_name.h"

using namespace sim;

namespace {

constexpr int NO_ANSWER = card_double::NO_ANSWER;

// Makes the slave's address answer 0x01, which the station search takes as nobody there.
void no_station(MasterWorld& w) { w.card.poll_answers[SLAVE] = 0x01; }

// One run of the board: the world is arranged, the services are called in order, and then row 20
// and the highlighted rows are compared. Only the state after the last service is checked.
struct board_case {
    const char* name;
    std::function<void(MasterWorld&)> world;
    std::vector<void (*)()> services;
    std::string row20;
    screen_rows reverse;
};

void PrintTo(const board_case& row, std::ostream* os) { *os << row.name; }

// Row 10 is the idle label, and 12, 14 and 16 belong to interrupt, transmission and reception. The
// interrupt service leaves row 10 normal, and reception highlights it again. A failed service
// leaves its own label highlighted. In the last row the first message differs at index 12, giving
// the 22 characters "data error at 12 m - Q"; the second run finds no message and writes 21
// characters over them, so the Q survives.
const board_case BOARD_CASES[] = {
    {"StartUp", [](MasterWorld&) {}, {}, "", highlighted({10})},
    {"InterruptMessageSent", [](MasterWorld&) {}, {serve_interrupt_test}, "", highlighted({})},
    {"InterruptNoStation", no_station, {serve_interrupt_test}, NO_NODE, highlighted({12})},
    {"TransmissionYes", [](MasterWorld& w) { w.slave_sends(ALPHABET); }, {serve_transmission_test}, "",
     highlighted({10})},
    {"TransmissionTimedOut", [](MasterWorld&) {}, {serve_transmission_test}, "get message timed out",
     highlighted({10, 14})},
    {"TransmissionDataError", [](MasterWorld& w) { w.slave_sends("abcXefghijklmnopqrstuvwxyz"); },
     {serve_transmission_test}, "data error at 3 d - X", highlighted({10, 14})},
    {"ReceptionSent", [](MasterWorld&) {}, {serve_reception_test}, "", highlighted({10})},
    {"ReceptionNoStation", no_station, {serve_reception_test}, NO_NODE, highlighted({10, 16})},
    {"ReceptionAllTransmissionsFail", [](MasterWorld& w) { w.card.transmit_status = NO_ANSWER; },
     {serve_reception_test}, "", highlighted({10})},
    {"IdleNormalUntilReception", [](MasterWorld& w) { w.slave_sends(ALPHABET); },
     {serve_interrupt_test, serve_transmission_test}, "", highlighted({})},
    {"FullSlaveRun", [](MasterWorld& w) { w.slave_sends(ALPHABET); },
     {serve_interrupt_test, serve_transmission_test, serve_reception_test}, "", highlighted({10})},
    {"InterruptRedrawClearsAFailure", [](MasterWorld&) {}, {serve_transmission_test, serve_interrupt_test}, "",
     highlighted({})},
    // The later message is written over the earlier one; its tail stays.
    {"TwoFailingTransmissions", [](MasterWorld& w) { w.slave_sends("abcdefghijklQ"); },
     {serve_transmission_test, serve_transmission_test}, "get message timed outQ", highlighted({10, 14})},
};

class BoardStates : public MasterWorld, public ::testing::WithParamInterface<board_case> {};

TEST_P(BoardStates, LabelsAndRow20AfterEachService) {
    const auto& c = GetParam();
    // The world is arranged before start-up, so card and slave are already in their final state
    // when the first service runs.
    c.world(*this);
    start_up();
    for (auto service : c.services)
        service();
    // The text and the highlighting are compared separately, because a label can be right in its
    // wording and wrong in its reverse state.
    EXPECT_TRUE(screen_is(screen(), master_board(c.row20)));
    EXPECT_TRUE(reverse_is(screen(), c.reverse));
    EXPECT_TRUE(screen().cursor_hidden());
}

INSTANTIATE_TEST_SUITE_P(Services, BoardStates, ::testing::ValuesIn(BOARD_CASES), row_name{});

// While a service runs, its label is highlighted: seen at the service's
// first card command.
struct running_case {
    const char* name;
    void (*service)();
    screen_rows reverse;
};

void PrintTo(const running_case& row, std::ostream* os) { *os << row.name; }

// The interrupt service turns row 10 off before its first command, so row 12 stands alone; the
// other two leave row 10 highlighted beside their own label.
const running_case RUNNING_CASES[] = {
    {"Interrupt", serve_interrupt_test, highlighted({12})},
    {"Transmission", serve_transmission_test, highlighted({10, 14})},
    {"Reception", serve_reception_test, highlighted({10, 16})},
};

class RunningStates : public MasterWorld, public ::testing::WithParamInterface<running_case> {};

TEST_P(RunningStates, HighlightTheServicesLabel) {
    const auto& c = GetParam();
    start_up();
    bool seen = false;
    // Only the first command is examined, since the label may change again before the service
    // ends. The flag lets later commands pass unchecked.
    card.on_command = [&](std::uint8_t) {
        if (seen)
            return;
        seen = true;
        EXPECT_TRUE(reverse_is(screen(), c.reverse)) << "at the service's first card command";
        EXPECT_TRUE(screen_is(screen(), master_board()));
    };
    c.service();
    // Without this a service that gave no card command would pass, as the checks sit inside the
    // callback.
    EXPECT_TRUE(seen);
}

INSTANTIATE_TEST_SUITE_P(Services, RunningStates, ::testing::ValuesIn(RUNNING_CASES), row_name{});

// --- the station search ----------------------------------------------------

struct search_case {
    const char* name;
    // Addresses not listed here are filled with 0x01 by the test.
    std::vector<std::pair<int, int>> answers; // address, poll answer (all others: nobody)
    // 64 means not found: it is one past the highest address, 63.
    std::int16_t found;
    // The search stops at the first station present, so this is found + 1 on success, such as 13
    // polls for address 12, and 64 when nobody answers.
    std::size_t polls;
};

void PrintTo(const search_case& row, std::ostream* os) { *os << row.name; }

// Only 0xC0 counts as present. The last row offers a time-out, 0xC1 and 0x00, and the search must
// pass over all three. LowestOfTwo lists address 40 first to show that the order of the list has
// no influence.
const search_case SEARCH_CASES[] = {
    {"SlaveAt0", {{0, 0xC0}}, 0, 1},
    {"SlaveAt5", {{5, 0xC0}}, 5, 6},
    {"SlaveAt63", {{63, 0xC0}}, 63, 64},
    {"LowestOfTwo", {{40, 0xC0}, {12, 0xC0}}, 12, 13},
    {"Nobody", {}, 64, 64},
    {"TimeOutsAndOtherAnswersAreNobody", {{1, NO_ANSWER}, {2, 0xC1}, {3, 0x00}}, 64, 64},
};

class StationSearch : public MasterWorld, public ::testing::WithParamInterface<search_case> {};

TEST_P(StationSearch, FindsTheLowestPresentAddress) {
    const auto& c = GetParam();
    // Empties the network first, so that the slave of the usual world cannot be found by accident.
    card.poll_answers.fill(0x01);
    for (const auto& [address, answer] : c.answers)
        card.poll_answers[static_cast<std::size_t>(address)] = answer;
    start_up();
    EXPECT_EQ(find_station(), c.found);
    // Counts commands of every code, so it also shows that neither start-up nor the search gave
    // the card any other command.
    EXPECT_EQ(card.codes.size(), c.polls) << "polls made";
}

INSTANTIATE_TEST_SUITE_P(Networks, StationSearch, ::testing::ValuesIn(SEARCH_CASES), row_name{});

// --- what the services send ------------------------------------------------

using sent_list = std::vector<std::pair<std::uint8_t, std::string>>; // socket byte, text

// Reduces the card's record to socket byte and text for a single comparison, checking destination
// and source on the way. Those checks are EXPECTs, so a wrong station is reported and the list is
// still completed.
sent_list sent_of(const card_double& card, std::uint8_t station) {
    sent_list out;
    for (const auto& t : card.sent) {
        EXPECT_EQ(t.station, station) << "destination of \"" << t.text << "\"";
        EXPECT_EQ(t.source, 0) << "the master's own_station stays 0";
        out.emplace_back(t.socket_byte, t.text);
    }
    return out;
}

TEST_F(MasterWorld, InterruptServiceWaitsThenSendsOneMessageToSocket1) {
    start_up();
    std::uint64_t delays_at_first_poll = 0;
    // Notes the delay count at the first poll only; the zero test keeps later polls from
    // overwriting it.
    card.on_command = [&](std::uint8_t code) {
        if (code == 0x02 && delays_at_first_poll == 0)
            delays_at_first_poll = machine.delay_steps();
    };
    serve_interrupt_test();
    EXPECT_EQ(delays_at_first_poll, 3000u) << "delay steps before the station search";
    // Socket 1 appears as 0x80, and each further socket adds 0x10, up to 0xB0 for socket 4.
    EXPECT_EQ(sent_of(card, SLAVE), (sent_list{{0x80, "Hello there sucker !"}}));
    EXPECT_TRUE(peer.texts_sent.empty()) << "nothing on the link";
}

TEST_F(MasterWorld, ReceptionServiceSendsOneTextToEachSocketInTurn) {
    // The failing status is set to show that the service goes on: all four texts must still be
    // sent.
    card.transmit_status = 0x85; // not looked at
    start_up();
    serve_reception_test();
    EXPECT_EQ(sent_of(card, SLAVE), (sent_list{{0x80, "Hello there chan one !"},
                                               {0x90, "Hello there chan two !"},
                                               {0xA0, "Hello there chan three !"},
                                               {0xB0, "Hello there chan four !"}}));
    EXPECT_EQ(machine.delay_steps(), 0u) << "no delay before the search";
}

TEST_F(MasterWorld, NoStationMeansNoTransmission) {
    card.poll_answers[SLAVE] = 0x01;
    start_up();
    serve_interrupt_test();
    serve_reception_test();
    EXPECT_TRUE(card.sent.empty());
    // Two services with 64 polls each give 128. As every command is counted, the total also rules
    // out a transmit command after a failed search.
    EXPECT_EQ(card.codes.size(), 128u) << "all 64 addresses polled by each service";
}

} // namespace
