#include "card/port.h"
#include "console/board.h"
#include "console/terminal.h"
#include "slave/slave.h"
#include "slave/texts.h"

namespace {

constexpr std::uint16_t BUFFER_BYTES = 4096;
constexpr std::uint16_t BUFFER_PAIRS = BUFFER_BYTES / 2;
// Every bit is 1 in one pattern and 0 in the other.
constexpr std::uint8_t DATA_PATTERNS[] = {0xA5, 0x5A};
constexpr std::int16_t SETTLE_DELAY = 100;

std::int16_t high_byte(std::uint16_t word) { return static_cast<std::int16_t>(word >> 8); }
std::int16_t low_byte(std::uint16_t word) { return static_cast<std::int16_t>(word & 0xFF); }

} // namespace

// Each pass loads the address once and streams the whole buffer through the
// advancing data port.
std::int16_t test_buffer_data() {
    show_status(ROW_BUFFER_DATA, STATUS_TESTING);
    for (std::uint8_t pattern : DATA_PATTERNS) {
        card_set_address(0);
        for (std::uint16_t i = 0; i < BUFFER_BYTES; ++i)
            port_out(card_data_port, pattern);
        card_set_address(0);
        delay_loop(SETTLE_DELAY);
        for (std::uint16_t i = 0; i < BUFFER_BYTES; ++i) {
            if (port_in(card_data_port) != pattern) {
                mark_failed(ROW_BUFFER_DATA);
                return -1;
            }
        }
    }
    mark_passed(ROW_BUFFER_DATA);
    return 0;
}

// Every pair of bytes holds its own index, high byte first: two addresses
// that reach one cell read back another pair's index.
std::int16_t test_buffer_address() {
    show_status(ROW_BUFFER_ADDRESS, STATUS_TESTING);
    card_set_address(0);
    for (std::uint16_t i = 0; i < BUFFER_PAIRS; ++i) {
        port_out(card_data_port, high_byte(i));
        port_out(card_data_port, low_byte(i));
    }
    card_set_address(0);
    for (std::uint16_t i = 0; i < BUFFER_PAIRS; ++i) {
        if (port_in(card_data_port) != high_byte(i) || port_in(card_data_port) != low_byte(i)) {
            mark_failed(ROW_BUFFER_ADDRESS);
            return -1;
        }
    }
    mark_passed(ROW_BUFFER_ADDRESS);
    return 0;
}
