// The master station's whole program on a card and a link that answer
// anything (fuzz/kit/kit_world.h): it serves whatever requests the link
// brings until the input is spent. Beyond the rules every kit program keeps
// with its hardware, the master keeps its board (the banner and the four
// labels stand where they were drawn, whatever else row 20 shows) and on
// the link it answers only with its own words.
//
// Input: the setup from the back, the hardware's answers from the front.
#include <cstdint>
#include <cstring>
#include <string>

#include "console/banner.h"
#include "fuzz/kit/kit_console.h"
#include "fuzz/kit/kit_world.h"
#include "fuzz/support/finding.h"
#include "fuzz/support/fuzz_input.h"
#include "master/master.h"
#include "master/receive_buffers.h"
#include "master/texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input in(data, size);
    const kit_setup setup = read_kit_setup(in);
    reset_kit_variables();
    std::memset(rx_buffer, 0, sizeof rx_buffer);
    kit_console_start();
    kit_world w(in, setup);
    try {
        master_main(0, nullptr);
    } catch (const kit_input_spent&) {
    }
    w.finish();
    const sim::console_model& screen = kit_console_screen();
    kit_console_show_if_asked("input spent");
    for (const std::string& t : w.link_texts())
        FUZZ_REQUIRE(t == ANSWER_YES || t == ANSWER_NOTHING || t == ANSWER_MISMATCH, "the master said \"%s\" on the link",
                     t.c_str());
    if (screen.state().bytes_fed == 0)
        return 0; // the input was spent before the board was written out
    const std::string banner = std::string(MAKER_NOTICE) + MASTER_BANNER;
    FUZZ_REQUIRE(screen.row_text(1).rfind(banner, 0) == 0, "the master's row 1 reads \"%s\"", screen.row_text(1).c_str());
    const struct {
        int row;
        const char* label;
    } labels[] = {{ROW_IDLE, LABEL_IDLE},
                  {ROW_INTERRUPT_TEST, LABEL_INTERRUPT_TEST},
                  {ROW_TRANSMISSION_TEST, LABEL_TRANSMISSION_TEST},
                  {ROW_RECEPTION_TEST, LABEL_RECEPTION_TEST}};
    for (const auto& l : labels) {
        const std::string shown = screen.row_text(l.row).substr(LABEL_COLUMN - 1, std::strlen(l.label));
        FUZZ_REQUIRE(shown == l.label, "the master's row %d reads \"%s\" where its label \"%s\" stands", l.row,
                     shown.c_str(), l.label);
    }
    return 0;
}
