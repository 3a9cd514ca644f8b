#pragma once
// One station's console as the bench receives it. The station's stdio writes
// the bytes to its terminal whenever the host runs it; apart from them, on its
// ring towards the bench, the station sends a marker for each write: the
// virtual instant of the write and the total of console bytes written up to
// then. The bytes say what, the markers say when.
//
// The stream keeps the bytes read but not yet shown and the markers not yet
// reached, and hands out, marker by marker, the bytes each marker closes as
// one chunk stamped with its instant. A marker is sent after its bytes were
// written, so the terminal has them even when the host has not passed them
// on yet: the stream waits for them, and a terminal that closes or stays
// silent short of them is the station's failure, not the bench's.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "sim/clock.h"
#include "testbench/reports/run_record.h"

// Where a console's bytes come from: the station's terminal (station_process).
class console_terminal {
public:
    virtual ~console_terminal() = default;
    // Appends what the terminal holds now, without waiting. False once the
    // terminal has closed and everything has been read.
    virtual bool read_terminal(std::string& into) = 0;
    // Waits up to timeout_ms for bytes; true when some may be there.
    virtual bool wait_terminal(int timeout_ms) const = 0;
};

struct console_marker {
    sim::vtime at;
    std::uint64_t total; // console bytes written up to and including the write at `at`
};

// What the first marker gave: its chunk (no bytes when it closed nothing
// new), or the count of bytes it announced that never came.
struct console_take {
    console_chunk chunk;
    std::uint64_t missing = 0;
    bool given_up = false; // the caller stopped the wait: neither bytes nor a verdict
};

class console_stream {
public:
    // Takes what the terminal holds now, without waiting. False once the
    // terminal has closed.
    bool read(console_terminal& terminal);
    bool open() const { return terminal_open; }

    void mark(const console_marker& m) { markers.push_back(m); }
    // The first marker not yet reached; nullptr when there is none.
    const console_marker* next() const { return markers.empty() ? nullptr : &markers.front(); }

    // Takes the first marker and the bytes it closes, waiting on the terminal
    // for those not read yet, until give_up (asked between looks) says to
    // stop. Only when next() is not nullptr.
    console_take take(console_terminal& terminal, const std::function<bool()>& give_up = {});
    // Bytes read from the terminal that no marker has reached yet.
    std::size_t held() const { return pending.size(); }

private:
    std::string pending;          // read, not yet shown
    std::uint64_t bytes_read = 0; // from the terminal, in all
    std::uint64_t bytes_shown = 0;
    std::deque<console_marker> markers;
    bool terminal_open = true;
};
