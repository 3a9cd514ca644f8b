#include <cstdio>
#include <iterator>

#include "console/board.h"
#include "console/terminal.h"
#include "link/link.h"
#include "machine/machine.h"
#include "platform/hardware.h"
#include "slave/sequencer.h"
#include "slave/slave.h"
#include "slave/texts.h"

namespace {

// The checks in board order.
constexpr slave_check SLAVE_CHECKS[] = {
    test_buffer_data,    // row 5
    test_buffer_address, // row 6
    test_6801_ram,       // row 7
    test_dip_switches,   // row 9
    test_firmware,       // row 10
    test_network_echo,   // row 11
    test_interrupt,      // row 12, always goes on
    test_transmission,   // row 13
    test_reception,      // row 14
};

constexpr int SLAVE_CHECK_COUNT = static_cast<int>(std::size(SLAVE_CHECKS));

} // namespace

// The first non-zero result ends the run: -1 is what the checks give, but
// anything else stops it too.
void run_checks(const slave_check* checks, int count) {
    for (int i = 0; i < count; ++i) {
        if (checks[i]() != 0)
            return;
    }
}

void slave_main(int, char**) {
    draw_board();
    machine_setup(); // before any card access: it loads the card's ports
    link_init();
    show_status(ROW_INITIALISATION, STATUS_COMPLETED);

    run_checks(SLAVE_CHECKS, SLAVE_CHECK_COUNT);

    term_goto(STOPPED_ROW, 1);
    std::fputs(STOPPED_BANNER, stdout);
    std::fflush(stdout); // on the screen before the halt, whatever the stream's buffering
    hw_halt();
}
