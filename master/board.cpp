#include <cstdio>

#include "console/banner.h"
#include "console/terminal.h"
#include "master/master.h"
#include "master/texts.h"

// The start-up state: IDLE in reverse video, the three labels in normal
// video, row 20 empty. Every text ends with a newline, which writes it out.
void draw_master_board() {
    term_clear_screen();
    term_cursor_off();
    std::fputs(MAKER_NOTICE, stdout);
    std::fputs(MASTER_BANNER, stdout);
    std::fputs("\n\n\n", stdout);

    term_goto(ROW_IDLE, LABEL_COLUMN);
    term_reverse_on();
    std::fputs(LABEL_IDLE, stdout);
    std::fputc('\n', stdout);
    term_reverse_off();

    term_goto(ROW_INTERRUPT_TEST, LABEL_COLUMN);
    std::fputs(LABEL_INTERRUPT_TEST, stdout);
    std::fputc('\n', stdout);

    term_goto(ROW_TRANSMISSION_TEST, LABEL_COLUMN);
    std::fputs(LABEL_TRANSMISSION_TEST, stdout);
    std::fputc('\n', stdout);

    term_goto(ROW_RECEPTION_TEST, LABEL_COLUMN);
    std::fputs(LABEL_RECEPTION_TEST, stdout);
    std::fputc('\n', stdout);
}
