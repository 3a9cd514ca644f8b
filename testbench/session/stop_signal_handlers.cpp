/*
 * Swaps one handler in for each stop signal and later puts the old ones back, both matching
 * signals to saved entries by index in STOP_SIGNALS.
 */
#include "testbench/session/stop_signal_handlers.h"

void catch_stop_signals(void (*handler)(int), int flags, saved_stop_handlers& saved) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i)
        sigaction(STOP_SIGNALS[i], &sa, &saved.old[i]);
}

void restore_stop_signals(const saved_stop_handlers& saved) {
    for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i)
        sigaction(STOP_SIGNALS[i], &saved.old[i], nullptr);
}
