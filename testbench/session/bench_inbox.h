#pragma once
// What the stations send the bench, on each station's ring towards it
// (backplane/backplane.h): console markers, which go to the station's console
// stream; trace lines, which go to the run's trace; notes; the halt; the
// crash and its reason. The bench drains the rings after it has read the
// clocks, so that it holds everything sent before them.
#include <cstdint>
#include <vector>

#include "backplane/backplane.h"
#include "testbench/reports/run_record.h"
#include "testbench/session/bench_station.h"

class bench_inbox {
public:
    // Takes every message waiting from every started station. True when a
    // station halted or crashed.
    bool drain(backplane& bp, bench_stations& stations, std::vector<trace_record>& trace);

private:
    std::uint8_t buffer[BP_MAX_PAYLOAD];
};
