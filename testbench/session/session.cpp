#include "testbench/session/session.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>
#include <limits.h>
#include <unistd.h>

#include "sim/timing.h"
#include "backplane/backplane.h"
#include "faults/fault_text.h"
#include "testbench/session/station_process.h"

using namespace sim;

namespace {

// The bench looks at the screens and reports progress on this grid of
// virtual time, so what the operator decides never depends on host timing.
constexpr vtime LOOK_TICK = 10 * VT_MS;
// The bench's lookahead is never shorter than this: the stations need room.
constexpr vtime MIN_BENCH_LOOKAHEAD = 1 * VT_MS;
// How long the bench waits inside the backplane before it looks around
// (observer, signals, stalls), in wall time.
constexpr auto LOOK_AROUND = std::chrono::milliseconds(20);
// How long the bench waits for console bytes a marker has announced.
constexpr int CONSOLE_WAIT_MS = 20;
constexpr auto CONSOLE_PATIENCE = std::chrono::seconds(5);

const char* const CARD_ONLY_PROGRAM = "card_station";

using wall_clock = std::chrono::steady_clock;

volatile std::sig_atomic_t interrupt_signal = 0;

void on_interrupt(int sig) { interrupt_signal = sig; }

// "12.345678 s"
std::string seconds_text(vtime t) {
    char text[48];
    std::snprintf(text, sizeof text, "%llu.%06llu s", static_cast<unsigned long long>(t / VT_S),
                  static_cast<unsigned long long>(t % VT_S / VT_US));
    return text;
}

void copy_text(char* to, std::size_t size, const std::string& from) {
    std::size_t n = std::min(from.size(), size - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) {
        all += l;
        all += '\n';
    }
    return all;
}

std::string first_line(const std::string& text) {
    std::size_t start = text.find_first_not_of("\r\n");
    if (start == std::string::npos)
        return "";
    std::size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A bench trace line, in the stations' format.
std::string bench_trace_json(vtime at, const switch_move& m) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "{\"t_us\":%llu.%03u,\"station\":\"bench\",\"device\":\"bench\",\"category\":\"switches\","
                  "\"address\":\"0x%04X\",\"value\":\"0x%02X\",\"text\":\"operator moves switch %d %s\"}",
                  static_cast<unsigned long long>(at / VT_US), static_cast<unsigned>(at % VT_US),
                  static_cast<unsigned>(m.number), m.down ? 1u : 0u, m.number, m.down ? "down" : "up");
    return text;
}

struct marker {
    vtime at;
    std::uint64_t total;
};

struct signal_guard {
    struct sigaction old_int{};
    struct sigaction old_term{};
    signal_guard() {
        interrupt_signal = 0;
        struct sigaction sa{};
        sa.sa_handler = on_interrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &old_int);
        sigaction(SIGTERM, &sa, &old_term);
    }
    ~signal_guard() {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGTERM, &old_term, nullptr);
    }
};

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
    struct station {
        station_config config;
        std::uint32_t number = 0; // participant on the backplane
        bool started = false;
        station_process process;
        std::string pending;          // console bytes read, not yet shown
        std::uint64_t bytes_read = 0; // from the terminal, in all
        std::uint64_t bytes_shown = 0;
        std::deque<marker> markers;
        bool terminal_open = true;
        std::string errors; // its standard error
        bool halted = false;
        vtime halt_at = 0;
        bool crashed = false;
        vtime crash_at = 0;
        std::string crash_reason;
        std::string last_note;
    };

    const scenario& sc;
    bench_operator& op;
    session_observer* observer;
    session_options options;
    std::unique_ptr<backplane> bp;
    std::deque<station> stations; // stations hold their processes, which do not move
    run_record record;
    std::vector<trace_record> trace;

    vtime bench_lookahead = 0;
    vtime bench_clock = 0; // published: everything before it is shown
    vtime next_tick = 0;
    vtime last_look = 0;
    bool looked = false;
    std::uint64_t bench_seq = 0;
    std::uint8_t panel = 0; // the slave's switches as the bench has them up to bench_clock
    std::vector<timed_move> moves_sent; // not yet reached by bench_clock

    double speed = 0;
    wall_clock::time_point pace_wall;
    vtime pace_virtual = 0;

    bool finished = false;
    std::uint8_t buffer[BP_MAX_PAYLOAD];

    impl(const scenario& s, bench_operator& o, session_observer* obs, session_options opt)
        : sc(s), op(o), observer(obs), options(std::move(opt)) {}

    run_record run();
    std::string start();
    void finish(run_end end, vtime at, std::string error);
    std::string station_failure(station& st, const std::string& what);
    bool read_consoles();
    bool drain_rings();
    bool check_stations();
    std::string show_up_to(vtime limit);
    std::string show_chunk(std::size_t index);
    void look(vtime now);
    void send_move(const timed_move& m, vtime earliest);
    void commands();
    vtime paced_limit() const;
    vtime min_station_clock() const;
};

