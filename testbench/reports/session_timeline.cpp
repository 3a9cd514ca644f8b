// Laying a run out in time: trace records paired into arrows, the rest as
// marks, and the board's checks replayed from the slave's console.
#include "testbench/reports/session_timeline.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>

#include "testbench/reports/reports.h"

using namespace sim;

namespace {

// "0x58 'X'", or "0x0D" for a byte that is not printable.
std::string character_text(std::uint32_t value) {
    // The cast to char comes only after the range test, so no value above 0xFF is cut down to a
    // wrong character. 0x7F is a control code and stays bare hex; a space (0x20) shows as "0x20 '
    // '".
    std::string text = trace_value_text(value);
    if (value >= 0x20 && value < 0x7F)
        text += " '" + std::string(1, static_cast<char>(value)) + "'";
    return text;
}

// What pairs a send with its arrival: a frame's kind, sender and address; a
// character's value.
std::uint32_t frame_key(const trace_args& a) {
    // The kind sits above bit 15, the sender in bits 8 to 15 and the address below: from 63 to 1
    // gives 0x3F01 in the low half. A repeated frame has the same key, so build_timeline also
    // needs the order of sending to pair it.
    return std::uint32_t{a.frame} << 16 | std::uint32_t{a.from} << 8 | a.to;
}

bool is_link_arrival(trace_kind k) {
    return k == trace_kind::sio_received || k == trace_kind::sio_overrun || k == trace_kind::sio_lost_receiver_off;
}

// The arrow is kept as an index, not a pointer, because t.arrows may move its elements as it
// grows.
struct pending_send {
    std::size_t arrow;
    std::uint32_t key;
};

} // namespace

// The board is read again after each chunk, so a band's times are no finer than the chunks: a row
// that begins and ends inside one chunk is never seen testing.
std::vector<timeline_band> check_bands(const station_record& slave, vtime end) {
    std::vector<timeline_band> bands;
    console_model screen;
    // Both arrays go by the position in board.rows, not by the screen row that a band carries.
    std::array<std::optional<vtime>, BOARD_ROWS.size()> started{};
    std::array<bool, BOARD_ROWS.size()> decided{};
    std::optional<vtime> last_end;
    std::optional<vtime> first_output;
    for (const console_chunk& chunk : slave.console) {
        screen.feed(chunk.bytes);
        if (!first_output)
            first_output = chunk.at;
        const board_reading board = read_board(screen);
        for (std::size_t i = 0; i < BOARD_ROWS.size(); ++i) {
            // The first verdict seen stands: a later change to the cell neither alters the band
            // nor adds a second one.
            if (decided[i])
                continue;
            const row_verdict& row = board.rows[i];
            if (row.result == verdict::testing && !started[i])
                started[i] = chunk.at;
            if (row.result != verdict::passed && row.result != verdict::failed)
                continue;
            decided[i] = true;
            // With one verdict at 250 and the next row's at 400 without a testing state seen, the
            // second band runs 250 to 400. Before any verdict the first output stands in, which
            // the current chunk has already set.
            const vtime start = started[i] ? *started[i] : last_end ? *last_end : *first_output;
            bands.push_back({row.row, std::string(row.label), start, chunk.at, row.result, row.cell});
            last_end = chunk.at;
        }
    }
    // Rows still under test when the run ended.
    const board_reading board = read_board(screen);
    // The max keeps a band from ending before it starts when end is earlier than the chunk that
    // showed the row testing.
    for (std::size_t i = 0; i < BOARD_ROWS.size(); ++i)
        if (!decided[i] && started[i] && board.rows[i].result == verdict::testing)
            bands.push_back({board.rows[i].row, std::string(board.rows[i].label), *started[i], std::max(end, *started[i]),
                             verdict::testing, board.rows[i].cell});
    // Bands were added as verdicts came, and the unfinished ones last; the order of starting has
    // to be restored. Bands with the same start keep the order they were added in.
    std::stable_sort(bands.begin(), bands.end(), [](const timeline_band& a, const timeline_band& b) { return a.start < b.start; });
    return bands;
}

