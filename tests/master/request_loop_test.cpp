// The master's start-up and request loop: the board, then one service per
// request read off the link, every other text ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/master/master_world.h"
#include "tests/support/row_name.h"
#include "tests/support/screen_golden.h"

using namespace sim;

namespace {

// Runs master_main until it has waited idle on the link for a while.
class RequestLoop : public MasterWorld {
public:
    // The loop has no return of its own, so the link double ends it by throwing link_peer::idle
    // once its idle limit is used up. Whatever the master is to read must be fed, and any callback
    // set, before this call.
    void run_master() {
        peer.idle_limit = 1000;
        EXPECT_THROW(master_main(0, nullptr), link_peer::idle) << "the master waits for requests for ever";
    }

    // Which services ran, in order: each one's first distinctive card command.
    std::string services;
    // Adds one letter per service to the string. The transmission service is known by its 0xF0
    // command. The other two both begin with a station search, so only the text they send tells
    // them apart. Reception sends four texts, and only the first is matched, which keeps it to one
    // R per run.
    void watch_services() {
        card.on_command = [this](std::uint8_t code) {
            if (code == 0xF0)
                services += "T";
        };
        card.on_transmit = [this](const card_double::transmission& t) {
            if (t.text == "Hello there sucker !")
                services += "I";
            if (t.text == "Hello there chan one !")
                services += "R";
        };
    }
};

TEST_F(RequestLoop, StartUpShowsTheBoardWithIdleHighlighted) {
    run_master();
    EXPECT_SCREEN(screen(), "master_board_start");
    // 0x08 has only bit 3 set, so that one interrupt line is masked and the other seven stay open.
    EXPECT_EQ(pic.mask, 0x08) << "the card line is masked for good";
}

struct request_case {
    const char* name;
    std::vector<std::string> texts;
    std::string services; // I interrupt, T transmission, R reception
};

void PrintTo(const request_case& row, std::ostream* os) { *os << row.name; }

// Together the rows pin the rule: exactly five characters, the first being 1, 2 or 3. "1111" and
// "111111" fail on length, "66666" on its digit, and "2xyzw" passes because the other four
// characters are not examined.
const request_case REQUEST_CASES[] = {
    {"AttentionStartsNothing", {"XXX"}, ""},
    {"FoursAndFivesStartNothing", {"44444", "55555"}, ""},
    {"WrongLengthsAndDigits", {"1111", "111111", "66666", "", "XXX22222"}, ""},
    {"SlaveOrder", {"XXX", "11111", "XXX", "22222", "XXX", "33333"}, "ITR"},
    {"SameRequestTwice", {"22222", "22222"}, "TT"},
    {"OutOfOrder", {"33333", "11111"}, "RI"},
    {"FirstCharacterDecides", {"2xyzw", "3\x01\x02\x03\x04"}, "TR"},
};

class Requests : public RequestLoop, public ::testing::WithParamInterface<request_case> {};

TEST_P(Requests, RunOneServicePerRequest) {
    const auto& c = GetParam();
    // All texts are queued before the master starts; it takes them in this order and goes idle
    // after the last.
    for (const auto& t : c.texts)
        peer.feed(t);
    watch_services();
    run_master();
    EXPECT_EQ(services, c.services) << "services run, in order";
}

INSTANTIATE_TEST_SUITE_P(Texts, Requests, ::testing::ValuesIn(REQUEST_CASES), row_name{});

TEST_F(RequestLoop, TextsThatAreNoRequestLeaveTheScreenAlone) {
    peer.feed("XXX");
    peer.feed("44444");
    peer.feed("55555");
    run_master();
    EXPECT_SCREEN(screen(), "master_board_start");
    EXPECT_TRUE(peer.texts_sent.empty()) << "no answer goes back";
}

TEST_F(RequestLoop, ReadRequestAppliesTheRequestRuleToTheLinkText) {
    peer.feed("3abcd");
    peer.feed("XXX");
    // A request comes back as its number, here 3 from "3abcd", and a text that is no request as
    // -1.
    EXPECT_EQ(read_request(), 3);
    EXPECT_EQ(read_request(), -1);
}

TEST_F(RequestLoop, Q9WarningFollowsTheBoard) {
    // The byte at 0040:0001 is set before start-up because the warning depends on it. The rest of
    // the board must stay as usual, so the expected screen is the normal one with row 17 added.
    machine.memory(0x0040, 0x0001) = 2;
    run_master();
    screen_rows expected = master_board();
    expected[17] = "help, I'm trapped in a Q9 !";
    EXPECT_TRUE(screen_is(screen(), expected));
    // Port 0x02 must be neither read nor written on this path; the two counts are added so that
    // one zero covers both directions.
    EXPECT_EQ(machine.count(hw_access_kind::port_in, 0x02) + machine.count(hw_access_kind::port_out, 0x02), 0u);
}

} // namespace