session::session(const scenario& sc, bench_operator& op, session_observer* observer, session_options options)
    : p(std::make_unique<impl>(sc, op, observer, std::move(options))) {}

session::~session() {
    if (p->bp)
        p->bp->stop();
    for (auto& st : p->stations)
        st.process.stop();
}

run_record session::run() { return p->run(); }

pid_t session::station_pid(std::size_t i) const {
    if (i >= p->stations.size() || !p->stations[i].process.running())
        return 0;
    return p->stations[i].process.pid();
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
    bench_lookahead = std::max(op.lookahead(), MIN_BENCH_LOOKAHEAD);
    std::string why;
    bp = backplane::create(static_cast<std::uint32_t>(sc.stations.size()), timing::STATION_LOOKAHEAD,
                           bench_lookahead, why);
    if (!bp)
        return why;

    // Every link fault goes to both ends of the cable, whoever it was given for.
    std::vector<std::string> cable_faults = sc.cable.faults;
    for (const auto& c : sc.stations)
        for (const auto& f : c.faults)
            if (is_cable_fault(f))
                cable_faults.push_back(f);
    std::string cable_text = join_lines(cable_faults);

    for (std::size_t i = 0; i < sc.stations.size(); ++i) {
        station& st = stations.emplace_back();
        st.config = sc.stations[i];
        record.stations.push_back(station_record{st.config.name, {}, {}, false, ""});
        st.number = static_cast<std::uint32_t>(i + 1);
        bp_slot& slot = bp->slot(st.number);
        bp_station_config& c = slot.config;
        copy_text(c.name, sizeof c.name, st.config.name);
        copy_text(c.program, sizeof c.program, st.config.program);
        c.machine_type = st.config.machine_type;
        c.switches_down = st.config.switches_down;
        c.powered = st.config.powered ? 1 : 0;
        c.seed = sc.seed;
        std::vector<std::string> own;
        for (const auto& f : st.config.faults)
            if (!is_cable_fault(f))
                own.push_back(f);
        std::string own_text = join_lines(own);
        if (own_text.size() >= sizeof c.faults || cable_text.size() >= sizeof c.cable_faults)
            return "the " + st.config.name + " has more faults than a station can take";
        copy_text(c.faults, sizeof c.faults, own_text);
        // The cable, when there is one, joins the first two stations.
        if (sc.cable.present && sc.stations.size() >= 2 && i < 2) {
            c.cable_peer = static_cast<std::uint8_t>(i == 0 ? 2 : 1);
            copy_text(c.cable_faults, sizeof c.cable_faults, cable_text);
        }
    }

    std::string dir = options.station_dir.empty() ? own_directory() : options.station_dir;
    for (auto& st : stations) {
        bp_slot& slot = bp->slot(st.number);
        // A station switched off never runs: its card answers nothing, like no card at all.
        if (!st.config.powered) {
            slot.state.store(station_state::off);
            bp->publish(st.number, VT_NEVER);
            continue;
        }
        std::string program = st.config.program.empty() ? CARD_ONLY_PROGRAM : st.config.program;
        std::string e = st.process.start(dir + "/" + program, program, bp->fd(), slot.pid);
        if (!e.empty())
            return "the " + st.config.name + " cannot start: " + e;
        st.started = true;
    }
    return "";
}

