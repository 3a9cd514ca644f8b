#pragma once
// The master's machine for tests: a type-0 host, the card double with the
// slave somewhere on the network, the far end of the link and the console on
// the terminal model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "card/commands.h"
#include "console/banner.h"
#include "link/link.h"
#include "machine/machine.h"
#include "master/master.h"
#include "master/receive_buffers.h"
#include "tests/support/card_double.h"
#include "tests/support/console_capture.h"
#include "tests/support/link_peer.h"
#include "tests/support/pic_double.h"
#include "tests/support/screen_rows.h"

inline constexpr int SLAVE = 5; // the slave's address on the network
inline const std::string ALPHABET = "abcdefghijklmnopqrstuvwxyz";

inline const std::string MASTER_BANNER_ROW =
    std::string(MAKER_NOTICE) + "  Network Packetmover Card Test    MASTER STATION       QUORLA V 1.0";
inline const std::string NO_NODE = "unable to service transmission request - can't find node";

// The master board's text with row 20 as given (labels are trimmed of their trailing blanks).
inline screen_rows master_board(const std::string& row20 = "") {
    screen_rows rows = {
        {1, MASTER_BANNER_ROW},
        {10, std::string(29, ' ') + "        IDLE"},
        {12, std::string(29, ' ') + "   INTERRUPT TEST"},
        {14, std::string(29, ' ') + "  TRANSMISSION TEST"},
        {16, std::string(29, ' ') + "    RECEPTION TEST"},
    };
    if (!row20.empty())
        rows[20] = row20;
    return rows;
}

// Reverse video on the labels given by row (10, 12, 14, 16): each covers columns 30 to 51.
inline screen_rows highlighted(std::initializer_list<int> label_rows) {
    screen_rows rows;
    for (int r : label_rows)
        rows[r] = marks(30, 22);
    return rows;
}

class MasterWorld : public ::testing::Test {
public:
    void SetUp() override {
        own_station = 0;
        machine_type = pic_command_port = pic_mask_port = card_irq_bit = 0;
        std::memset(rx_buffer, 0, sizeof rx_buffer);
        std::memset(link_buffer, 0, sizeof link_buffer);
        machine.memory(0x0040, 0x0001) = 0;
        machine.attach(card);
        machine.attach(peer);
        machine.attach(pic);
        machine.install();
        card.poll_answers[SLAVE] = 0xC0;
    }

    // The board drawn and the machine set up, as master_main has them.
    void start_up() {
        draw_master_board();
        machine_setup();
        link_init();
    }

    // The slave's message arrives on socket 1 once the service has opened it.
    void slave_sends(const std::string& text) { card.deliver_after_reads(1, 63, text, 3); }

    const sim::console_model& screen() const { return console.screen(); }

    scripted_machine machine;
    card_double card;
    link_peer peer;
    pic_double pic{machine, 0x00, 0x02, 0x08};
    console_capture console;
};
