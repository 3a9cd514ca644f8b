#include "testbench/session/session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits.h>
#include <optional>
#include <unistd.h>
#include <vector>

#include "backplane/backplane.h"
#include "sim/timing.h"
#include "testbench/reports/reports.h"
#include "testbench/session/bench_inbox.h"
#include "testbench/session/bench_station.h"
#include "testbench/session/bench_sync.h"
#include "testbench/session/operator_hand.h"
#include "testbench/session/settle_watch.h"
#include "testbench/session/station_failures.h"
#include "testbench/session/stop_signal_handlers.h"
#include "testbench/session/virtual_order.h"

using namespace sim;

namespace {

// The bench's lookahead is never shorter than this: the stations need room.
constexpr vtime MIN_BENCH_LOOKAHEAD = 1 * VT_MS;

volatile std::sig_atomic_t interrupt_signal = 0;

void on_interrupt(int sig) { interrupt_signal = sig; }

// "2.5 s", "30 s"
std::string wall_seconds_text(double seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// The stop signals end the run with its record, and the stations with it,
// instead of the bench; the program's own handlers come back afterwards.
struct signal_guard {
    saved_stop_handlers old;
    signal_guard() {
        interrupt_signal = 0;
        catch_stop_signals(on_interrupt, 0, old);
    }
    ~signal_guard() { restore_stop_signals(old); }
};

bool interrupted() { return interrupt_signal != 0; }

std::string signal_text(int sig) {
    const char* what = strsignal(sig);
    return "stopped by signal " + std::to_string(sig) + (what != nullptr ? std::string(" (") + what + ")" : "");
}

} // namespace

std::string own_directory() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    std::string p(path, static_cast<std::size_t>(n));
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? "" : p.substr(0, slash);
}

struct session::impl {
    const scenario& sc;
    bench_operator& op;
    session_observer* observer;
    session_options options;
    std::unique_ptr<backplane> bp;
    bench_stations stations;
    run_record record;
    // The record's trace as it comes, so that the observer sees it grow;
    // put in order and cut at the end by close_record.
    trace_log& trace = record.trace;
    bench_inbox inbox;

    std::optional<bench_sync> sync;    // once the backplane is there
    std::optional<operator_hand> hand; // once every station has started
    wall_pace pace;
    vtime next_tick = 0;
    bool finished = false;
    settle_watch settle;
    std::size_t trace_heard = 0; // trace lines the settle watch has been told of

    impl(const scenario& s, bench_operator& o, session_observer* obs, session_options opt)
        : sc(s), op(o), observer(obs), options(std::move(opt)) {}

    run_record run();
    std::string start();
    void hear_activity();
    void finish(run_end end, vtime at, std::string error);
    bool take_news();
    std::string show_up_to(vtime limit);
    std::string show_chunk(std::size_t index);
    void tick();
    void commands();
    void close_record();
};

session::session(const scenario& sc, bench_operator& op, session_observer* observer, session_options options)
    : p(std::make_unique<impl>(sc, op, observer, std::move(options))) {}

session::~session() {
    if (p->bp)
        p->bp->stop();
    for (auto& st : p->stations)
        if (st.process)
            st.process->stop();
}

run_record session::run() { return p->run(); }

pid_t session::station_pid(std::size_t i) const {
    if (i >= p->stations.size() || !p->stations[i].process || !p->stations[i].process->running())
        return 0;
    return p->stations[i].process->pid();
}

run_record run_session(const scenario& sc, bench_operator& op, session_observer* observer,
                       const session_options& options) {
    session s(sc, op, observer, options);
    return s.run();
}

std::string session::impl::start() {
    if (sc.stations.empty())
        return "the scenario has no station";
    if (sc.stations.size() > BACKPLANE_MAX_STATIONS)
        return "the bench holds at most " + std::to_string(BACKPLANE_MAX_STATIONS) + " stations";
    vtime lookahead = std::max(op.lookahead(), MIN_BENCH_LOOKAHEAD);
    std::string why;
    bp = backplane::create(static_cast<std::uint32_t>(sc.stations.size()), timing::STATION_LOOKAHEAD, lookahead,
                           why);
    if (!bp)
        return why;
    sync.emplace(*bp, lookahead);

    for (std::size_t i = 0; i < sc.stations.size(); ++i) {
        bench_station& st = stations.emplace_back();
        st.config = sc.stations[i];
        record.stations.push_back(station_record{st.config.name, {}, {}, false, ""});
        st.number = static_cast<std::uint32_t>(i + 1);
        std::string e = write_station_config(bp->slot(st.number).config, sc, i);
        if (!e.empty())
            return e;
        mark_switched_off(st, *bp);
    }

    std::string dir = options.station_dir.empty() ? own_directory() : options.station_dir;
    if (std::string e = start_stations(stations, *bp, dir, options.one_process_each); !e.empty())
        return e;
    hand.emplace(op, *bp, stations[0], lookahead, trace, options.stall_seconds);
    return "";
}