vtime session::impl::min_station_clock() const {
    vtime m = VT_NEVER;
    for (const auto& st : stations)
        m = std::min(m, bp->clock(st.number));
    return m;
}

vtime session::impl::paced_limit() const {
    if (speed <= 0)
        return VT_NEVER;
    double elapsed = std::chrono::duration<double>(wall_clock::now() - pace_wall).count();
    double v = static_cast<double>(pace_virtual) + elapsed * speed * static_cast<double>(VT_S);
    return v >= 1.8e19 ? VT_NEVER : static_cast<vtime>(v);
}

bool session::impl::read_consoles() {
    bool closed = false;
    for (auto& st : stations) {
        if (!st.started)
            continue;
        std::size_t before = st.pending.size();
        if (st.terminal_open && !st.process.read_terminal(st.pending))
            st.terminal_open = false;
        st.bytes_read += st.pending.size() - before;
        st.process.read_errors(st.errors);
        closed = closed || !st.terminal_open;
    }
    return closed;
}

bool session::impl::drain_rings() {
    bool news = false;
    bp_message head{};
    for (auto& st : stations) {
        if (!st.started)
            continue;
        while (bp->receive(BENCH, st.number, head, buffer)) {
            const char* text = reinterpret_cast<const char*>(buffer);
            switch (head.kind) {
            case bp_kind::console: {
                std::uint64_t total = 0;
                for (int i = 0; i < 8 && i < head.size; ++i)
                    total |= std::uint64_t{buffer[i]} << (8 * i);
                st.markers.push_back({head.at, total});
                break;
            }
            case bp_kind::trace:
                trace.push_back({head.at, head.source, head.seq, std::string(text, head.size)});
                break;
            case bp_kind::note:
                st.last_note.assign(text, head.size);
                break;
            case bp_kind::halt:
                st.halted = true;
                st.halt_at = head.at;
                news = true;
                break;
            case bp_kind::crash:
                st.crashed = true;
                st.crash_at = head.at;
                st.crash_reason.assign(text, head.size);
                news = true;
                break;
            default:
                break;
            }
        }
    }
    return news;
}

std::string session::impl::station_failure(station& st, const std::string& what) {
    std::string msg = "the " + st.config.name + " " + what;
    std::string last = bp_access_text(bp->slot(st.number).last_access.load(std::memory_order_relaxed));
    msg += "; it last did: " + last;
    std::string said = first_line(st.errors);
    if (!said.empty())
        msg += "; it said: " + said;
    return msg;
}

// False when a station has failed (the run is then finished).
bool session::impl::check_stations() {
    for (auto& st : stations) {
        if (!st.started)
            continue;
        if (st.crashed) {
            finish(run_end::station_failed, bench_clock,
                   station_failure(st, "crashed at " + seconds_text(st.crash_at) + " of virtual time: " +
                                           st.crash_reason));
            return false;
        }
        if (st.process.ended()) {
            st.process.read_errors(st.errors);
            finish(run_end::station_failed, bench_clock,
                   station_failure(st, st.process.how_it_ended() + " at " + seconds_text(bp->clock(st.number)) +
                                           " of virtual time"));
            return false;
        }
    }
    return true;
}

// earliest is never before bench_clock + bench_lookahead: no move may land in
// a station's past. For the operator's moves it is the instant it looked plus
// the lookahead, so that even a move it asked too soon lands where it always does.
void session::impl::send_move(const timed_move& m, vtime earliest) {
    timed_move move = m;
    move.at = std::max(move.at, earliest);
    if (move.move.number < 1 || move.move.number > 6 || stations.empty())
        return;
    std::uint8_t payload[2] = {static_cast<std::uint8_t>(move.move.number), move.move.down ? std::uint8_t{1}
                                                                                            : std::uint8_t{0}};
    bp_message head{bp_kind::switch_move, 2, BENCH, move.at, bench_seq};
    if (stations[0].started)
        bp->send(stations[0].number, BENCH, head, payload);
    trace.push_back({move.at, BENCH, bench_seq, bench_trace_json(move.at, move.move)});
    ++bench_seq;
    moves_sent.push_back(move);
}

