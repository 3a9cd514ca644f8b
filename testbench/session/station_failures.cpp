#include "testbench/session/station_failures.h"

#include <cstdio>

namespace {

std::string first_line(const std::string& text) {
    std::size_t start = text.find_first_not_of("\r\n");
    if (start == std::string::npos)
        return "";
    std::size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

bool stall_detector::stalled(sim::vtime slowest, bool paced, wall_clock::time_point now) {
    if (slowest != last_slowest || paced) {
        last_slowest = slowest;
        last_move = now;
        return false;
    }
    return std::chrono::duration<double>(now - last_move).count() > allowance;
}

std::string seconds_text(sim::vtime t) {
    char text[48];
    std::snprintf(text, sizeof text, "%llu.%06llu s", static_cast<unsigned long long>(t / sim::VT_S),
                  static_cast<unsigned long long>(t % sim::VT_S / sim::VT_US));
    return text;
}

std::string station_failure(const bench_station& st, const backplane& bp, const std::string& what) {
    std::string msg = "the " + st.config.name + " " + what;
    msg += "; it last did: " + last_access_text(bp, st);
    std::string said = first_line(st.errors);
    if (!said.empty())
        msg += "; it said: " + said;
    return msg;
}

std::string failed_station(bench_stations& stations, const backplane& bp) {
    for (auto& st : stations) {
        if (!st.started)
            continue;
        if (st.crashed)
            return station_failure(st, bp,
                                   "crashed at " + seconds_text(st.crash_at) + " of virtual time: " + st.crash_reason);
        if (st.process.ended()) {
            st.process.read_errors(st.errors);
            return station_failure(st, bp,
                                   st.process.how_it_ended() + " at " + seconds_text(bp.clock(st.number)) +
                                       " of virtual time");
        }
    }
    return "";
}

std::string stalled_station(const bench_stations& stations, const backplane& bp, sim::vtime at) {
    for (const auto& st : stations)
        if (st.started && bp.clock(st.number) == at)
            return station_failure(st, bp, "stopped advancing at " + seconds_text(at) + " of virtual time");
    return "";
}
