/*
 * Feeds the process's standard output into one static terminal model. Starting a run flushes
 * before the reset, so that bytes stdio still held land on the old screen and are blanked with it,
 * not shown on the next run's.
 */
#include "fuzz/kit/kit_console.h"

#include <cstdio>
#include <cstdlib>

#include "platform/console_sink.h"

namespace {

sim::console_model screen;

void take(void*, const char* bytes, std::size_t count) { screen.feed(bytes, count); }

void install_once() {
    static bool installed = false;
    if (!installed) {
        console_sink_install(take, nullptr);
        installed = true;
    }
}

} // namespace

void kit_console_start() {
    install_once();
    std::fflush(stdout);
    screen.reset();
}

const sim::console_model& kit_console_screen() {
    std::fflush(stdout);
    return screen;
}

const sim::console_model& kit_console_seen() { return screen; }

void kit_console_show_if_asked(const char* ending) {
    if (std::getenv("KIT_FUZZ_SCREEN") == nullptr)
        return;
    std::fflush(stdout);
    std::fprintf(stderr, "---- %s\n%s----\n", ending, screen.screen_trimmed().c_str());
}