void session::impl::look(vtime now) {
    if (looked && now <= last_look)
        return;
    looked = true;
    last_look = now;
    if (record.stations.empty())
        return;
    for (const auto& m : op.look(record.stations[0].screen, now))
        send_move(m, now + bench_lookahead);
}

std::string session::impl::show_chunk(std::size_t index) {
    station& st = stations[index];
    marker m = st.markers.front();
    st.markers.pop_front();
    if (m.total < st.bytes_shown)
        return "";
    auto start = wall_clock::now();
    while (st.bytes_read < m.total) {
        // The bytes were written before the marker; the terminal has them.
        st.process.wait_terminal(CONSOLE_WAIT_MS);
        std::size_t before = st.pending.size();
        if (!st.process.read_terminal(st.pending))
            st.terminal_open = false;
        st.bytes_read += st.pending.size() - before;
        if (st.bytes_read >= m.total)
            break;
        if (!st.terminal_open || wall_clock::now() - start > CONSOLE_PATIENCE)
            return station_failure(st, "announced console output that never came (" +
                                           std::to_string(m.total - st.bytes_read) + " bytes missing)");
    }
    std::size_t count = m.total - st.bytes_shown;
    if (count == 0)
        return "";
    std::string bytes = st.pending.substr(0, count);
    st.pending.erase(0, count);
    st.bytes_shown = m.total;
    station_record& r = record.stations[index];
    r.screen.feed(bytes);
    r.console.push_back({m.at, std::move(bytes)});
    return "";
}

// Brings every console up to (not including) limit, in virtual order, with
// the operator looking after the slave's writes and on the tick grid.
std::string session::impl::show_up_to(vtime limit) {
    for (;;) {
        std::size_t best = stations.size();
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const auto& q = stations[i].markers;
            if (q.empty() || q.front().at >= limit)
                continue;
            if (best == stations.size() || q.front().at < stations[best].markers.front().at)
                best = i;
        }
        bool chunk_first = best < stations.size() && stations[best].markers.front().at <= next_tick;
        if (chunk_first) {
            vtime at = stations[best].markers.front().at;
            std::string e = show_chunk(best);
            if (!e.empty())
                return e;
            // The operator looks once the slave's writes of that instant are all on the screen.
            if (best == 0 && (stations[0].markers.empty() || stations[0].markers.front().at != at))
                look(at);
            continue;
        }
        if (next_tick >= limit)
            return "";
        look(next_tick);
        // The switches as the hand has left them at this tick.
        std::vector<timed_move> later;
        for (const auto& m : moves_sent) {
            if (m.at <= next_tick) {
                auto bit = static_cast<std::uint8_t>(1u << (m.move.number - 1));
                panel = static_cast<std::uint8_t>(m.move.down ? panel | bit : panel & ~bit);
            } else {
                later.push_back(m);
            }
        }
        moves_sent.swap(later);
        if (observer != nullptr) {
            record.duration = next_tick;
            observer->progress(record, next_tick, panel);
        }
        next_tick += LOOK_TICK;
    }
}

