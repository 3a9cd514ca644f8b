#pragma once
// The backplane's parts (backplane.h says who writes which): what each
// holds, where things lie in it, and making, passing, sealing and mapping
// them. One participant's view: its own part writable, the others read-only.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backplane/bp_ring.h"
#include "sim/clock.h"

inline constexpr int BACKPLANE_FD = 3; // up to BACKPLANE_FD + BACKPLANE_MAX_PARTICIPANTS - 1
// A process that runs several stations (station_host) has them all in its
// slots, and station s's console at HOST_CONSOLE_FD + s - 1 (a terminal of
// its own each); its own standard output is not a console.
inline constexpr int HOST_CONSOLE_FD = 20;
inline constexpr std::uint32_t BACKPLANE_MAGIC = 0x4E4C5042; // "BPLN" in memory
inline constexpr std::uint32_t BACKPLANE_VERSION = 4;
inline constexpr std::uint32_t BACKPLANE_MAX_STATIONS = 15;
inline constexpr std::uint32_t BACKPLANE_MAX_PARTICIPANTS = BACKPLANE_MAX_STATIONS + 1;
static_assert(HOST_CONSOLE_FD >= BACKPLANE_FD + static_cast<int>(BACKPLANE_MAX_PARTICIPANTS));
inline constexpr std::uint32_t BENCH = 0;

// Ring sizes in bytes (powers of two).
inline constexpr std::uint64_t STATION_RING_BYTES = 64 * 1024;
inline constexpr std::uint64_t BENCH_RING_BYTES = 512 * 1024;

enum class station_state : std::uint32_t {
    starting = 0, // not attached yet
    running = 1,
    halted = 2,  // reached the halt; sends nothing more
    crashed = 3, // the machine stopped on a fault, or the station found a breach
    off = 4,     // never started (switched off): takes nothing, holds nobody back
};

// ---- what each part holds ----------------------------------------------

// The first bytes of every part, written by the bench when it creates the part.
struct bp_part_head {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t stations;
    std::uint32_t participant; // whose part this is
    std::uint64_t size;        // of this part
};

struct alignas(64) bp_clock_line {
    std::atomic<sim::vtime> clock;       // published: nothing sent from now on leaves before this
    std::atomic<std::uint32_t> wake;     // futex word: bumped when a sleeper on this clock may go on
    // A station's: nothing it sends from now on arrives at another station
    // before this. Its readers take at least clock + lookahead; never goes back.
    std::atomic<sim::vtime> promise;
};

// Written by its owner only when it goes to sleep and wakes; read by every
// publisher after every publish, so it has a line of its own.
struct alignas(64) bp_sleep_line {
    std::atomic<std::uint32_t> sleeping;   // non-zero while the owner sleeps in wait_past: a number for each sleep
    std::atomic<std::uint32_t> waiting_on; // the participant whose wake word it sleeps on
    std::atomic<std::uint32_t> wake_seen;  // that wake word's value when it went to sleep
    std::atomic<sim::vtime> waiting_for;   // it needs a horizon beyond this
};

inline constexpr std::size_t BP_NAME_BYTES = 32;
inline constexpr std::size_t BP_REASON_BYTES = 256;

// A fault in its typed form (faults/fault_value.h): its kind, the number of
// its name in the fault catalog, and its parameters' values in catalog order.
// The bench writes faults only in this form; a station reads them as they
// are and checks each (faults/fault_slot.h), no text on either side.
inline constexpr std::size_t BP_FAULT_PARAMS = 7;
struct bp_fault {
    std::uint8_t kind;
    std::uint8_t zero[3]; // written 0
    std::int32_t param[BP_FAULT_PARAMS];
};
static_assert(sizeof(bp_fault) == 32);

// What a slot holds of a station's own faults, and of the cable's: a scenario
// with more is refused when it is read, before any run.
inline constexpr std::size_t BP_MAX_FAULTS = 64;
struct bp_fault_list {
    std::uint32_t count; // the faults in use, from the first; at most BP_MAX_FAULTS
    bp_fault fault[BP_MAX_FAULTS];
};

