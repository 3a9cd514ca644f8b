#pragma once
// Runs system code with its console on the terminal model:
//
//     console_capture cap;
//     draw_board();
//     std::fflush(stdout);
//     EXPECT_SCREEN(cap.screen(), "slave_board_drawn");
//
// While a capture lives, stdout is the console sink (platform/console_sink.h):
// stdio keeps its line buffering, and the screen shows only what a newline or
// a flush has written out, as the real console would. The capture flushes
// nothing by itself until it ends. GoogleTest's own messages still reach the
// real standard output while a capture is on. One capture at a time.
#include <string>

#include "sim/console_model.h"

class console_capture {
public:
    console_capture();
    ~console_capture(); // flushes what stdio still holds onto the screen, then puts stdout back
    console_capture(const console_capture&) = delete;
    console_capture& operator=(const console_capture&) = delete;

    const sim::console_model& screen() const { return model; }
    // Every byte written out to the console so far, in order.
    const std::string& bytes() const { return written; }
    void clear_bytes() { written.clear(); }
    void flush(); // what fflush(stdout) does in the program

private:
    static void take(void* context, const char* bytes, std::size_t count);

    sim::console_model model;
    std::string written;
};
