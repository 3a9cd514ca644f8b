// The slave station's whole program on a card and a link that answer
// anything (fuzz/kit/kit_world.h): from start-up until it halts or the
// input is spent. Beyond the rules every kit program keeps with its
// hardware, the slave keeps its board: the labels stand, every status cell
// shows one of the slave's own texts, the rows are filled in board order
// (a check that failed stops the run, but for the interrupt check, which
// always goes on), at most one row shows a check running, and a halted
// slave shows no check running, its closing banner on row 23 and on row 21
// one of its messages. On the link it says only its own words.
//
// Input: the setup from the back, the hardware's answers from the front.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/kit/kit_console.h"
#include "fuzz/kit/kit_world.h"
#include "fuzz/support/finding.h"
#include "fuzz/support/fuzz_input.h"
#include "machine/machine.h"
#include "machine/texts.h"
#include "slave/receive_buffers.h"
#include "slave/slave.h"
#include "slave/texts.h"

namespace {

constexpr int ROWS[] = {4, 5, 6, 7, 9, 10, 11, 12, 13, 14};
const char* const LABELS[] = {"Program initialisation", "Buffer ram data test", "Buffer ram address test",
                              "6801 ram address test",  "Dip switch test",      "Card firmware",
                              "Network echo test",      "Interrupt test",       "Transmission test",
                              "Reception test"};

std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

enum class cell { not_done, testing, passed, failed };

// On a machine whose interrupt it cannot drive, the slave's set-up writes
// its warning at the cursor, and the interrupt check sets the machine up
// again with the cursor after " testing ...." on its row: the warning stays
// beside the status there, its head under the verdict once one is written.
std::string machine_warning(std::uint8_t type) {
    if (type == MACHINE_TYPE_0 || type == MACHINE_TYPE_1)
        return "";
    if (type == MACHINE_TYPE_Q9)
        return std::string(Q9_WARNING, std::strlen(Q9_WARNING) - 1);
    char text[UNKNOWN_TYPE_WARNING_SIZE];
    std::snprintf(text, sizeof text, UNKNOWN_TYPE_WARNING, static_cast<unsigned>(type));
    return std::string(text, std::strlen(text) - 1);
}

// The status cell as the slave leaves it there, " testing ...." and the
// warning after it, and then the verdict over both if one is given: written
// on a terminal model, which knows what becomes of a text past column 80.
std::string cell_beside_warning(const std::string& warning, const char* verdict) {
    const std::string at_status = {'\x1b', 'Y', static_cast<char>(31 + 1), static_cast<char>(31 + 27)};
    sim::console_model m;
    m.feed(at_status + STATUS_TESTING + warning);
    if (verdict != nullptr)
        m.feed(at_status + verdict);
    return trimmed(m.row_text(1).substr(26));
}

cell cell_of(const sim::console_model& screen, int index, bool halted, const std::string& warning) {
    const int row = ROWS[index];
    const std::string text = screen.row_text(row);
    const std::string label = trimmed(text.substr(0, 26));
    FUZZ_REQUIRE(label == LABELS[index], "row %d's label reads \"%s\"", row, label.c_str());
    const std::string status = trimmed(text.substr(26));
    if (row == ROW_INTERRUPT && !warning.empty()) {
        if (status == cell_beside_warning(warning, nullptr))
            return cell::testing;
        if (status == cell_beside_warning(warning, STATUS_FAILED))
            return cell::failed;
    }
    if (status == "not done")
        return cell::not_done;
    if (status == trimmed(STATUS_TESTING) || (row == 9 && !halted && status.rfind(STATUS_TESTING, 0) == 0))
        return cell::testing; // the switch check shows the switches beside it while it runs
    if (status == trimmed(STATUS_PASSED) || (row == 4 && status == trimmed(STATUS_COMPLETED)) ||
        (row == 10 && status.rfind("passed  -  firmware version number ", 0) == 0))
        return cell::passed;
    FUZZ_REQUIRE(status == trimmed(STATUS_FAILED), "row %d shows \"%s\", none of the slave's status texts", row,
                 status.c_str());
    return cell::failed;
}

void check_board(const sim::console_model& screen, bool halted, std::uint8_t machine_type) {
    const std::string warning = machine_warning(machine_type);
    cell cells[std::size(ROWS)];
    for (std::size_t i = 0; i < std::size(ROWS); ++i)
        cells[i] = cell_of(screen, static_cast<int>(i), halted, warning);
    int running = 0;
    bool stopped = false; // a check before has failed and ended the run, or has not ended
    for (std::size_t i = 0; i < std::size(ROWS); ++i) {
        const int row = ROWS[i];
        if (stopped)
            FUZZ_REQUIRE(cells[i] == cell::not_done, "row %d shows a verdict below a row that ended the run:\n%s", row,
                         screen.screen_text().c_str());
        running += cells[i] == cell::testing ? 1 : 0;
        const bool goes_on = cells[i] == cell::passed || (row == ROW_INTERRUPT && cells[i] == cell::failed);
        stopped = stopped || !goes_on;
    }
    FUZZ_REQUIRE(running <= 1, "%d rows show a check running:\n%s", running, screen.screen_text().c_str());
    if (!halted)
        return;
    FUZZ_REQUIRE(running == 0, "the slave halted with a check still shown running:\n%s", screen.screen_text().c_str());
    const std::string banner(STOPPED_BANNER, sizeof STOPPED_BANNER - 2); // without its newline
    FUZZ_REQUIRE(trimmed(screen.row_text(STOPPED_ROW)) == trimmed(banner), "the halted slave's row 23 reads \"%s\"",
                 screen.row_text(STOPPED_ROW).c_str());
    const std::string message = trimmed(screen.row_text(21));
    bool known = message.empty() || message == trimmed(MSG_CLEAR);
    for (const char* m : {MSG_FIRMWARE_TIMEOUT, MSG_IDENTITY_CRISIS, MSG_MULTIPLE_STATIONS, MSG_NO_STATION,
                          MSG_RETRY_EXCEEDED, MSG_DATA_ERRORS, MSG_NO_ANSWER, MSG_SOCKET_SETUP, MSG_MESSAGE_TIMEOUT,
                          MSG_RECEIVE_FAILED})
        known = known || message == m;
    FUZZ_REQUIRE(known, "the halted slave's message line reads \"%s\"", message.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input in(data, size);
    const kit_setup setup = read_kit_setup(in);
    reset_kit_variables();
    peer_station = 0;
    std::memset(rx_buffer, 0, sizeof rx_buffer);
    kit_console_start();
    kit_world w(in, setup);
    bool halted = false;
    try {
        slave_main(0, nullptr);
    } catch (const hw_halted&) {
        halted = true;
    } catch (const kit_input_spent&) {
    }
    w.finish();
    const sim::console_model& screen = kit_console_screen();
    kit_console_show_if_asked(halted ? "halted" : "input spent");
    FUZZ_REQUIRE(peer_station >= 0 && peer_station < 64, "the slave took station %d for the master", peer_station);
    for (const std::string& t : w.link_texts())
        FUZZ_REQUIRE(t == LINK_ATTENTION || t == LINK_REQUEST_INTERRUPT || t == LINK_REQUEST_TRANSMISSION ||
                         t == LINK_REQUEST_RECEPTION,
                     "the slave said \"%s\" on the link", t.c_str());
    check_board(screen, halted, w.machine_type_byte());
    return 0;
}
