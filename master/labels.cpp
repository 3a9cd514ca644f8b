/*
 * Rewrites a label or the message line in place through stdout.
 */
#include "master/labels.h"

#include <cstdio>

#include "console/terminal.h"
#include "master/texts.h"

void show_label(std::int16_t row, const char* label, bool highlighted) {
    term_goto(row, LABEL_COLUMN);
    if (highlighted)
        term_reverse_on();
    std::fputs(label, stdout);
    std::fputc('\n', stdout);
    if (highlighted)
        term_reverse_off();
}

void show_master_message(const char* text) {
    term_goto(ROW_MASTER_MESSAGE, 1);
    // Adds no newline, unlike show_label: MSG_NO_NODE, for one, carries its own.
    std::fputs(text, stdout);
}
