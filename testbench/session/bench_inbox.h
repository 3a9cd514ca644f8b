#pragma once
// What the stations send the bench, on each station's ring towards it
// (backplane/backplane.h): console markers, which go to the station's console
// stream; trace records, which go to the run's trace; notes; the halt; the
// crash and its reason; a complaint, when a station found another breaking a
// rule, with the record it cites (bp_complaint.h). The bench drains the rings after it has read the clocks, so that it
// holds everything sent before them.
//
// What a record holds is checked as it is taken: console totals never go
// back, a trace record is one (its size exact, its kind, device, category and
// arguments in range: trace_event_unpack), and what each station sends stays
// within the bounds of report_budget.h; a record that breaks a rule is the
// station's breach on the backplane. Texts are kept fit to show (bp_printable).
#include <cstdint>
#include <vector>

#include "backplane/backplane.h"
#include "testbench/reports/run_record.h"
#include "testbench/session/bench_station.h"
#include "testbench/session/report_budget.h"

class bench_inbox {
public:
    // Takes every message waiting from every started station. True when a
    // station halted, crashed or complained, or a breach was found.
    bool drain(backplane& bp, bench_stations& stations, trace_log& trace);

private:
    std::uint8_t buffer[BP_MAX_PAYLOAD];
    report_budget budgets[BACKPLANE_MAX_PARTICIPANTS]; // by participant
};