// The stations' trace lines since the last look, to the settle watch once the
// slave has halted. Lines heard before the halt was known all lie before it:
// the halt is known in the round whose horizon passes it.
void session::impl::hear_activity() {
    for (; trace_heard < trace.size(); ++trace_heard)
        if (settle.settling() && trace[trace_heard].source != BENCH)
            settle.activity(trace[trace_heard].at);
}

// What the stations have written and sent since the last look; true when a
// terminal closed or a station halted or crashed.
bool session::impl::take_news() {
    bool closed = read_station_output(stations);
    bool news = inbox.drain(*bp, stations, trace);
    return closed || news;
}

std::string session::impl::show_chunk(std::size_t index) {
    bench_station& st = stations[index];
    console_take taken = st.console.take(*st.terminal, interrupted);
    if (taken.missing > 0)
        return station_failure(st, *bp, "announced console output that never came (" +
                                             std::to_string(taken.missing) + " bytes missing)");
    if (taken.chunk.bytes.empty())
        return "";
    if (settle.settling())
        settle.activity(taken.chunk.at);
    station_record& r = record.stations[index];
    r.screen.feed(taken.chunk.bytes);
    r.console.push_back(std::move(taken.chunk));
    return "";
}

// At a tick the operator looks, the switches settle as the hand has left
// them, and the observer hears how far the run is.
void session::impl::tick() {
    hand->look(record.stations[0].screen, next_tick);
    std::uint8_t panel = hand->panel_at(next_tick);
    if (observer != nullptr) {
        record.duration = next_tick;
        observer->progress(record, next_tick, panel);
    }
    next_tick += LOOK_TICK;
}

// Brings every console up to (not including) limit, in virtual order.
std::string session::impl::show_up_to(vtime limit) {
    for (;;) {
        const bench_act act = next_act(stations, next_tick, limit);
        switch (act.what) {
        case bench_act::kind::none:
            return "";
        case bench_act::kind::tick:
            tick();
            break;
        case bench_act::kind::show: {
            std::string e = show_chunk(act.station);
            if (!e.empty())
                return e;
            if (act.station == 0 && writes_done_at(stations[0].console, act.at))
                hand->look(record.stations[0].screen, act.at);
            break;
        }
        }
    }
}

void session::impl::commands() {
    if (observer == nullptr)
        return;
    for (const auto& c : observer->poll_commands()) {
        switch (c.what) {
        case view_command::kind::quit:
            finish(run_end::interrupted, sync->clock(), "stopped by the user");
            return;
        case view_command::kind::move_switch: {
            vtime soonest = sync->clock() + sync->lookahead();
            hand->move({soonest, c.move}, soonest);
            break;
        }
        case view_command::kind::set_speed:
            pace.set(c.speed, sync->clock());
            break;
        default:
            break;
        }
    }
}

void session::impl::finish(run_end end, vtime at, std::string error) {
    if (finished)
        return;
    finished = true;
    record.end = end;
    record.duration = at;
    record.error = std::move(error);
}

