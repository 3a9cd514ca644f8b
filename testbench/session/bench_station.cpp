/*
 * Carries the bench's stations from the scenario onto the backplane and into running processes,
 * then reads them while they run. The slots are written and the switched-off stations marked
 * first, since a program may look at its peer's slot as soon as it attaches. Starting fills in
 * each station's process, terminal and started flag, and the output and processor-time readers
 * rely on that flag to skip stations that have no process.
 */
#include "testbench/session/bench_station.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <vector>

#include "faults/fault_slot.h"
#include "testbench/scenario/scenarios.h"

namespace {

const char* const CARD_ONLY_PROGRAM = "card_station";

// Copies at most size - 1 characters and always ends the text with a zero: in a field of 8,
// "slave_station" becomes "slave_s". size must be at least 1, or size - 1 would wrap round.
void copy_text(char* to, std::size_t size, const std::string& from) {
    std::size_t n = std::min(from.size(), size - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

} // namespace

// index must be within the scenario's stations. On an error c is left partly filled, so its
// contents count only when the result is empty.
std::string write_station_config(bp_station_config& c, const scenario& sc, std::size_t index) {
    const station_config& own = sc.stations[index];
    copy_text(c.name, sizeof c.name, own.name);
    copy_text(c.program, sizeof c.program, own.program);
    c.machine_type = own.machine_type;
    c.switches_down = own.switches_down;
    c.powered = own.powered ? 1 : 0;
    c.seed = sc.seed;
    // The scenario refused any fault its slot would not hold (place_fault):
    // these hold only for a scenario put together by hand.
    if (!slot_faults_write(c.faults, station_slot_faults(sc, index)).empty())
        return "the " + own.name + " has more faults than a station can take";
    // Cleared first, so that a station away from the cable, or a scenario without one, carries an
    // empty list.
    c.cable_faults = bp_fault_list{};
    // The cable, when there is one, joins the first two stations.
    if (sc.cable.present && sc.stations.size() >= 2 && index < 2) {
        // Both ends are given the same list, gathered from the whole scenario, so they agree on
        // what the cable does.
        if (!slot_faults_write(c.cable_faults, cable_slot_faults(sc)).empty())
            return "the cable has more faults than it can take";
        // Participants count from 1 and indexes from 0: index 0 is participant 1 and gets peer 2,
        // index 1 is participant 2 and gets peer 1.
        c.cable_peer = static_cast<std::uint8_t>(index == 0 ? 2 : 1);
    }
    return "";
}

void mark_switched_off(const bench_station& st, backplane& bp) {
    if (!st.config.powered)
        bp.switch_off(st.number);
}

namespace {

const char* const HOST_PROGRAM = "station_host";

// A station with an empty program still needs a process to answer for its card, so it runs the
// card-only one.
std::string program_of(const bench_station& st) {
    return st.config.program.empty() ? CARD_ONLY_PROGRAM : st.config.program;
}

bool executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }
bool readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

} // namespace

// Tries for one shared host first and falls back to a process per station. The choice is made
// before anything starts; a host that then fails to start is an error, not a reason to fall back.
std::string start_stations(bench_stations& stations, backplane& bp, const std::string& dir, bool one_process_each) {
    std::vector<bench_station*> powered;
    for (auto& st : stations)
        if (st.config.powered)
            powered.push_back(&st);
    if (powered.empty())
        return "";
    // With a single powered station there is nothing to share, so the host is not used.
    bool host = !one_process_each && powered.size() > 1 && executable(dir + "/" + HOST_PROGRAM);
    // One unreadable module rules out the host for all stations. A station with no program has no
    // module to look for.
    for (const bench_station* st : powered)
        if (!st->config.program.empty() && !readable(dir + "/" + st->config.program + ".so"))
            host = false;
    if (host) {
        // Numbers and pid slots are filled in the order of powered, so position i means the same
        // station in both lists and in the terminal(i) taken below.
        std::vector<std::uint32_t> numbers;
        std::vector<std::atomic<std::int32_t>*> slots;
        for (bench_station* st : powered) {
            numbers.push_back(st->number);
            slots.push_back(&bp.slot(st->number).pid);
        }
        auto process = std::make_shared<station_process>();
        // Its whole path as its name: it finds the programs' modules beside it.
        const std::string path = dir + "/" + HOST_PROGRAM;
        std::string e = process->start(path, path, bp.descriptors_for(numbers), numbers, slots);
        if (!e.empty())
            return "the stations cannot start: " + e;
        // The stations share ownership of the one process, so it lives until the last of them lets
        // go. The terminal is a plain pointer into it and is good only as long as the process is
        // held.
        for (std::size_t i = 0; i < powered.size(); ++i) {
            powered[i]->process = process;
            powered[i]->terminal = &process->terminal(i);
            powered[i]->started = true;
        }
        return "";
    }
    // A failure part way returns at once, and the stations before it stay marked started with
    // their processes held.
    for (bench_station* st : powered) {
        const std::string program = program_of(*st);
        auto process = std::make_shared<station_process>();
        std::string e = process->start(dir + "/" + program, program, bp.descriptors_for(st->number), {st->number},
                                       {&bp.slot(st->number).pid});
        if (!e.empty())
            return "the " + st->config.name + " cannot start: " + e;
        st->process = process;
        st->terminal = &process->terminal(0);
        st->started = true;
    }
    return "";
}

// A closed terminal does not end the loop: the remaining stations are still read, and their errors
// too, before the result is given.
bool read_station_output(bench_stations& stations) {
    bool closed = false;
    for (auto& st : stations) {
        if (!st.started)
            continue;
        bool open = st.console.read(*st.terminal);
        st.process->read_errors();
        closed = closed || !open;
    }
    return closed;
}

// The -1 also covers a failed clock call, so a caller must test for a negative value before using
// the figure as a time.
double processor_seconds(const bench_station& st) {
    if (!st.started || !st.process || !st.process->running())
        return -1;
    clockid_t id{};
    timespec used{};
    if (clock_getcpuclockid(st.process->pid(), &id) != 0 || clock_gettime(id, &used) != 0)
        return -1;
    // Whole seconds and nanoseconds are joined into one number: 2 s and 500000000 ns give 2.5.
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// Kind, address and value are unpacked from one word read once, so they describe the same access.
std::string last_access_text(const backplane& bp, const bench_station& st) {
    const bp_access_word a = bp_access_unpack(bp.last_access(st.number));
    const auto address = static_cast<unsigned>(a.address);
    const auto value = static_cast<unsigned>(a.value);
    char text[64];
    switch (a.kind) {
    case bp_access::port_in:
        std::snprintf(text, sizeof text, "port_in 0x%04X -> 0x%02X", address, value);
        break;
    case bp_access::port_out:
        std::snprintf(text, sizeof text, "port_out 0x%04X <- 0x%02X", address, value);
        break;
    case bp_access::memory_read:
        std::snprintf(text, sizeof text, "memory_read 0x%05X -> 0x%02X", address, value);
        break;
    case bp_access::memory_write:
        std::snprintf(text, sizeof text, "memory_write 0x%05X <- 0x%02X", address, value);
        break;
    case bp_access::delay:
        return "delay step";
    case bp_access::halt:
        return "halt";
    // Any kind not listed above ends here too.
    default:
        return "nothing yet";
    }
    return text;
}