void session::impl::commands() {
    if (observer == nullptr)
        return;
    for (const auto& c : observer->poll_commands()) {
        switch (c.what) {
        case view_command::kind::quit:
            finish(run_end::interrupted, bench_clock, "stopped by the user");
            return;
        case view_command::kind::move_switch:
            send_move({bench_clock + bench_lookahead, c.move}, bench_clock + bench_lookahead);
            break;
        case view_command::kind::set_speed:
            pace_wall = wall_clock::now();
            pace_virtual = bench_clock;
            speed = c.speed;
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
    signal_guard guard;
    speed = options.speed;
    pace_wall = wall_clock::now();
    pace_virtual = 0;

    std::string e = start();
    if (!e.empty()) {
        finish(run_end::station_failed, 0, e);
    } else {
        panel = stations.empty() ? 0 : stations[0].config.switches_down;
    }

    vtime last_min = 0;
    auto last_progress = wall_clock::now();
    while (!finished) {
        if (interrupt_signal != 0) {
            finish(run_end::interrupted, bench_clock,
                   std::string("stopped by signal ") + std::to_string(static_cast<int>(interrupt_signal)));
            break;
        }
        commands();
        if (finished)
            break;

        // Clocks first, then what was sent before them.
        vtime h = bp->horizon(BENCH);
        read_consoles();
        drain_rings();
        if (!check_stations())
            break;

        // Where the run ends: the slave's halt or the bound, whichever comes first.
        vtime end_at = sc.virtual_bound;
        run_end end = run_end::virtual_bound;
        if (!stations.empty() && stations[0].halted && stations[0].halt_at <= end_at) {
            end_at = stations[0].halt_at;
            end = run_end::slave_halted;
        }
        vtime pace = paced_limit();
        vtime limit = std::min({h, pace, vt_add(end_at, 1)});
        if (limit > bench_clock) {
            e = show_up_to(limit);
            if (!e.empty()) {
                finish(run_end::station_failed, bench_clock, e);
                break;
            }
            bench_clock = limit;
            bp->publish(BENCH, bench_clock);
        }
        if (bench_clock > end_at) {
            finish(end, end_at,
                   end == run_end::virtual_bound
                       ? "the run passed its bound of " + seconds_text(sc.virtual_bound) +
                             " of virtual time without the slave halting"
                       : "");
            break;
        }

        // A station that holds everyone back and does not move has stopped advancing.
        vtime m = min_station_clock();
        auto now = wall_clock::now();
        if (m != last_min || pace <= h) {
            last_min = m;
            last_progress = now;
        } else if (std::chrono::duration<double>(now - last_progress).count() > options.stall_seconds) {
            for (auto& st : stations) {
                if (st.started && bp->clock(st.number) == m) {
                    finish(run_end::station_failed, bench_clock,
                           station_failure(st, "stopped advancing at " + seconds_text(m) + " of virtual time"));
                    break;
                }
            }
            break;
        }

        // Wait for the stations to move on, or for the wall clock when pacing holds them.
        if (pace <= h) {
            for (auto& st : stations)
                if (st.started && st.process.wait_terminal(1))
                    break;
            continue;
        }
        auto entered = wall_clock::now();
        vtime want = vt_add(bench_clock, std::max<vtime>(bench_lookahead / 4, 1) - 1);
        bp->wait_past(BENCH, std::min(want, end_at), [&] {
            bool closed = read_consoles();
            bool news = drain_rings();
            return closed || news || interrupt_signal != 0 || wall_clock::now() - entered > LOOK_AROUND;
        });
    }

    // The record up to the end: trace lines and console writes after it are dropped.
    const vtime end = record.duration;
    if (bp)
        bp->stop();
    for (std::size_t i = 0; i < stations.size(); ++i) {
        station& st = stations[i];
        if (bp)
            st.last_note = bp_access_text(bp->slot(st.number).last_access.load(std::memory_order_relaxed));
        st.process.stop();
        station_record& r = record.stations[i];
        r.halted = st.halted && st.halt_at <= end;
        r.last_activity = st.last_note;
    }
    std::vector<trace_record> kept;
    kept.reserve(trace.size());
    for (auto& t : trace)
        if (t.at <= end)
            kept.push_back(std::move(t));
    std::stable_sort(kept.begin(), kept.end(), [](const trace_record& a, const trace_record& b) {
        if (a.at != b.at)
            return a.at < b.at;
        if (a.source != b.source)
            return a.source < b.source;
        return a.seq < b.seq;
    });
    record.trace = std::move(kept);
    // What a station last did is its last trace line up to the end, so that
    // the report does not depend on how far it ran on in wall time.
    for (std::size_t i = 0; i < stations.size(); ++i)
        for (auto t = record.trace.rbegin(); t != record.trace.rend(); ++t)
            if (t->source == stations[i].number) {
                record.stations[i].last_activity = t->json;
                break;
            }
    if (observer != nullptr)
        observer->finished(record);
    return record;
}
