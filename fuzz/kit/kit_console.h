#pragma once
// The program's console for the kit's fuzz targets: standard output goes to
// the console sink (platform/console_sink.h) and from there into the
// terminal model, as on the bench. One for the whole process; each input
// starts on a blank screen. libFuzzer itself writes only to standard error.
#include "sim/console_model.h"

// Flushes what stdio still holds of the last run and blanks the screen.
void kit_console_start();
// Flushes what stdio holds onto the screen and returns it.
const sim::console_model& kit_console_screen();
// The screen as the program has written it out so far, without a flush:
// what a person in front of the console sees now.
const sim::console_model& kit_console_seen();
// With KIT_FUZZ_SCREEN set in the environment: the screen on standard
// error, headed by how the run ended; for a person looking at an input.
void kit_console_show_if_asked(const char* ending);
