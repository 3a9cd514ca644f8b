#include <cstddef>
#include <cstdio>

#include "card/commands.h"
#include "console/board.h"
#include "console/terminal.h"
#include "slave/slave.h"
#include "slave/texts.h"

namespace {

constexpr std::uint16_t RAM_TEST_ADDRESS = 0x00E1;
constexpr std::uint16_t FIRMWARE_VERSION_ADDRESS = 0xF800;
// 0xFF is never written: a read of it cannot be told from a pending reply.
constexpr std::int16_t RAM_TEST_LAST_VALUE = 0xFE;

constexpr std::int16_t ALL_SWITCHES_UP = 0;
constexpr std::int16_t ALL_SWITCHES_DOWN = 63;
constexpr std::int16_t SWITCH_SETTLE_DELAY = 200;
constexpr std::int16_t SWITCH_DONE_DELAY = 1000;

// Room for the passed text with a two-digit version and its NUL.
constexpr std::size_t FIRMWARE_TEXT_SIZE = sizeof FIRMWARE_PASSED_FORMAT + 4;

// Readings one after another, without pause and without limit, until one
// differs from previous.
std::int16_t next_switch_change(std::int16_t previous) {
    std::int16_t reading;
    do
        reading = card_read_switches();
    while (reading == previous);
    return reading;
}

// A set bit is a switch down (off) and shows highlighted; -1 shows all six so.
void show_switches(std::int16_t reading) {
    term_goto(ROW_DIP_SWITCHES, SWITCH_DISPLAY_COLUMN);
    for (int k = 0; k < SWITCH_COUNT; ++k) {
        if ((reading & (1 << k)) != 0)
            term_reverse_on();
        std::fputs(SWITCH_LABELS[k], stdout);
        term_reverse_off();
    }
    std::fflush(stdout);
}

} // namespace

// All 255 values are tried whatever fails on the way, and the byte found
// there is put back before the verdict.
std::int16_t test_6801_ram() {
    bool error = false;
    show_status(ROW_6801_RAM, STATUS_TESTING);

    std::int16_t saved = card_read_memory(RAM_TEST_ADDRESS);
    if (saved < 0)
        error = true;

    for (std::int16_t value = 0; value <= RAM_TEST_LAST_VALUE; ++value) {
        if (card_write_memory(RAM_TEST_ADDRESS, value) < 0)
            error = true;
        if (card_read_memory(RAM_TEST_ADDRESS) != value)
            error = true;
    }

    if (card_write_memory(RAM_TEST_ADDRESS, static_cast<std::int16_t>(saved & 0xFF)) < 0)
        error = true;

    if (error) {
        mark_failed(ROW_6801_RAM);
        return -1;
    }
    mark_passed(ROW_6801_RAM);
    return 0;
}

// Waits on the operator for as long as it takes; once the first reading has
// worked, nothing can fail.
std::int16_t test_dip_switches() {
    show_status(ROW_DIP_SWITCHES, STATUS_TESTING);
    if (card_read_switches() < 0) {
        mark_failed(ROW_DIP_SWITCHES);
        return -1;
    }

    show_message(1, MSG_SWITCHES_UP);
    while (card_read_switches() != ALL_SWITCHES_UP) {
    }

    show_message(1, MSG_SWITCHES_DOWN);
    std::int16_t previous = ALL_SWITCHES_UP;
    std::int16_t current = ALL_SWITCHES_UP;
    while (current < ALL_SWITCHES_DOWN) {
        delay_loop(SWITCH_SETTLE_DELAY);
        current = next_switch_change(previous);
        show_switches(current);
        previous = current;
    }

    delay_loop(SWITCH_DONE_DELAY);
    term_goto(ROW_DIP_SWITCHES, STATUS_COLUMN);
    term_erase_eol(); // " testing ...." and the six labels
    mark_passed(ROW_DIP_SWITCHES);
    show_message(0, MSG_CLEAR);
    return 0;
}

std::int16_t test_firmware() {
    show_status(ROW_FIRMWARE, STATUS_TESTING);

    std::int16_t switches = card_read_switches();
    if (switches < 0) {
        mark_failed(ROW_FIRMWARE);
        show_message(0, MSG_FIRMWARE_TIMEOUT);
        return -1;
    }
    // A failed identity command (-1) differs from any reading too.
    if (card_identity() != switches) {
        mark_failed(ROW_FIRMWARE);
        show_message(0, MSG_IDENTITY_CRISIS);
        return -1;
    }
    std::int16_t version = card_read_memory(FIRMWARE_VERSION_ADDRESS);
    if (version < 0) {
        mark_failed(ROW_FIRMWARE);
        return -1;
    }

    char text[FIRMWARE_TEXT_SIZE];
    std::snprintf(text, sizeof text, FIRMWARE_PASSED_FORMAT, static_cast<unsigned>(version));
    term_goto(ROW_FIRMWARE, STATUS_COLUMN);
    term_erase_eol();
    std::fputs(text, stdout);
    std::fflush(stdout);
    return 0;
}