// A station's configuration as the bench writes it before starting it. Texts
// are NUL-terminated.
struct bp_station_config {
    char name[BP_NAME_BYTES];
    char program[BP_NAME_BYTES];
    std::uint8_t machine_type;
    std::uint8_t switches_down;
    std::uint8_t powered;
    std::uint8_t cable_peer; // station number at the other end of the serial cable; 0: none. The lower number is end a
    std::uint32_t station;   // this station's number (participant index)
    std::uint64_t seed;
    bp_fault_list faults;       // the station's own
    bp_fault_list cable_faults; // the serial cable's (link.*), the same at both ends
};

// In the bench's part, one per station.
struct alignas(64) bp_slot {
    std::atomic<std::int32_t> pid; // written by the child between fork and exec
    std::uint32_t off;             // non-zero: switched off, never started
    bp_station_config config;
};

struct bp_bench_part {
    bp_part_head head;
    bp_clock_line clock;
    bp_sleep_line sleep;
    alignas(64) std::atomic<std::uint32_t> stop; // the bench ended the run
    std::uint32_t crowded; // non-zero: the bench's processes fill every core (bp_parts::crowd)
    sim::vtime lookahead[BACKPLANE_MAX_PARTICIPANTS];
    bp_slot slots[BACKPLANE_MAX_STATIONS]; // slots[s - 1] belongs to station s
};

// What a station_host is doing for one of its stations, written in that
// station's part before the step, so that when the process ends in the step
// (a fault, an abort, an exit, the sanitizer's report) the bench knows whose
// it was.
enum class host_step : std::uint32_t {
    none = 0,    // the host is between stations, or the station has a process of its own
    loading = 1, // loading its program's module and installing the machine in it
    turn = 2,    // its turn: its program runs
};

// A station's own account of itself, in its part.
struct alignas(64) bp_station_status {
    std::atomic<station_state> state;
    std::atomic<std::uint32_t> room_wanted_on; // 1 + the participant whose ring it waits on for room; 0: none
    std::atomic<host_step> hosting;            // in a station_host: what the host does for it now
    std::atomic<std::uint32_t> taking_from;    // 1 + the participant whose ring it takes records from now; 0: none
    // The station's last primitive, packed by the station (kind, port or
    // address, value); read by the bench only to say where a station stuck.
    alignas(64) std::atomic<std::uint64_t> last_access;
};

struct bp_station_part {
    bp_part_head head;
    bp_clock_line clock;
    bp_sleep_line sleep;
    bp_station_status status;
};

// Where things lie, for n stations. Part p holds its head struct, then one
// ring head per participant it sends to and one ring tail per participant
// that sends to it (indexed by that participant; its own index unused), then
// the data of each ring it produces, page-aligned.
struct bp_layout {
    static std::uint64_t part_size(std::uint32_t stations, std::uint32_t p);
    // From the start of the first part, when the parts lie end to end (over()).
    static std::uint64_t part_offset(std::uint32_t stations, std::uint32_t p);
    // From the start of part `from` (its producer's) or `to` (its consumer's).
    static std::uint64_t ring_head_offset(std::uint32_t stations, std::uint32_t from, std::uint32_t to);
    static std::uint64_t ring_tail_offset(std::uint32_t stations, std::uint32_t to, std::uint32_t from);
    static std::uint64_t ring_data_offset(std::uint32_t stations, std::uint32_t from, std::uint32_t to);
    static std::uint64_t ring_capacity(std::uint32_t to) { return to == BENCH ? BENCH_RING_BYTES : STATION_RING_BYTES; }
};

// The size of all parts for n stations, end to end.
std::uint64_t backplane_size(std::uint32_t stations);

