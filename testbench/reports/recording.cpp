// The asciicast v2 recording: a header line, then one [time, "o", data] event
// per instant at which a console changed, its time the virtual clock's. The
// data is drawn from terminal models fed with the stations' console chunks,
// never the stations' own bytes, and only the rows that changed are redrawn.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "testbench/reports/reports.h"

using namespace sim;

namespace {

constexpr int SEPARATOR_COLUMN = SCREEN_COLUMNS + 1; // between two screens
constexpr char SEPARATOR[] = "\xE2\x94\x82";        // U+2502, a vertical line

struct pane {
    const station_record* station;
    int first_column; // 1-based on the recording's screen
    console_model model;
    std::vector<std::string> shown; // per row: what was last drawn (text and reverse marks)
};

// A row as drawn: its characters, with reverse video switched where it changes.
std::string draw_row(const console_model& m, int row, int first_column) {
    std::string out = "\x1b[" + std::to_string(row) + ";" + std::to_string(first_column) + "H";
    const std::string text = screen_row(m, row);
    bool reverse = false;
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
        const bool r = cell_reverse(m, row, c);
        if (r != reverse) {
            out += r ? "\x1b[7m" : "\x1b[27m";
            reverse = r;
        }
        const char ch = static_cast<std::size_t>(c - 1) < text.size() ? text[static_cast<std::size_t>(c - 1)] : ' ';
        out.push_back(ch >= 0x20 && ch < 0x7F ? ch : '?');
    }
    if (reverse)
        out += "\x1b[27m";
    return out;
}

std::string row_key(const console_model& m, int row) {
    std::string key = screen_row(m, row);
    key.push_back('|');
    for (int c = 1; c <= SCREEN_COLUMNS; ++c)
        key.push_back(cell_reverse(m, row, c) ? '#' : '.');
    return key;
}

std::string redraw_changed(pane& p) {
    std::string out;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        std::string key = row_key(p.model, row);
        std::string& last = p.shown[static_cast<std::size_t>(row - 1)];
        if (key == last)
            continue;
        out += draw_row(p.model, row, p.first_column);
        last = std::move(key);
    }
    return out;
}

std::string event_line(vtime at, const std::string& data) {
    const std::string text = nlohmann::json(data).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "[" + format_seconds(at) + ", \"o\", " + text + "]\n";
}

} // namespace

std::string asciicast_recording(const run_record& record) {
    std::vector<pane> panes;
    if (const station_record* slave = find_station(record, "slave"))
        panes.push_back({slave, 1, console_model{}, {}});
    if (const station_record* master = find_station(record, "master"))
        panes.push_back({master, panes.empty() ? 1 : SEPARATOR_COLUMN + 1, console_model{}, {}});
    for (pane& p : panes) {
        // Blank rows are on the screen already after the first clear.
        p.shown.assign(SCREEN_ROWS, row_key(p.model, 1));
    }
    const int width = panes.size() > 1 ? 2 * SCREEN_COLUMNS + 1 : SCREEN_COLUMNS;

    nlohmann::json header;
    header["version"] = 2;
    header["width"] = width;
    header["height"] = SCREEN_ROWS;
    header["title"] = "testbench: " + record.scenario;
    header["env"] = {{"TERM", "xterm-256color"}, {"SHELL", "/bin/sh"}};
    std::string out = header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    std::string start = "\x1b[?25l\x1b[0m\x1b[2J\x1b[H";
    if (panes.size() > 1)
        for (int row = 1; row <= SCREEN_ROWS; ++row)
            start += "\x1b[" + std::to_string(row) + ";" + std::to_string(SEPARATOR_COLUMN) + "H" + SEPARATOR;
    out += event_line(0, start);

    // Every chunk of every pane, in virtual order; one station before the
    // next at the same instant.
    struct step {
        vtime at;
        std::size_t pane;
        std::size_t chunk;
    };
    std::vector<step> steps;
    for (std::size_t i = 0; i < panes.size(); ++i)
        for (std::size_t k = 0; k < panes[i].station->console.size(); ++k)
            steps.push_back({panes[i].station->console[k].at, i, k});
    std::stable_sort(steps.begin(), steps.end(), [](const step& a, const step& b) {
        return a.at != b.at ? a.at < b.at : a.pane < b.pane;
    });

    vtime pending_at = 0;
    std::string pending;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        pane& p = panes[steps[i].pane];
        const console_chunk& c = p.station->console[steps[i].chunk];
        p.model.feed(c.bytes.data(), c.bytes.size());
        const bool same_instant_next = i + 1 < steps.size() && steps[i + 1].at / VT_US == c.at / VT_US;
        if (same_instant_next)
            continue; // draw once all of this instant has been fed
        for (pane& q : panes) {
            std::string changes = redraw_changed(q);
            if (changes.empty())
                continue;
            if (!pending.empty() && pending_at / VT_US != c.at / VT_US) {
                out += event_line(pending_at, pending);
                pending.clear();
            }
            pending_at = c.at;
            pending += changes;
        }
    }
    if (!pending.empty())
        out += event_line(pending_at, pending);
    out += event_line(std::max(record.duration, pending_at), "\x1b[" + std::to_string(SCREEN_ROWS) + ";1H\x1b[?25h");
    return out;
}
