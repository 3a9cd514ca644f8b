/*
 * Builds, as plain strings, the console bytes a slave or a master writes, and turns them into the
 * screens and run records that verdicts are read from. The small helpers each return a cursor move
 * followed by text, and a test joins them in the order a station would write them. That order
 * matters, because later text overwrites earlier text and a board starts by clearing the screen.
 * screen_of feeds a finished string to a new terminal model, and record_of wraps two such screens
 * in a run record.
 */
#pragma once
// Screens for the front's tests, made the way the stations make them: the
// console's escape sequences fed into a terminal model.
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/console_model.h"
#include "testbench/reports/run_record.h"
#include "testbench/reports/verdicts.h"

namespace front_test {

// Rows and columns count from 1. The terminal wants each as a character starting at 32 for the
// first, hence the 31: row 10 is sent as 41, which is ')'.
inline std::string go(int row, int column) {
    std::string s = "\x1bY";
    s.push_back(static_cast<char>(row + 31));
    s.push_back(static_cast<char>(column + 31));
    return s;
}

inline constexpr std::string_view SLAVE_BANNER =
    "(c) QUORLA  Network Packetmover Card Test    SLAVE STATION        QUORLA V 1.0\n";
inline constexpr std::string_view MASTER_BANNER =
    "(c) QUORLA  Network Packetmover Card Test    MASTER STATION       QUORLA V 1.0\n";

// The slave's board as draw_board writes it.
inline std::string board_bytes() {
    // The literal is split before the E because E is a hexadecimal digit and would otherwise be
    // taken into the \x1b escape.
    std::string s = "\x1b" "E" "\x1bx5";
    s += SLAVE_BANNER;
    // With the banner's own newline these put the first label on row 4. The double newline after
    // the 6801 line leaves row 8 blank, so the checks stand on rows 4 to 7 and 9 to 14.
    s += "\n\n";
    s += "Program initialisation    not done\n";
    s += "Buffer ram data test      not done\n";
    s += "Buffer ram address test   not done\n";
    s += "6801 ram address test     not done\n\n";
    s += "Dip switch test           not done\n";
    s += "Card firmware             not done\n";
    s += "Network echo test         not done\n";
    s += "Interrupt test            not done\n";
    s += "Transmission test         not done\n";
    s += "Reception test            not done\n";
    return s;
}

// Writes over what is there without clearing the rest of the row, so a shorter text leaves the
// tail of the old one.
inline std::string status_bytes(int row, std::string_view text) { return go(row, STATUS_COLUMN) + std::string(text); }

inline std::string message_bytes(std::string_view text, bool highlight) {
    // The row is erased first, so no end of a longer earlier message remains.
    std::string s = go(MESSAGE_ROW, 1) + "\x1bK";
    if (highlight)
        s += "\x1bp";
    s += text;
    if (highlight)
        s += "\x1bq";
    return s;
}

// The trailing blanks are needed: "passed" alone written over TESTING would leave "ng ...." behind
// it.
inline constexpr std::string_view PASSED = "passed             ";
inline constexpr std::string_view FAILED = "***  failed  *** ";
inline constexpr std::string_view TESTING = " testing ....";
inline constexpr std::string_view COMPLETED = "completed     ";

// Every row passed, the firmware row with its version, the banner written.
inline std::string all_passed_bytes() {
    std::string s = board_bytes() + status_bytes(4, COMPLETED);
    for (const int row : {5, 6, 7, 9})
        s += status_bytes(row, TESTING) + status_bytes(row, PASSED);
    // The version text goes in after erasing to the end of the row, instead of relying on trailing
    // blanks.
    s += status_bytes(10, TESTING) + go(10, STATUS_COLUMN) + "\x1bK" + "passed  -  firmware version number 2B";
    for (const int row : {11, 12, 13, 14})
        s += status_bytes(row, TESTING) + status_bytes(row, PASSED);
    // A single blank on the erased row, so the message line reads as empty.
    s += message_bytes(" ", false);
    s += go(BANNER_ROW, 1) + std::string(TEXT_STOPPED_BANNER) + "\n";
    return s;
}

inline sim::console_model screen_of(std::string_view bytes) {
    sim::console_model m;
    m.feed(bytes.data(), bytes.size());
    return m;
}

// A finished run: the slave's and the master's screens from these bytes,
// each written in one chunk at the given instant.
inline run_record record_of(std::string_view slave_bytes, std::string_view master_bytes, sim::vtime at = 5 * sim::VT_S) {
    // The run ends as slave_halted; a test that needs another end sets it on the returned record.
    run_record r;
    r.scenario = "default";
    station_record slave;
    slave.name = "slave";
    slave.screen = screen_of(slave_bytes);
    slave.console.push_back({at, std::string(slave_bytes)});
    slave.halted = true;
    station_record master;
    master.name = "master";
    master.screen = screen_of(master_bytes);
    master.console.push_back({at, std::string(master_bytes)});
    r.stations = {slave, master};
    r.duration = at;
    r.end = run_end::slave_halted;
    return r;
}

inline std::string master_board_bytes() {
    std::string s = "\x1b" "E" "\x1bx5";
    s += MASTER_BANNER;
    s += "\n\n";
    s += go(10, 30) + "\x1bp" + "        IDLE          \n" + "\x1bq";
    s += go(12, 30) + "   INTERRUPT TEST     \n";
    s += go(14, 30) + "  TRANSMISSION TEST   \n";
    s += go(16, 30) + "    RECEPTION TEST    \n";
    return s;
}

} // namespace front_test
