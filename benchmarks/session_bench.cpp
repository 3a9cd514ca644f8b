// Speed and memory of a whole test session on the bench (a benchmark, never a
// test: nothing here asserts on time).
//
//   session_bench [runs]
//
// 1. The default scenario as fast as possible, `runs` times: median and best
//    wall time, and the ratio of virtual time to wall time.
// 2. The price of keeping stations in step: the session against each of its
//    stations simulated alone, the other switched off (the slave alone ends
//    at the echo check; the master alone runs as long as the session), compared
//    per virtual second in wall time and in processor time of every process
//    (user and system, the bench's and its stations'). The three kinds of run
//    take turns. Run it on all cores and pinned (taskset -c 0,1; taskset -c 0).
// 3. Peak resident memory of each station process and of the bench.
#include <sys/resource.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testbench/operators/operators.h"
#include "testbench/scenario/scenario.h"
#include "testbench/session/session.h"

using namespace sim;

namespace {

struct timing_result {
    double median_s;
    double best_s;
    double virtual_s;
    double cpu_median_s; // user and system of this process and every station process
};

double cpu_seconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                 static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

struct samples {
    std::vector<double> walls;
    std::vector<double> cpus;
    double virtual_s = 0;
};

void time_one(const scenario& sc, samples& into) {
    auto op = make_operator(sc.op);
    double cpu_start = cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    run_record record = run_session(sc, *op, nullptr);
    auto end = std::chrono::steady_clock::now();
    into.cpus.push_back(cpu_seconds() - cpu_start);
    into.walls.push_back(std::chrono::duration<double>(end - start).count());
    into.virtual_s = static_cast<double>(record.duration) / static_cast<double>(VT_S);
}

timing_result summary(samples s) {
    std::sort(s.walls.begin(), s.walls.end());
    std::sort(s.cpus.begin(), s.cpus.end());
    return {s.walls[s.walls.size() / 2], s.walls.front(), s.virtual_s, s.cpus[s.cpus.size() / 2]};
}

// VmHWM of a process in KiB, 0 when it cannot be read.
long peak_kib(const std::string& status_path) {
    std::ifstream in(status_path);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Samples each station's peak while the run goes.
class memory_watch : public session_observer {
public:
    const session* watched = nullptr;
    std::vector<long> station_peak_kib;
    std::vector<pid_t> station_pids;

    void progress(const run_record& record, vtime, std::uint8_t) override {
        station_peak_kib.resize(record.stations.size());
        station_pids.resize(record.stations.size());
        for (std::size_t i = 0; i < record.stations.size(); ++i) {
            pid_t pid = watched->station_pid(i);
            if (pid > 0) {
                station_pids[i] = pid;
                station_peak_kib[i] = std::max(station_peak_kib[i], peak_kib("/proc/" + std::to_string(pid) + "/status"));
            }
        }
    }
    void finished(const run_record&) override {}
};

} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    if (runs < 1)
        runs = 1;

    // The three kinds of run take turns, so that the machine's moods weigh on each alike.
    scenario two = default_scenario();
    samples first;
    time_one(two, first); // sets how long the master alone runs
    scenario solo = default_scenario();
    solo.name = "slave alone";
    solo.stations[1].powered = false;
    scenario master_solo = default_scenario();
    master_solo.name = "master alone";
    master_solo.stations[0].powered = false;
    master_solo.virtual_bound = static_cast<vtime>(first.virtual_s * static_cast<double>(VT_S)); // as long as the session
    samples both_runs;
    samples alone_runs;
    samples master_runs;
    for (int i = 0; i < runs; ++i) {
        time_one(two, both_runs);
        time_one(solo, alone_runs);
        time_one(master_solo, master_runs);
    }
    const timing_result both = summary(both_runs);
    const timing_result alone = summary(alone_runs);
    const timing_result master_alone = summary(master_runs);
    std::printf("default scenario, %d runs as fast as possible\n", runs);
    std::printf("  wall time   median %.4f s, best %.4f s\n", both.median_s, both.best_s);
    std::printf("  virtual     %.3f s, %.0f times faster than the machines (median)\n", both.virtual_s,
                both.virtual_s / both.median_s);

    auto per_vs = [](double s, const timing_result& r) { return 1000 * s / r.virtual_s; };
    std::printf("keeping processes in step (per virtual second, median: wall, processor of all processes)\n");
    std::printf("  slave and master  %6.2f ms wall %6.2f ms cpu  (%.3f s virtual)\n", per_vs(both.median_s, both),
                per_vs(both.cpu_median_s, both), both.virtual_s);
    std::printf("  slave alone       %6.2f ms wall %6.2f ms cpu  (%.3f s virtual, ends at the echo check)\n",
                per_vs(alone.median_s, alone), per_vs(alone.cpu_median_s, alone), alone.virtual_s);
    std::printf("  master alone      %6.2f ms wall %6.2f ms cpu  (%.3f s virtual)\n",
                per_vs(master_alone.median_s, master_alone), per_vs(master_alone.cpu_median_s, master_alone),
                master_alone.virtual_s);
    const double sum_wall = per_vs(alone.median_s, alone) + per_vs(master_alone.median_s, master_alone);
    const double sum_cpu = per_vs(alone.cpu_median_s, alone) + per_vs(master_alone.cpu_median_s, master_alone);
    std::printf("  in step / sum alone: wall %.2f, cpu %.2f\n", per_vs(both.median_s, both) / sum_wall,
                per_vs(both.cpu_median_s, both) / sum_cpu);

    auto op = make_operator(two.op);
    memory_watch watch;
    session s(two, *op, &watch);
    watch.watched = &s;
    run_record record = s.run();
    std::printf("peak resident memory\n");
    // Stations that share a process (station_host) are shown once, together.
    for (std::size_t i = 0; i < watch.station_peak_kib.size() && i < record.stations.size(); ++i) {
        std::string names = record.stations[i].name;
        bool shown = false;
        for (std::size_t j = 0; j < watch.station_pids.size(); ++j) {
            if (j == i || watch.station_pids[j] != watch.station_pids[i])
                continue;
            shown = shown || j < i;
            names += " and " + record.stations[j].name;
        }
        if (!shown)
            std::printf("  %-17s %6.2f MiB\n", names.c_str(), static_cast<double>(watch.station_peak_kib[i]) / 1024.0);
    }
    std::printf("  %-17s %6.2f MiB\n", "bench", static_cast<double>(peak_kib("/proc/self/status")) / 1024.0);
    return 0;
}