// One participant's view of the parts, and what it knows by itself: the
// station count, the lookaheads, which stations are switched off.
class bp_parts {
public:
    bp_parts(std::uint32_t stations, std::uint32_t self);
    ~bp_parts();
    bp_parts(const bp_parts&) = delete;
    bp_parts& operator=(const bp_parts&) = delete;

    // Whether the parts this process creates from now on tell their
    // stations that busy processes fill every core they may use (a campaign
    // with a worker for each core): a station that waits then gives up the
    // processor fewer times before it sleeps.
    static void crowd(bool crowded);
    // The bench: every part made, sized, sealed and mapped.
    bool create(sim::vtime station_lookahead, sim::vtime bench_lookahead, std::string& error);
    // A station: the station count and its own number, from the bench's part
    // at first_fd and the slot that holds this process id (with station != 0:
    // that station's slot must).
    static bool find(int first_fd, std::uint32_t station, std::uint32_t& stations, std::uint32_t& self,
                     std::string& error);
    // Maps the part of each participant p at fds[p] (its own writable) and
    // checks it; with seal_own, seals its own against any new writable mapping.
    bool open(const int* fds, bool seal_own, std::string& error);
    // The descriptors this view closes when it goes.
    void keep_descriptor(int fd) { own_fds[own_fd_count++] = fd; }
    // The parts end to end in bytes the caller owns.
    void over(void* bytes, sim::vtime station_lookahead, sim::vtime bench_lookahead);
    // The bench: station s's descriptors, each part's writable one where
    // writable[p], else its read-only one.
    std::vector<int> descriptors(const bool* writable) const;
    bool has_descriptors(std::uint32_t station) const { return rw_fd[station] >= 0; }
    // The bench, before station s starts: its part says it is off.
    void switch_off(std::uint32_t station);

    std::uint32_t stations() const { return count; }
    std::uint32_t self() const { return own; }
    bool is_off(std::uint32_t p) const { return off[p]; }
    sim::vtime lookahead(std::uint32_t p) const { return lookaheads[p]; }

    bp_bench_part* bench_part() const { return reinterpret_cast<bp_bench_part*>(parts[BENCH]); }
    bp_station_part* station_part(std::uint32_t s) const { return reinterpret_cast<bp_station_part*>(parts[s]); }
    bp_slot& slot(std::uint32_t station) const { return bench_part()->slots[station - 1]; }
    bp_clock_line& clock_line(std::uint32_t p) const {
        return p == BENCH ? bench_part()->clock : station_part(p)->clock;
    }
    bp_sleep_line& sleep_line(std::uint32_t p) const {
        return p == BENCH ? bench_part()->sleep : station_part(p)->sleep;
    }
    bp_ring_head& ring_head(std::uint32_t from, std::uint32_t to) const;
    bp_ring_tail& ring_tail(std::uint32_t to, std::uint32_t from) const;
    std::uint8_t* ring_data(std::uint32_t from, std::uint32_t to) const;
    std::uint8_t* part(std::uint32_t p) const { return parts[p]; }

private:
    bool open_for_reading(std::uint32_t p, std::string& error);

    std::uint32_t count;
    std::uint32_t own;
    sim::vtime lookaheads[BACKPLANE_MAX_PARTICIPANTS] = {};
    bool off[BACKPLANE_MAX_PARTICIPANTS] = {};

    std::uint8_t* parts[BACKPLANE_MAX_PARTICIPANTS] = {};
    std::uint64_t mapped[BACKPLANE_MAX_PARTICIPANTS] = {}; // bytes mapped here; 0: not this object's mapping
    int rw_fd[BACKPLANE_MAX_PARTICIPANTS];                 // the bench: each part, writable
    int ro_fd[BACKPLANE_MAX_PARTICIPANTS];                 // the bench: each part, read-only
    int own_fds[2 * BACKPLANE_MAX_PARTICIPANTS];           // descriptors this view closes: the bench's two a part
    std::uint32_t own_fd_count = 0;
};
