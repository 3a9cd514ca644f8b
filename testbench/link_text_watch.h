#pragma once
// The last text sent on the coordination link, as the live view's status
// line shows it, read from the run's trace as it grows: every character a
// station's serial channel sends is an sio_sent record, its value the
// character, and a text ends with its 0x00. Each station's text is gathered
// on its own, so that two stations sending at once do not mix.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testbench/reports/run_record.h"

class link_text_watch {
public:
    // The longest text kept; a longer one shows its start.
    static constexpr std::size_t MAX_TEXT = 96;

    // Reads the records added to trace since the last call. A trace that
    // became shorter (the session's record put in order at the end) is
    // read again from its start.
    void scan(const trace_log& trace);
    // The last whole text, unprintable characters shown as '?'; "" before the first.
    const std::string& last() const { return text; }

private:
    std::size_t scanned = 0;
    std::map<std::uint32_t, std::string> partial; // by source: the text it is sending
    std::string text;
};
