#pragma once
// The signals that stop the bench as the user's stop does (Ctrl-C, a polite
// kill, the terminal going away), and one way to catch them and to give the
// handlers that stood before back: the run, the campaign and the live view
// each catch them while they stand.
#include <csignal>
#include <cstddef>
#include <iterator>

inline constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The handlers that stood before catch_stop_signals.
struct saved_stop_handlers {
    struct sigaction old[std::size(STOP_SIGNALS)]{};
};

// Installs handler for every stop signal, with flags (SA_RESTART, or 0 so
// that a blocking call returns EINTR), keeping the ones it replaces in saved.
void catch_stop_signals(void (*handler)(int), int flags, saved_stop_handlers& saved);
// Puts the handlers kept in saved back.
void restore_stop_signals(const saved_stop_handlers& saved);