// One pass over the trace opens an arrow at each send and completes it when a matching arrival
// turns up. The failing band is chosen last, since it is an index into the finished list of bands.
session_timeline build_timeline(const run_record& record) {
    session_timeline t;
    t.duration = record.duration;
    for (const station_record& s : record.stations)
        t.lanes.push_back(s.name);
    auto lane_of = [&t](const std::string& station) {
        // The operator's hand acts at the slave's card.
        const std::string name = station == "bench" ? std::string("slave") : station;
        for (std::size_t i = 0; i < t.lanes.size(); ++i)
            if (t.lanes[i] == name)
                return i;
        // A name not yet known gets a lane at the end, so lane numbers already stored in arrows
        // and marks stay right.
        t.lanes.push_back(name);
        return t.lanes.size() - 1;
    };

    // In the trace's order, which a record made by hand need not keep.
    const trace_log& trace = record.trace;
    // Positions are sorted rather than records, as the trace is const and belongs to the record.
    std::vector<std::size_t> ordered(trace.size());
    std::iota(ordered.begin(), ordered.end(), std::size_t{0});
    if (!trace.in_order())
        std::stable_sort(ordered.begin(), ordered.end(),
                         [&trace](std::size_t a, std::size_t b) { return trace_before(trace[a], trace[b]); });

    std::vector<pending_send> frames, characters; // sent and not yet received, oldest first
    for (const std::size_t i : ordered) {
        const trace_record record_i = trace[i];
        const trace_record* r = &record_i;
        const std::size_t lane = lane_of(trace_source_name(record, r->source));
        if (r->kind == trace_kind::frame_sent) {
            // The arrow starts out as one never received: to equals from, received equals sent,
            // arrived is false. It stays so if no arrival claims it.
            t.arrows.push_back({"frame", lane, lane, r->at, r->at, false, trace_frame_text(r->args), "", ""});
            frames.push_back({t.arrows.size() - 1, frame_key(r->args)});
            continue;
        }
        if (r->kind == trace_kind::frame_received) {
            // The latest frame of that kind, sender and address sent by another station.
            const std::uint32_t key = frame_key(r->args);
            // The search runs from the newest send back. With equal frames sent at 100 and 300, an
            // arrival at 310 takes the one from 300, and the one from 100 goes on waiting.
            auto it = std::find_if(frames.rbegin(), frames.rend(), [&](const pending_send& p) {
                return p.key == key && t.arrows[p.arrow].from != lane;
            });
            if (it != frames.rend()) {
                timeline_arrow& a = t.arrows[it->arrow];
                a.to = lane;
                a.received = r->at;
                a.arrived = true;
                a.outcome = "received";
                // A reverse iterator's base() lies one past its element, so next(it).base() is the
                // matched send itself. Removing it keeps a second arrival from overwriting this
                // arrow.
                frames.erase(std::next(it).base());
                continue;
            }
        }
        if (r->kind == trace_kind::sio_sent) {
            t.arrows.push_back({"link", lane, lane, r->at, r->at, false, character_text(r->value), "", ""});
            characters.push_back({t.arrows.size() - 1, r->value});
            continue;
        }
        if (is_link_arrival(r->kind)) {
            // The value is not compared, because a character may change on the cable: 0x58 sent
            // and 0x59 received still make one arrow, with the second in arrived_as.
            auto it = std::find_if(characters.rbegin(), characters.rend(),
                                   [&](const pending_send& p) { return t.arrows[p.arrow].from != lane; });
            if (it != characters.rend()) {
                timeline_arrow& a = t.arrows[it->arrow];
                a.to = lane;
                a.received = r->at;
                // A character lost to a receiver that was off gets its lane and time, yet counts
                // as not arrived.
                a.arrived = r->kind != trace_kind::sio_lost_receiver_off;
                a.outcome = trace_text(*r);
                if (r->value != it->key)
                    a.arrived_as = character_text(r->value);
                // Older characters still waiting were lost on the way.
                characters.erase(characters.begin(), std::next(it).base());
                continue;
            }
        }
        // An arrival for which no send was found also ends here, so it still shows as a mark.
        t.marks.push_back({r->at, lane, trace_device_name(r->device), trace_category_name(r->category), trace_text(*r),
                           trace_address_text(r->address), trace_value_text(r->value)});
    }

    if (const station_record* slave = find_station(record, "slave"))
        t.bands = check_bands(*slave, record.duration);
    const bool passed = exit_status_of(record) == EXIT_ALL_PASSED;
    // A failed band wins over an earlier one still testing: with passed, testing, failed the index
    // is 2. The second loop looks only when this one found nothing.
    for (std::size_t i = 0; i < t.bands.size() && t.failing_band < 0; ++i)
        if (t.bands[i].result == verdict::failed)
            t.failing_band = static_cast<int>(i);
    for (std::size_t i = 0; i < t.bands.size() && t.failing_band < 0 && !passed; ++i)
        if (t.bands[i].result == verdict::testing)
            t.failing_band = static_cast<int>(i);
    return t;
}
