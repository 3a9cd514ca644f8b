#pragma once
// A session laid out in virtual time, as its pictures draw it (the HTML
// picture and the Trace Event file): one lane per station, what crossed
// between stations as arrows, what happened at one station as marks, and
// each check of the slave's board as a band.
//
// Everything is read from the run_record:
//   - arrows: a frame on the card network goes from its frame_sent record to
//     the frame_received record of the same frame (kind, sender, address) at
//     another station (the latest one sent before it arrived); a character on
//     the cable goes from an sio_sent record to the other end's sio_received
//     (or sio_overrun, sio_lost_receiver_off) record, again the latest sent
//     before. Records are told apart by their kind (sim/trace_kind.h), never
//     by their text. A frame or a character that nobody received is an arrow
//     that never arrives.
//   - marks: every other trace record (interrupts, switch readings, faults,
//     the halt, a crash). The operator's switch moves, which the bench
//     records, are marks on the slave's lane: they happen at the slave's card.
//   - bands: the slave's console replayed chunk by chunk into a terminal
//     model; a row's band runs from the first instant its cell shows
//     " testing ...." to the instant it shows a verdict. A row that came to
//     its verdict without ever showing " testing ...." (row 4, which shows
//     "completed") starts where the check before it ended. A row still under
//     test when the run ended runs to the end, with verdict testing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testbench/reports/run_record.h"
#include "testbench/reports/verdicts.h"

struct timeline_mark {
    sim::vtime at;
    std::size_t lane;
    std::string device;   // "card", "pic", "cpu", "switches", "bench", ...
    std::string category; // "irq", "switches", "fault", "state", "crash", ...
    std::string text;     // the record's text
    std::string address;  // as the record writes them: "0x0053"
    std::string value;
};

struct timeline_arrow {
    std::string category; // "frame" or "link"
    std::size_t from;     // lanes
    std::size_t to;       // == from when nobody received it
    sim::vtime sent;
    sim::vtime received;  // == sent when nobody received it
    bool arrived;
    std::string text;       // what was sent: "poll 63 -> 1"; a character: "0x58 'X'"
    std::string arrived_as; // a character that came changed: what came, "0x59 'Y'"; else ""
    std::string outcome;    // the receiver's word: "received", "received: overrun", "lost: receiver off"; "" when none
};

struct timeline_band {
    int row;           // board row, 4 to 14
    std::string label; // "Buffer ram data test"
    sim::vtime start;
    sim::vtime end;
    verdict result;    // passed, failed, or testing when the run ended under it
    std::string cell;  // the status cell as it showed at the end of the band
};

struct session_timeline {
    std::vector<std::string> lanes; // station names, in the record's order
    std::vector<timeline_mark> marks;
    std::vector<timeline_arrow> arrows; // in the order they were sent
    std::vector<timeline_band> bands;   // in the order they started
    sim::vtime duration = 0;
    // The band the run went wrong in: the first that failed, else one still
    // under test at the end of a run that did not pass; -1 when none.
    int failing_band = -1;
};

session_timeline build_timeline(const run_record& record);

// The board's bands alone, from a station's console.
std::vector<timeline_band> check_bands(const station_record& slave, sim::vtime end);
