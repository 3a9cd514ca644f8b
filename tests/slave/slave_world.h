#pragma once
// The slave's machine for tests: a type-0 host with its interrupt
// controller, the card double, the far end of the link and the console on
// the terminal model. The "good world" plays an operator and a master that
// do everything right; each test spoils what its case needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "card/commands.h"
#include "card/socket_table.h"
#include "console/banner.h"
#include "console/board.h"
#include "link/link.h"
#include "machine/machine.h"
#include "slave/receive_buffers.h"
#include "slave/slave.h"
#include "tests/support/card_double.h"
#include "tests/support/console_capture.h"
#include "tests/support/link_peer.h"
#include "tests/support/pic_double.h"
#include "tests/support/screen_rows.h"

inline constexpr int PEER = 9;          // the master's address
inline constexpr int OWN = 63;          // the slave's switches, all down at the end
inline constexpr std::uint8_t VERSION = 0x2B;

inline const char* const BOARD_LABELS[15] = {
    nullptr, nullptr, nullptr, nullptr,
    "Program initialisation", "Buffer ram data test", "Buffer ram address test", "6801 ram address test",
    nullptr, "Dip switch test", "Card firmware", "Network echo test", "Interrupt test", "Transmission test",
    "Reception test",
};

// A board row as shown: the label padded to column 27, then the cell, trimmed.
inline std::string board_row(int row, const std::string& cell) {
    std::string text = BOARD_LABELS[row];
    text.resize(26, ' ');
    text += cell;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

inline const std::string NOT_DONE = "not done";
inline const std::string TESTING = " testing ....";
inline const std::string PASSED = "passed";
inline const std::string FAILED = "***  failed  ***";

// The board as draw_board leaves it, with the given cells written over.
inline screen_rows board_with(std::initializer_list<std::pair<const int, std::string>> cells) {
    screen_rows rows;
    rows[1] = std::string(MAKER_NOTICE) + "  Network Packetmover Card Test    SLAVE STATION        QUORLA V 1.0";
    for (int r : {4, 5, 6, 7, 9, 10, 11, 12, 13, 14})
        rows[r] = board_row(r, NOT_DONE);
    for (const auto& [row, cell] : cells) {
        if (row >= 4 && row <= 14)
            rows[row] = board_row(row, cell);
        else
            rows[row] = cell;
    }
    return rows;
}

class SlaveWorld : public ::testing::Test {
public:
    void SetUp() override {
        reset_program();
        machine.memory(0x0040, 0x0001) = 0; // machine type 0
        machine.attach(card);
        machine.attach(peer);
        machine.attach(pic);
        machine.install();
        good_world();
    }

    static void reset_program() {
        peer_station = 0;
        own_station = 0;
        interrupt_seen = 0;
        machine_type = pic_command_port = pic_mask_port = card_irq_bit = 0;
        std::memset(rx_buffer, 0, sizeof rx_buffer);
        std::memset(link_buffer, 0, sizeof link_buffer);
    }

    // The operator moves the switches up and then down; the master answers
    // each request as it should.
    void good_world() {
        card.switch_readings = {OWN, 0, 1, 3, 7, 15, 31, OWN};
        card.identity = OWN;
        card.memory[0xE1] = 0x42;
        card.memory[0xF800] = VERSION;
        card.poll_answers[PEER] = 0xC0;
        peer.on_text = [this](const std::string& text) { master_hears(text); };
        card.on_transmit = [this](const card_double::transmission& t) {
            if (answer_transmission)
                peer.feed(t.text == "abcdefghijklmnopqrstuvwxyz" ? "yes" : "load of old useless rubbish");
        };
    }

    void master_hears(const std::string& text) {
        if (text == "11111" && interrupt_arrives) {
            card.deliver(1, PEER, "Hello there sucker !");
            pic.raise_card_line();
        }
        if (text == "33333" && messages_arrive) {
            card.deliver(1, PEER, "Hello there chan one !");
            card.deliver(2, PEER, "Hello there chan two !");
            card.deliver(3, PEER, "Hello there chan three !");
            card.deliver(4, PEER, "Hello there chan four !");
        }
    }

    // The board drawn and the machine set up, as slave_main has them before
    // the first check.
    void start_up() {
        draw_board();
        machine_setup();
        link_init();
    }

    const sim::console_model& screen() const { return console.screen(); }

    scripted_machine machine;
    card_double card;
    link_peer peer;
    pic_double pic{machine, 0x00, 0x02, 0x08};
    console_capture console;
    bool interrupt_arrives = true;
    bool answer_transmission = true;
    bool messages_arrive = true;
};
