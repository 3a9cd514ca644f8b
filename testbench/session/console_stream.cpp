#include "testbench/session/console_stream.h"

#include <chrono>

namespace {

// How long the stream waits on the terminal between looks, and in all, for
// bytes a marker has announced (wall time: only a broken station uses it up).
constexpr int CONSOLE_WAIT_MS = 20;
constexpr auto CONSOLE_PATIENCE = std::chrono::seconds(5);

using wall_clock = std::chrono::steady_clock;

} // namespace

bool console_stream::read(console_terminal& terminal) {
    std::size_t before = pending.size();
    if (terminal_open && !terminal.read_terminal(pending))
        terminal_open = false;
    bytes_read += pending.size() - before;
    return terminal_open;
}

console_take console_stream::take(console_terminal& terminal, const std::function<bool()>& give_up) {
    console_marker m = markers.front();
    markers.pop_front();
    console_take taken{{m.at, {}}, 0};
    if (m.total < bytes_shown)
        return taken;
    auto start = wall_clock::now();
    while (bytes_read < m.total) {
        terminal.wait_terminal(CONSOLE_WAIT_MS);
        read(terminal);
        if (bytes_read >= m.total)
            break;
        if (give_up && give_up()) {
            taken.given_up = true;
            return taken;
        }
        if (!terminal_open || wall_clock::now() - start > CONSOLE_PATIENCE) {
            taken.missing = m.total - bytes_read;
            return taken;
        }
    }
    std::size_t count = m.total - bytes_shown;
    if (count == 0)
        return taken;
    taken.chunk.bytes = pending.substr(0, count);
    pending.erase(0, count);
    bytes_shown = m.total;
    return taken;
}
