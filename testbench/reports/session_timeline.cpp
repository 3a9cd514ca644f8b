// Laying a run out in time: trace records paired into arrows, the rest as
// marks, and the board's checks replayed from the slave's console.
#include "testbench/reports/session_timeline.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "testbench/reports/reports.h"

using namespace sim;

namespace {

// Lays a run out from two sources, the trace and the slave's console. build_timeline takes the
// trace in order and parses each record; a send opens an arrow and leaves a pending entry, a later
// arrival on another lane completes that arrow, and a record that does neither becomes a mark.
// check_bands replays the console through a terminal model and times each row of the board from
// what the screen shows. The failing band is chosen last, since it needs the finished bands and
// the exit status.
struct parsed_record {
    vtime at;
    std::string station, device, category, address, value, text;
};

// A key that is absent or holds something other than a string gives an empty string, so an odd
// record can't throw here.
std::string field(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<parsed_record> parse(const trace_record& r) {
    // With exceptions turned off, bad JSON comes back as a discarded value. Arrays and bare values
    // are refused too, because the fields are looked up by key.
    const nlohmann::json j = nlohmann::json::parse(r.json, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return parsed_record{r.at, field(j, "station"), field(j, "device"), field(j, "category"), field(j, "address"),
                         field(j, "value"), field(j, "text")};
}

bool ends_with(std::string_view s, std::string_view tail) {
    // The size test must come first: with a longer tail the subtraction would wrap round and
    // substr would throw.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// "0x58 'X'", or "0x0D" for a byte that is not printable.
std::string character_text(const std::string& value) {
    // Base 16 accepts the 0x prefix. Text without hex digits gives 0, which is not printable, so
    // it is returned unchanged.
    const unsigned long v = std::strtoul(value.c_str(), nullptr, 16);
    if (v >= 0x20 && v < 0x7F)
        return value + " '" + std::string(1, static_cast<char>(v)) + "'";
    return value;
}

// A character lost at a receiver that is off counts as well: it closes its arrow, which
// build_timeline then marks as not arrived.
bool is_link_arrival(std::string_view text) {
    return text == "received" || text == "received: overrun" || text == "lost: receiver off";
}

// The arrow is held by index, not by pointer, because the vector of arrows moves its elements as
// it grows.
struct pending_send {
    std::size_t arrow;
    std::string key; // a frame's text without " sent"; a character's value
};

} // namespace

std::vector<timeline_band> check_bands(const station_record& slave, vtime end) {
    std::vector<timeline_band> bands;
    console_model screen;
    std::array<std::optional<vtime>, BOARD_ROWS.size()> started{};
    std::array<bool, BOARD_ROWS.size()> decided{};
    std::optional<vtime> last_end;
    std::optional<vtime> first_output;
    for (const console_chunk& chunk : slave.console) {
        // One model takes all the chunks in turn, since a chunk may redraw only part of the board.
        // The board is read after each, so a band's times are as fine as the chunks.
        screen.feed(chunk.bytes);
        if (!first_output)
            first_output = chunk.at;
        const board_reading board = read_board(screen);
        for (std::size_t i = 0; i < BOARD_ROWS.size(); ++i) {
            // The first result seen is final: a later redraw of the row neither moves its band nor
            // adds a second one.
            if (decided[i])
                continue;
            const row_verdict& row = board.rows[i];
            if (row.result == verdict::testing && !started[i])
                started[i] = chunk.at;
            if (row.result != verdict::passed && row.result != verdict::failed)
                continue;
            decided[i] = true;
            // A row never seen testing starts where the last decided row ended, or at the first
            // output. If one row was decided at 700 and the next shows passed at 900 without a
            // testing state, its band runs from 700 to 900.
            const vtime start = started[i] ? *started[i] : last_end ? *last_end : *first_output;
            bands.push_back({row.row, std::string(row.label), start, chunk.at, row.result, row.cell});
            last_end = chunk.at;
        }
    }
    // Rows still under test when the run ended.
    const board_reading board = read_board(screen);
    // The later of the two times is taken as the end, so a band can't run backwards when the given
    // end lies before its start.
    for (std::size_t i = 0; i < BOARD_ROWS.size(); ++i)
        if (!decided[i] && started[i] && board.rows[i].result == verdict::testing)
            bands.push_back({board.rows[i].row, std::string(board.rows[i].label), *started[i], std::max(end, *started[i]),
                             verdict::testing, board.rows[i].cell});
    // Bands come in the order they were decided, which may differ from the order they began. A
    // stable sort keeps that order for equal starts.
    std::stable_sort(bands.begin(), bands.end(), [](const timeline_band& a, const timeline_band& b) { return a.start < b.start; });
    return bands;
}

session_timeline build_timeline(const run_record& record) {
    session_timeline t;
    t.duration = record.duration;
    for (const station_record& s : record.stations)
        t.lanes.push_back(s.name);
    // A station the record does not list gets a new lane at its first trace record. Lanes are only
    // ever appended, so indexes already stored in arrows and marks stay valid.
    auto lane_of = [&t](const std::string& station) {
        // The operator's hand acts at the slave's card.
        const std::string name = station == "bench" ? std::string("slave") : station;
        for (std::size_t i = 0; i < t.lanes.size(); ++i)
            if (t.lanes[i] == name)
                return i;
        t.lanes.push_back(name);
        return t.lanes.size() - 1;
    };

    // In the trace's order, which a record made by hand need not keep.
    std::vector<const trace_record*> ordered;
    for (const trace_record& raw : record.trace)
        ordered.push_back(&raw);
    // Pointers are sorted because the record is const and copying each JSON string would be
    // wasteful.
    std::stable_sort(ordered.begin(), ordered.end(), [](const trace_record* a, const trace_record* b) { return trace_before(*a, *b); });

    std::vector<pending_send> frames, characters; // sent and not yet received, oldest first
    for (const trace_record* raw : ordered) {
        const std::optional<parsed_record> r = parse(*raw);
        if (!r)
            continue;
        const std::size_t lane = lane_of(r->station);
        if (r->category == "frame" && ends_with(r->text, " sent")) {
            // Both ends start on the sender's lane with arrived false, and a frame that is never
            // received stays that way. The 5 is the length of " sent".
            t.arrows.push_back({"frame", lane, lane, r->at, r->at, false, r->text.substr(0, r->text.size() - 5), "", ""});
            frames.push_back({t.arrows.size() - 1, t.arrows.back().text});
            continue;
        }
        if (r->category == "frame" && ends_with(r->text, " received")) {
            // The 9 is the length of " received"; what remains must equal the text stored at the
            // send.
            const std::string key = r->text.substr(0, r->text.size() - 9);
            // The latest frame of that text sent by another station.
            auto it = std::find_if(frames.rbegin(), frames.rend(), [&](const pending_send& p) {
                return p.key == key && t.arrows[p.arrow].from != lane;
            });
            // A reception without a matching send falls through the link tests and ends as a mark.
            if (it != frames.rend()) {
                timeline_arrow& a = t.arrows[it->arrow];
                a.to = lane;
                a.received = r->at;
                a.arrived = true;
                a.outcome = "received";
                // The base of a reverse iterator is the element after it, hence the step forward
                // before converting. Only this frame is removed; older ones can still be received
                // later.
                frames.erase(std::next(it).base());
                continue;
            }
        }
        if (r->category == "link" && r->text == "sent") {
            t.arrows.push_back({"link", lane, lane, r->at, r->at, false, character_text(r->value), "", ""});
            characters.push_back({t.arrows.size() - 1, r->value});
            continue;
        }
        if (r->category == "link" && is_link_arrival(r->text)) {
            // Only the lane is compared, not the value, so a character changed on the way still
            // finds its send.
            auto it = std::find_if(characters.rbegin(), characters.rend(),
                                   [&](const pending_send& p) { return t.arrows[p.arrow].from != lane; });
            if (it != characters.rend()) {
                timeline_arrow& a = t.arrows[it->arrow];
                a.to = lane;
                a.received = r->at;
                a.arrived = r->text != "lost: receiver off";
                a.outcome = r->text;
                // Set only when the value differs: 0x58 sent and 0x59 received gives 0x59 'Y',
                // while an unchanged character leaves it empty.
                if (r->value != it->key)
                    a.arrived_as = character_text(r->value);
                // Older characters still waiting were lost on the way.
                characters.erase(characters.begin(), std::next(it).base());
                continue;
            }
        }
        t.marks.push_back({r->at, lane, r->device, r->category, r->text, r->address, r->value});
    }

    if (const station_record* slave = find_station(record, "slave"))
        t.bands = check_bands(*slave, record.duration);
    const bool passed = exit_status_of(record) == EXIT_ALL_PASSED;
    // A failed band wins over one still testing, even one that began earlier, because the next
    // loop runs only if this one found nothing. The bands are sorted, so the earliest failure is
    // taken.
    for (std::size_t i = 0; i < t.bands.size() && t.failing_band < 0; ++i)
        if (t.bands[i].result == verdict::failed)
            t.failing_band = static_cast<int>(i);
    // A band still testing is blamed only when the run did not pass. If neither loop finds one,
    // failing_band keeps its initial value.
    for (std::size_t i = 0; i < t.bands.size() && t.failing_band < 0 && !passed; ++i)
        if (t.bands[i].result == verdict::testing)
            t.failing_band = static_cast<int>(i);
    return t;
}