run_record session::impl::run() {
    record = run_record{};
    record.scenario = sc.name;
    record.setup = options.setup;
    signal_guard guard;
    pace = wall_pace(options.speed);
    const auto started = std::chrono::steady_clock::now();
    const auto timed_out = [&] {
        return options.timeout_seconds > 0 &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() > options.timeout_seconds;
    };

    std::string e = start();
    if (!e.empty())
        finish(run_end::station_failed, 0, e);

    stall_detector stall(options.stall_seconds, stall_detector::wall_clock::now(), stations);
    while (!finished) {
        if (interrupted()) {
            finish(run_end::interrupted, sync->clock(), signal_text(interrupt_signal));
            break;
        }
        if (timed_out()) {
            finish(run_end::wall_timeout, sync->clock(),
                   "the run went on longer than its timeout of " + wall_seconds_text(options.timeout_seconds) +
                       " of wall time (--timeout), and was stopped at " + format_duration(sync->clock()) + " of virtual time");
            break;
        }
        commands();
        if (finished)
            break;

        // Clocks first, then what was sent before them.
        vtime h = sync->horizon();
        take_news();
        if (std::string failure = broken_station(stations, *bp); !failure.empty()) {
            finish(run_end::station_failed, sync->clock(), failure);
            break;
        }
        if (std::string failure = failed_station(stations, *bp); !failure.empty()) {
            finish(run_end::station_failed, sync->clock(), failure);
            break;
        }

        // Where the run ends: the bound, or once the slave has halted before
        // it, the end of the stations' settling after the halt.
        if (stations[0].halted && stations[0].halt_at <= sc.virtual_bound)
            settle.halted(stations[0].halt_at);
        hear_activity();
        vtime end_at = settle.settling() ? settle.end() : sc.virtual_bound;
        const run_end end = settle.settling() ? run_end::slave_halted : run_end::virtual_bound;
        vtime paced = pace.limit();
        vtime limit = std::min({h, paced, vt_add(end_at, 1)});
        if (limit > sync->clock()) {
            e = show_up_to(limit);
            // The moves due before limit go out first; a full ring holds the clock back.
            const vtime reached = hand->send_due(limit);
            if (e.empty())
                e = broken_station(stations, *bp); // the hand's moves read the slave's ring
            if (!e.empty()) {
                finish(run_end::station_failed, sync->clock(), e);
                break;
            }
            if (reached > sync->clock())
                sync->publish(reached);
        }
        // What was shown on the way may have put the end further off.
        if (settle.settling())
            end_at = settle.end();
        if (sync->clock() > end_at) {
            std::string why;
            if (end == run_end::virtual_bound) {
                why = "the run passed its bound of " + format_duration(sc.virtual_bound) + " of virtual time without the slave halting";
                if (const std::string step = op.waiting(end_at); !step.empty())
                    why += "; " + step;
            }
            finish(end, end_at, why);
            break;
        }

        // A station that holds everyone back and does not move has stopped advancing.
        vtime slowest = sync->slowest_station(stations);
        const bool held = paced <= h || hand->held(); // the bench holds the stations back
        if (stall.stalled(slowest, held, stall_detector::wall_clock::now())) {
            if (std::string failure = stalled_station(stations, *bp, stall.stretch_from(), slowest,
                                                      stall.allowance_seconds(), stall.burned());
                !failure.empty())
                finish(run_end::station_failed, sync->clock(), failure);
            break;
        }

        // Wait for the stations to move on, or for the wall clock when the pace holds them.
        if (held) {
            // A ring the slave is emptying is sent to again at once.
            if (paced <= h || !hand->wait_for_room())
                bench_sync::wait_for_wall(stations);
            continue;
        }
        sync->wait_for_stations(end_at, [&] { return take_news() || interrupted() || timed_out(); });
    }

    close_record();
    if (observer != nullptr)
        observer->finished(record);
    return std::move(record); // a session runs once: its record goes to the caller whole
}

// The record up to the end: trace lines and console writes after it are dropped.
void session::impl::close_record() {
    const vtime end = record.duration;
    if (bp)
        bp->stop();
    for (std::size_t i = 0; i < stations.size(); ++i) {
        bench_station& st = stations[i];
        if (bp)
            st.last_note = last_access_text(*bp, st);
        if (st.process)
            st.process->stop();
        station_record& r = record.stations[i];
        r.halted = st.halted && st.halt_at <= end;
        r.last_activity = st.last_note;
    }
    if (!stations.empty() && stations[0].halted && stations[0].halt_at <= end)
        record.slave_halted_at = stations[0].halt_at;
    // The trace up to the end of the run, in (at, source, seq) order: lines
    // after it are dropped, so that the record does not depend on how far a
    // station ran on in wall time.
    record.trace.keep_up_to(end);
    // What a station last did is its last trace line up to the end, so that
    // the report does not depend on how far it ran on in wall time.
    for (std::size_t i = 0; i < stations.size(); ++i)
        for (std::size_t k = record.trace.size(); k-- > 0;)
            if (const trace_record t = record.trace[k]; t.source == stations[i].number) {
                record.stations[i].last_activity = trace_json_line(record, t);
                break;
            }
}
