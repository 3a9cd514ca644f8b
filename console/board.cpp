#include "console/board.h"

#include <cstdio>

#include "console/banner.h"
#include "console/terminal.h"

namespace {

// Columns 12 to 79 of the banner; the maker notice fills 1 to 11.
constexpr char BANNER_TITLE[] = "  Network Packetmover Card Test    SLAVE STATION        QUORLA V 1.0";
static_assert(sizeof MAKER_NOTICE - 1 + sizeof BANNER_TITLE - 1 == 79);

constexpr char BANNER_END[] = "\n\n\n"; // ends row 1 and leaves rows 2 and 3 empty

// Each label is padded to 26 characters, so every status cell opens at column 27.
constexpr char ROW_INITIALISATION[] = "Program initialisation    not done\n";
constexpr char ROW_BUFFER_DATA[] = "Buffer ram data test      not done\n";
constexpr char ROW_BUFFER_ADDRESS[] = "Buffer ram address test   not done\n";
constexpr char ROW_6801_RAM[] = "6801 ram address test     not done\n\n"; // row 8 stays empty
constexpr char ROW_SWITCHES[] = "Dip switch test           not done\n";
constexpr char ROW_FIRMWARE[] = "Card firmware             not done\n";
constexpr char ROW_ECHO[] = "Network echo test         not done\n";
constexpr char ROW_INTERRUPT[] = "Interrupt test            not done\n";
constexpr char ROW_TRANSMISSION[] = "Transmission test         not done\n";
constexpr char ROW_RECEPTION[] = "Reception test            not done\n";

constexpr const char* BOARD_ROWS[] = {
    ROW_INITIALISATION, ROW_BUFFER_DATA, ROW_BUFFER_ADDRESS, ROW_6801_RAM, ROW_SWITCHES,
    ROW_FIRMWARE,       ROW_ECHO,        ROW_INTERRUPT,      ROW_TRANSMISSION, ROW_RECEPTION,
};

constexpr std::int16_t MESSAGE_COLUMN = 1;

} // namespace

void draw_board() {
    term_clear_screen();
    term_cursor_off();
    std::fputs(MAKER_NOTICE, stdout);
    std::fputs(BANNER_TITLE, stdout);
    std::fputs(BANNER_END, stdout);
    for (const char* row : BOARD_ROWS)
        std::fputs(row, stdout);
}

// The cell is not erased: a shorter text leaves the old tail standing.
void show_status(std::int16_t row, const char* text) {
    term_goto(row, STATUS_COLUMN);
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void show_message(std::int16_t highlight, const char* text) {
    term_goto(MESSAGE_ROW, MESSAGE_COLUMN);
    term_erase_eol();
    if (highlight != 0)
        term_reverse_on();
    std::fputs(text, stdout);
    if (highlight != 0)
        term_reverse_off();
    std::fflush(stdout);
}
