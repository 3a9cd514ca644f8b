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
//
//   session_bench campaign [random] [jobs] [anew]
//
// What a campaign pays beyond its runs: `random` random faults (seed 7; 0 or
// none: the fault catalog) as a campaign with `jobs` workers (default 1),
// its processor time in all processes (the campaign, its workers, their
// templates and stations), against the same runs one after another in this
// process, each as a session with its stations forked from a template, their
// user time apart (the simulation: no process to start or end, nothing asked
// of the kernel) and with the system's. The two kinds take turns. With
// `anew`, every run's station_host is started anew, as before templates.
#include <sys/resource.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testbench/campaign/campaign_run.h"
#include "testbench/campaign/worker_pool.h"
#include "testbench/operators/operators.h"
#include "testbench/scenario/scenario.h"
#include "testbench/session/host_templates.h"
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

// User and system time of this process and its reaped children, in seconds.
struct processor_time {
    double user = 0;
    double system = 0;
    double total() const { return user + system; }
};

processor_time processor_now() {
    processor_time t;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        t.user += static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec) / 1e6;
        t.system += static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) / 1e6;
    }
    return t;
}

processor_time since(const processor_time& start) {
    const processor_time now = processor_now();
    return {now.user - start.user, now.system - start.system};
}

// The campaign as `testbench campaign` runs it: its wall time, and its processor time in all processes.
// A campaign's runner, its hosts from templates or started anew.
scenario_runner runner(bool templated) {
    if (templated)
        return session_runner();
    return [](const scenario& s) {
        use_host_templates(false);
        std::unique_ptr<bench_operator> op = make_operator(s.op);
        session_options options;
        options.speed = 0;
        return observe(run_session(s, *op, nullptr, options));
    };
}

processor_time whole_campaign(const campaign_spec& spec, int jobs, bool templated, double& wall) {
    catalog_pick pick = campaign_items(spec);
    const processor_time start = processor_now();
    const auto began = std::chrono::steady_clock::now();
    run_campaign(*pick.items, jobs, runner(templated), [](std::size_t, campaign_result&&) { return true; });
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return since(start);
}

// The same runs one after another in this process, no campaign around them.
// Their hosts forked from a template whichever the campaign's are, so that
// neither an exec nor a module's loading counts.
processor_time runs_alone(const campaign_spec& spec) {
    catalog_pick pick = campaign_items(spec);
    const scenario_runner run = runner(true);
    const processor_time start = processor_now();
    for (std::size_t i = 0; i < pick.items->size(); ++i)
        run(pick.items->make(i).run);
    end_host_templates(); // reaped: its time counts
    return since(start);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int campaign_cost(int argc, char** argv) {
    campaign_spec spec;
    spec.random = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 0;
    spec.seed = 7;
    const int jobs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    const bool templated = !(argc > 4 && std::string(argv[4]) == "anew");
    catalog_pick pick = campaign_items(spec);
    if (!pick.error.empty()) {
        std::fprintf(stderr, "session_bench: %s\n", pick.error.c_str());
        return 2;
    }
    const std::size_t runs = pick.items->size();
    constexpr int TURNS = 3;
    std::vector<double> walls, campaign_cpu, alone_user, alone_cpu, ratio_user, ratio_cpu;
    for (int turn = 0; turn < TURNS; ++turn) {
        double wall = 0;
        const processor_time whole = whole_campaign(spec, jobs, templated, wall);
        const processor_time alone = runs_alone(spec);
        walls.push_back(wall);
        campaign_cpu.push_back(whole.total());
        alone_user.push_back(alone.user);
        alone_cpu.push_back(alone.total());
        ratio_user.push_back(whole.total() / alone.user);
        ratio_cpu.push_back(whole.total() / alone.total());
    }
    std::printf("%s: %zu runs, -j %d, hosts %s, medians of %d turns\n",
                spec.random == 0 ? "the fault catalog" : "random faults", runs, jobs,
                templated ? "forked from templates" : "started anew", TURNS);
    std::printf("  campaign: wall %.3f s, processor of all processes %.3f s (%.2f ms a run)\n", median(walls),
                median(campaign_cpu), 1000 * median(campaign_cpu) / static_cast<double>(runs));
    std::printf("  the runs alone, one after another: user %.3f s, user and system %.3f s (%.2f ms a run)\n",
                median(alone_user), median(alone_cpu), 1000 * median(alone_cpu) / static_cast<double>(runs));
    std::printf("  campaign / runs' user time %.2f (%.2f to %.2f), campaign / runs' processor time %.2f\n",
                median(ratio_user), *std::min_element(ratio_user.begin(), ratio_user.end()),
                *std::max_element(ratio_user.begin(), ratio_user.end()), median(ratio_cpu));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "campaign")
        return campaign_cost(argc, argv);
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
