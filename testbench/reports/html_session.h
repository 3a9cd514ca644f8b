#pragma once
// A picture of one session as a single HTML file that loads nothing
// (`testbench --html FILE`): how the run ended; both final screens drawn as
// terminals with reverse video; the verdict table; and a timeline in
// virtual time, drawn in the page with SVG, with the stations as lifelines,
// frames and link characters as arrows from sender to receiver, interrupts,
// switch moves, faults and the halt as marks, and each check of the board
// as a band (session_timeline.h says how each is found). The timeline zooms
// (wheel, buttons, a click on a band or a verdict row) and pans (drag).
// What ran heads it: the scenario, every fault (canonical and as given),
// the seed, the operator, the bench and the command line, each byte of the
// user's that would not show written as an escape.
// When a check failed, or the run ended while one was under test, its row
// in the table, its band and its row on the slave's screen are marked.
//
// Element ids a reader (or a test) can rely on: setup, faults, screen-slave, screen-master
// (and screen-NAME for any other station), verdicts, timeline, timeline-svg,
// timeline-data (the timeline as JSON).
#include <string>

#include "testbench/reports/run_record.h"

std::string html_session_report(const run_record& record);
