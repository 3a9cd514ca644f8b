// Reading a run's observation off its record; its texts made UTF-8.
#include "testbench/campaign/observation.h"

#include <nlohmann/json.hpp>

#include "testbench/campaign/result_fields.h"
#include "testbench/reports/reports.h"

using namespace sim;

namespace {

// Each row is the text up to a newline, so "#\n\n##\n" gives "#", "" and "##": an empty row keeps
// its place, and text after the last newline is dropped.
std::vector<std::string> reverse_rows(const console_model& screen) {
    std::vector<std::string> rows;
    const std::string map = screen.reverse_map();
    std::size_t at = 0;
    for (std::size_t nl = map.find('\n'); nl != std::string::npos; nl = map.find('\n', at)) {
        rows.push_back(map.substr(at, nl - at));
        at = nl + 1;
    }
    return rows;
}

} // namespace

// ran is true for whatever record comes in, even one whose bench error ends up in error. A station
// the record lacks leaves its screen texts empty.
observed_outcome observe(const run_record& record) {
    observed_outcome o;
    o.ran = true;
    o.end = record.end;
    const board_reading board = final_board(record);
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
        o.rows[i] = board.rows[i].result;
        o.cells[i] = board.rows[i].cell;
    }
    o.message = board.message_line;
    if (const station_record* slave = find_station(record, "slave")) {
        o.slave_screen = screen_lines(slave->screen);
        o.slave_reverse = reverse_rows(slave->screen);
    }
    if (const station_record* master = find_station(record, "master")) {
        o.master_screen = screen_lines(master->screen);
        o.master_reverse = reverse_rows(master->screen);
        o.master_row20 = screen_row_trimmed(master->screen, MASTER_MESSAGE_ROW);
    }
    o.error = bench_error_of(record);
    o.duration = record.duration;
    return o;
}

namespace {

// nlohmann::json's own replacement, so that a text mended here is the text
// its JSON would have held.
std::string utf8_mended(const std::string& s) {
    bool ascii = true;
    // Without the cast, a byte from 0x80 up is negative where char is signed and would pass as
    // ASCII.
    for (char c : s)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return s;
    // The default error handler throws on invalid UTF-8; this one writes U+FFFD. Parsing then
    // undoes the quotes and escapes, so the bytes FF 41 come back as EF BF BD 41.
    const std::string quoted = nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return nlohmann::json::parse(quoted).get<std::string>();
}

// Every text field of the record, whatever holds it.
struct text_mender {
    // The type of the field picks the mend overload; containers and nested records recurse until
    // they reach strings, which are changed in place.
    template <class V, class Reach> void operator()(const char*, V&& value, Reach) { mend(value); }

    void mend(std::string& s) { s = utf8_mended(s); }
    // Numbers and enums hold no text, but the visitor must still accept them.
    template <class T>
        requires std::is_arithmetic_v<T> || std::is_enum_v<T>
    void mend(T&) {}
    template <class T, std::size_t N> void mend(std::array<T, N>& a) {
        for (T& v : a)
            mend(v);
    }
    template <class T> void mend(std::vector<T>& list) {
        for (T& v : list)
            mend(v);
    }
    template <class T> void mend(std::optional<T>& v) {
        if (v)
            mend(*v);
    }
    template <record T> void mend(T& r) { visit_fields(r, *this); }
    template <class T> void mend(in_microseconds<T>) {}
    template <class B, class T> void mend(text_when<B, T> t) { mend(t.text); }
};

} // namespace

// Taken by value, so the caller's own observation keeps its original bytes unless it was moved in.
observed_outcome utf8_observation(observed_outcome o) {
    visit_fields(o, text_mender{});
    return o;
}
