#pragma once
// The backplane: everything that passes between the processes of a bench run.
// This is the one place that says how a station finds it, what it holds and
// who may write what.
//
// Parts, and who writes them. The backplane is one part per participant,
// each an anonymous shared memory file (memfd_create, close-on-exec, sealed
// against growing and shrinking, so nobody can pull a page from under
// another's mapping). A participant maps its own part writable and every
// other part read-only, and writes nothing but its own part:
//   - the bench's part (participant 0): its clock, the stop word, every
//     participant's lookahead, one slot per station with the station's
//     configuration and process id, and its rings towards the stations;
//   - a station's part: its clock, its status (state, last primitive, the
//     ring it waits on for room), its rings towards the bench and the other
//     stations, and the read positions of the rings that come to it.
// So a ring's head and data lie in its producer's part and its tail in its
// consumer's part, as a split ring keeps each side's index in memory that
// side owns. A station is given the other parts through read-only
// descriptors, so it cannot map them writable; the bench's part is sealed
// against any new writable mapping once the bench has its own, and a station
// seals its part the same way when it attaches. Whatever is wrong in a part
// was written by its owner (short of a station that opens another's part
// anew through /proc before that one has attached and sealed it; its
// readers are no less safe for it).
//
// Trust. Everything a station writes is hostile to its readers, the bench
// and the other stations alike. Nothing a reader needs to find its way is
// read from another's part: the station count, each part's layout, where a
// ring lies and its capacity, the lookaheads and which stations are switched
// off are the reader's own knowledge (the bench's from creation, a station's
// from the bench's part, read once when it attaches). Every index, length,
// kind, source, sequence number, instant, clock and state read from another's
// part is checked against that knowledge and against the value read before;
// a value that breaks a rule is a breach by the part's owner. The first breach
// is kept with what it was ("wrote a ring record of 65535 bytes on its ring
// to the bench (a record carries at most 8192)"); from then on nothing more
// is read from that participant, and waits return. The bench ends the run on
// a breach and names the station; a station that finds one tells the bench
// (a complaint record on its ring towards it) and waits to be ended.
//
// Finding it. The testbench creates the backplane before it starts any
// station. Each station program is started with the bench's part at
// descriptor BACKPLANE_FD (3) and station s's part at BACKPLANE_FD + s, its
// own part writable, the others read-only; between fork and exec the child
// moves them there with dup2 and writes its own process id into its slot.
// After exec the station maps them, checks the seals, the magic, the version
// and the sizes, and takes the slot that holds its process id; that slot
// carries its station number and its configuration. Nothing has a name (no
// file, no socket, no environment variable), so no other process can open
// the backplane. A program started without it finds nothing valid at
// descriptor 3 and stops with status 2; it never touches a real port.
//
// One process for every station. Where station_host and each program's
// module lie beside the station programs, the bench starts one station_host
// for all the stations of a run instead of a process each: every hosted
// station's part is writable in it, the child writes its process id into
// each of their slots, and station s's console is a terminal of its own at
// HOST_CONSOLE_FD + s - 1. It attaches once per station (attach(fd, s, ...)),
// each station with its own view, and runs them as fibers on one thread
// (station_machine/station_host.h). The stations of one process trust each
// other: they take each other's clocks, promises and ring heads from each
// other's objects; what comes from the bench is read and checked as ever,
// and the bench reads and checks the host's parts as it would the parts of
// separate stations. Why one process: kept in step across processes, two
// stations hand over some 30,000 times a session, and every handover
// between processes is a wake and a sleep in the kernel (or a core spent
// spinning); between fibers it is a switch of stacks. A station shares its
// process only with other stations of the same run, and each program keeps
// its own copy of its variables (program_module.h).
//
// Participants. The bench is participant 0; the stations are 1..N in the
// order of the scenario (1 the slave, 2 the master). A station's number is
// also its scheduler source, so that ties between events of one instant are
// broken by (time, source, seq) and never by host timing.
//
// Rings: for every station one inbound ring per sender (the bench and every
// other station), carrying frames, link characters and switch moves stamped
// with their arrival instant; and for every station one ring towards the
// bench for console markers, trace records, notes, the halt, a crash and a
// complaint. Each ring has one producer and one consumer, so it needs no
// lock. Records are a bp_message head and its payload, 8-byte aligned.
//
// Time: conservative synchronisation. A participant's published clock c
// promises that nothing it sends from then on leaves before c; whatever it
// sends arrives at least its lookahead L after leaving (for a station the
// smallest latency of any link, for the bench the operator's reaction). A
// station also publishes a promise P >= c + L: nothing it sends from then on
// arrives at another station before P (it knows from its devices' state and
// its pending events how soon anything could leave; backplane_station.h). A
// participant may run events strictly before its horizon, the minimum over
// every other participant p of max(c_p + L_p, P_p) (the bench has no P).
// Towards the bench a station's lookahead is 0 and its promise unused: its
// console writes count at the instant they are made.
// Hence the readers' rules for clocks: a clock never goes back, and a
// station's clock never passes the bench's clock plus the bench's lookahead
// (VT_NEVER, after its halt or crash, excepted); a record never arrives in
// its receiver's past; a promise never goes back.
//
// Order of writes: a sender puts a message on the receiver's ring before it
// publishes a clock beyond the message's send instant; a receiver reads the
// clocks (acquire) first and then drains its rings. So every message that
// could arrive before the horizon just computed is already in hand. A drain
// takes what the ring held when it began, and no more.
//
// Waiting: a station short of its horizon re-reads the clocks a few times
// with a pause, then yielding the processor (the station it waits for may
// need this very core), then sleeps; the bench sleeps at once. In a
// station_host a station short of its horizon lets another station of the
// process run, and the process waits here only when none of them can go,
// on the participant outside it that holds one of them back. A sleeper
// notes in its own part that it sleeps, on whom (the participant that holds
// its horizon back) and for what horizon, and sleeps on that participant's
// wake word (a futex in the publisher's part, waited on through the
// read-only mapping). A publisher looks at the others' sleep notes (a load
// each, that almost always reads 0) and bumps its wake word for a sleeper it
// no longer holds back. A producer short of room waits on the consumer's
// room word the same way. Sleeps are bounded, so a missed wake costs a
// moment, never a hang; a wait also ends when the run stops or a breach is
// found. The bench never waits for room: a station that leaves its ring from
// the bench full has stopped taking what the bench sends.
//
// Over a buffer of bytes (over()): the same parts laid end to end in memory
// the caller owns, with the station count, the participant and the
// lookaheads given by the caller, so that the readers can be driven over
// bytes of any content.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
// The largest payload of one message.
inline constexpr std::uint32_t BP_MAX_PAYLOAD = 8 * 1024;

enum class station_state : std::uint32_t {
    starting = 0, // not attached yet
    running = 1,
    halted = 2,  // reached the halt; sends nothing more
    crashed = 3, // the machine stopped on a fault, or the station found a breach
    off = 4,     // never started (switched off): takes nothing, holds nobody back
};

enum class bp_kind : std::uint16_t {
    // towards a station
    frame = 1,       // payload: a net_frame, its header fields then `count` data bytes
    link_char = 2,   // payload: one character of the serial cable
    switch_move = 3, // payload: switch number (1..6), then 1 for down, 0 for up
    // towards the bench
    console = 16,   // payload: 8 bytes, the total of console bytes written so far
    trace = 17,     // payload: one trace record (trace_event_pack, backplane_station.h)
    note = 18,      // payload: what the station last did, as text
    halt = 19,      // no payload: the station halted at `at`
    crash = 20,     // payload: why the machine stopped, as text
    complaint = 21, // payload: the participant that broke a rule, then what it did, as text
};

// The head of every record on a ring.
struct bp_message {
    bp_kind kind;
    std::uint16_t size;   // payload bytes that follow
    std::uint32_t source; // the sending participant
    sim::vtime at;        // arrival instant (towards a station) or instant of the act (towards the bench)
    std::uint64_t seq;    // the sender's counter; increases along a ring
};

// The bytes a record of `payload` bytes takes on a ring.
constexpr std::uint64_t bp_record_bytes(std::uint32_t payload) { return (sizeof(bp_message) + payload + 7) / 8 * 8; }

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
    sim::vtime lookahead[BACKPLANE_MAX_PARTICIPANTS];
    bp_slot slots[BACKPLANE_MAX_STATIONS]; // slots[s - 1] belongs to station s
};

// A station's own account of itself, in its part.
struct alignas(64) bp_station_status {
    std::atomic<station_state> state;
    std::atomic<std::uint32_t> room_wanted_on; // 1 + the participant whose ring it waits on for room; 0: none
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

// The producer's end of a ring, in the producer's part.
struct alignas(64) bp_ring_head {
    std::atomic<std::uint64_t> head;         // bytes ever written
    std::atomic<std::uint32_t> space_wanted; // non-zero while the producer waits for room
    std::atomic<std::uint32_t> room_seen;    // the consumer's room word when it began to wait
};

// The consumer's end of a ring, in the consumer's part.
struct alignas(64) bp_ring_tail {
    std::atomic<std::uint64_t> tail; // bytes ever read
    std::atomic<std::uint32_t> room; // futex word: bumped when a waiting producer has room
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

// Adds without passing VT_NEVER.
inline sim::vtime vt_add(sim::vtime a, sim::vtime b) { return a > sim::VT_NEVER - b ? sim::VT_NEVER : a + b; }
// How soon what a station sends could arrive at another: its clock plus its
// lookahead, or its promise when that lies further.
inline sim::vtime station_reach(sim::vtime clock, sim::vtime lookahead, sim::vtime promise) {
    return std::max(vt_add(clock, lookahead), promise);
}

// A rule broken by a participant, as its reader found it.
struct bp_breach {
    std::uint32_t who;
    std::string what; // "wrote a ring record of 65535 bytes on its ring to the bench (...)", after "the master"
};

class backplane {
public:
    // The bench: a fresh backplane for `stations` stations. Empty on failure,
    // with the reason in error.
    static std::unique_ptr<backplane> create(std::uint32_t stations, sim::vtime station_lookahead,
                                             sim::vtime bench_lookahead, std::string& error);
    // A station: the bench's part at descriptor first_fd and station s's at
    // first_fd + s, and the slot of this process. Empty when there is none,
    // with the reason in error.
    static std::unique_ptr<backplane> attach(int first_fd, std::string& error);
    // One of several stations of this process (station_host): station s,
    // whose slot must hold this process id. Its descriptors stay open for the
    // process's other stations.
    static std::unique_ptr<backplane> attach(int first_fd, std::uint32_t station, std::string& error);
    // Participant `self` over bytes the caller owns (at least
    // backplane_size(stations), aligned to 64), the parts end to end. Nothing
    // is written at creation; nothing is taken from the bytes but what the
    // readers check. Every station is taken to be present.
    static std::unique_ptr<backplane> over(void* bytes, std::size_t size, std::uint32_t stations, std::uint32_t self,
                                           sim::vtime station_lookahead, sim::vtime bench_lookahead,
                                           std::string& error);
    // The bench, for tests that run stations as threads of this process:
    // station s's end, mapped as its process would map it.
    std::unique_ptr<backplane> station_view(std::uint32_t station, std::string& error) const;

    ~backplane();
    backplane(const backplane&) = delete;
    backplane& operator=(const backplane&) = delete;

    std::uint32_t stations() const { return count; }
    // The participant this process is: 0 for the bench.
    std::uint32_t self() const { return own; }
    // "the bench", "the slave", "station 3".
    std::string name(std::uint32_t p) const;

    // The bench: the descriptors station s's process gets, in order from
    // BACKPLANE_FD (each at 32 or above, close-on-exec).
    std::vector<int> descriptors_for(std::uint32_t station) const;
    // The same for one process that runs several stations: each hosted
    // station's part writable, every other part read-only.
    std::vector<int> descriptors_for(const std::vector<std::uint32_t>& hosted) const;
    // The slots, in the bench's part: the bench writes them before any
    // station starts; a station reads them.
    bp_slot& slot(std::uint32_t station) { return bench_part()->slots[station - 1]; }
    const bp_slot& slot(std::uint32_t station) const { return bench_part()->slots[station - 1]; }
    // The bench, before any station starts: s will never run.
    void switch_off(std::uint32_t station);
    bool is_off(std::uint32_t p) const { return p <= count && off[p]; }

    // A station (never the bench): its own status, to write.
    bp_station_status& own_status() { return station_part(own)->status; }
    // What station s's status says of its last primitive (any value).
    std::uint64_t last_access(std::uint32_t station) const;
    // Station s's state, checked: a value that is none is a breach.
    station_state state(std::uint32_t station);
    // Whom station s waits on for room (as it says): 0 none, else 1 + the participant.
    std::uint32_t room_wanted_on(std::uint32_t station) const;
    // Bytes on the ring from one to another, as their parts say now, for
    // reports only (unchecked).
    std::uint64_t fill(std::uint32_t from, std::uint32_t to) const;
    // The raw parts, for tests that act as a station gone wrong.
    std::uint8_t* own_part() { return parts[own]; }
    std::uint64_t own_part_size() const { return bp_layout::part_size(count, own); }

    // --- clocks ---
    // The hot path: one release store, and a load of each other
    // participant's sleep note.
    void publish(sim::vtime t) {
        own_clock->store(t, std::memory_order_release);
        for (std::uint32_t i = 0; i < watched; ++i) {
            const std::uint32_t note = sleep_notes[i]->load(std::memory_order_relaxed);
            if (note != 0) [[unlikely]] {
                // A sleep already judged needs no wake while this clock and promise stay short of it.
                if (note == note_judged[i] && t <= quiet_clock[i] && own_promise_value <= quiet_promise[i])
                    continue;
                wake_sleepers(t);
                return;
            }
        }
    }
    // A station: as publish, with its promise to the other stations (at
    // least t + its lookahead, never less than the one before).
    void publish(sim::vtime t, sim::vtime promise) {
        own_promise_value = promise;
        own_promise->store(promise, std::memory_order_release);
        publish(t);
    }
    // A station's promise alone, raised to p, for readers that look at it
    // before they next run (the stations of this process): no wake.
    void raise_promise(sim::vtime p) {
        if (p > own_promise_value) {
            own_promise_value = p;
            own_promise->store(p, std::memory_order_release);
        }
    }
    // As publish, and made visible to a sleeper at once: before this
    // participant blocks, halts or stops. A station's promise becomes at
    // least t + its lookahead.
    void publish_final(sim::vtime t);
    // p's promise as last read (a station's; 0 before any); this participant's own as published.
    sim::vtime seen_promise(std::uint32_t p) const {
        return p == own ? own_promise_value : p > count ? sim::VT_NEVER : promise_seen[p];
    }
    // This participant's own clock as published.
    sim::vtime published_clock() const { return own_clock->load(std::memory_order_relaxed); }
    // p's clock, read and checked (a station switched off is at VT_NEVER).
    sim::vtime clock(std::uint32_t p);
    // p's clock as last read, not read again.
    sim::vtime seen_clock(std::uint32_t p) const;
    sim::vtime lookahead(std::uint32_t p) const { return lookaheads[p]; }
    // min over every other participant q of how soon what q sends could
    // arrive here: its clock (towards the bench), else max(clock(q) + its
    // lookahead, its promise).
    sim::vtime horizon() { return horizon_outside(nullptr); }
    // How soon what q sends could arrive here, as its clock and promise stand now (checked).
    sim::vtime reach(std::uint32_t q);
    // The horizon over the participants not marked in inside (indexed by
    // participant; nullptr: none is).
    sim::vtime horizon_outside(const bool* inside);

    // Waits until horizon() > t and returns it. drain runs after every read of
    // the clocks, so that it takes every message sent before them. Returns
    // early, with whatever the horizon is, when drain returns true, stop()
    // is set or a breach has been found.
    // With inside (indexed by participant): the horizon over the others only,
    // for a process whose own stations take turns (station_host).
    sim::vtime wait_past(sim::vtime t, const std::function<bool()>& drain, const bool* inside = nullptr);

    // Whether p sleeps in wait_past now, as its part says, and no wake is on its way to it.
    bool asleep(std::uint32_t p) const;

    // The bench ends the run; every waiting participant wakes.
    void stop();
    bool stopped() const;

    // --- rings ---
    // Puts one message on the ring to `to` (BENCH: a station's ring towards
    // the bench). A station waits while the ring is full; the bench does not.
    // False when the payload is too large, the run stopped, the receiver no
    // longer takes anything (halted, crashed, off) or broke a rule, or (the
    // bench) the ring is full, which is the receiver's breach.
    bool send(std::uint32_t to, const bp_message& head, const void* payload);
    // Takes the oldest message from the ring from `from`; false when it is
    // empty or broken. The payload goes to buffer (at least BP_MAX_PAYLOAD bytes).
    bool receive(std::uint32_t from, bp_message& head, void* buffer);
    // Takes every message that the ring from `from` held when it began, each
    // through take with its payload in buffer; returns how many.
    std::size_t drain(std::uint32_t from, void* buffer,
                      const std::function<void(const bp_message&, const std::uint8_t*)>& take);
    // Bytes this participant has put on its ring to `to`, and taken from the ring from `from`.
    std::uint64_t sent(std::uint32_t to) const { return to <= count ? out[to].head : 0; }
    std::uint64_t taken(std::uint32_t from) const { return from <= count ? in[from].tail : 0; }
    // Bytes waiting on the ring from `from`, as its head says now (checked).
    std::uint64_t pending(std::uint32_t from);

    // --- breaches ---
    // The first rule broken, nullptr while none is.
    const bp_breach* breach() const { return first_breach.who == NOBODY ? nullptr : &first_breach; }
    bool broke(std::uint32_t p) const { return p <= count && broken[p]; }
    // A reader above the backplane found p breaking a rule of what it sent.
    void report_breach(std::uint32_t p, std::string what);

private:
    static constexpr std::uint32_t NOBODY = ~std::uint32_t{0};

    backplane(std::uint32_t stations, std::uint32_t self);
    static std::unique_ptr<backplane> open_parts(const int* fds, std::uint32_t stations, std::uint32_t self,
                                                  bool seal_own, std::string& error);
    void wire(); // the pointers into the parts, once they are in place

    bp_bench_part* bench_part() const { return reinterpret_cast<bp_bench_part*>(parts[BENCH]); }
    bp_station_part* station_part(std::uint32_t s) const { return reinterpret_cast<bp_station_part*>(parts[s]); }
    bp_clock_line& clock_line(std::uint32_t p) const;
    bp_sleep_line& sleep_line(std::uint32_t p) const;
    bp_ring_head& ring_head(std::uint32_t from, std::uint32_t to) const;
    bp_ring_tail& ring_tail(std::uint32_t to, std::uint32_t from) const;
    std::uint8_t* ring_data(std::uint32_t from, std::uint32_t to) const;

    void wake_sleepers(sim::vtime t);
    bool read_head(std::uint32_t from, std::uint64_t& head);
    bool read_tail(std::uint32_t to, std::uint64_t& tail);
    bool take_record(std::uint32_t from, std::uint64_t head, bp_message& m, void* buffer);
    bool gone(std::uint32_t to);
    bool valid_peer(std::uint32_t p) const { return p <= count && p != own; }
    void breach_by(std::uint32_t p, std::string what);
    std::string ring_name(std::uint32_t to) const; // "its ring to the bench"

    // What this participant knows by itself.
    std::uint32_t count;
    std::uint32_t own;
    sim::vtime lookaheads[BACKPLANE_MAX_PARTICIPANTS] = {};
    bool off[BACKPLANE_MAX_PARTICIPANTS] = {};
    bool stop_sent = false;

    // Where the parts are.
    std::uint8_t* parts[BACKPLANE_MAX_PARTICIPANTS] = {};
    std::uint64_t mapped[BACKPLANE_MAX_PARTICIPANTS] = {}; // bytes mapped here; 0: not this object's mapping
    int rw_fd[BACKPLANE_MAX_PARTICIPANTS];                 // the bench: each part, writable
    int ro_fd[BACKPLANE_MAX_PARTICIPANTS];                 // the bench: each part, read-only
    int own_fds[BACKPLANE_MAX_PARTICIPANTS];               // descriptors this object closes
    std::uint32_t own_fd_count = 0;

    // The hot path's view.
    std::atomic<sim::vtime>* own_clock = nullptr;
    std::atomic<sim::vtime>* own_promise = nullptr;
    sim::vtime own_promise_value = 0;
    std::atomic<std::uint32_t>* sleep_notes[BACKPLANE_MAX_PARTICIPANTS] = {};
    std::uint32_t sleepers_of[BACKPLANE_MAX_PARTICIPANTS] = {}; // the participant of each sleep note
    std::uint32_t watched = 0;
    std::uint32_t wake_count = 0; // this participant's wake word, as it last wrote it
    // Each sleep of a watched participant, as wake_sleepers last judged it:
    // its note (a new one for every sleep), and how far this clock and this
    // promise may go before it needs a wake.
    std::uint32_t note_judged[BACKPLANE_MAX_PARTICIPANTS] = {};
    sim::vtime quiet_clock[BACKPLANE_MAX_PARTICIPANTS] = {};
    sim::vtime quiet_promise[BACKPLANE_MAX_PARTICIPANTS] = {};
    std::uint32_t sleep_count = 0; // this participant's sleeps, which number its notes

    // What was read from each other participant, to check the next read against.
    struct inbound {
        std::uint64_t tail = 0;      // bytes taken
        std::uint64_t head_seen = 0; // the producer's head as last read
        std::uint64_t last_seq = 0;
        bool any = false;            // a record has been taken
        std::uint32_t room_count = 0; // this consumer's room word, as it last wrote it
    };
    struct outbound {
        std::uint64_t head = 0;      // bytes put
        std::uint64_t tail_seen = 0; // the consumer's tail as last read
    };
    inbound in[BACKPLANE_MAX_PARTICIPANTS];
    outbound out[BACKPLANE_MAX_PARTICIPANTS];
    sim::vtime clock_seen[BACKPLANE_MAX_PARTICIPANTS] = {};
    sim::vtime promise_seen[BACKPLANE_MAX_PARTICIPANTS] = {};
    sim::vtime promise(std::uint32_t p); // read and checked
    std::uint32_t limiter = NOBODY; // the participant the last horizon was held by

    bool broken[BACKPLANE_MAX_PARTICIPANTS] = {};
    bp_breach first_breach{NOBODY, {}};
};

// A station's last primitive, packed as its status keeps it.
enum class bp_access : std::uint8_t { none, port_in, port_out, memory_read, memory_write, delay, halt };
inline std::uint64_t bp_access_pack(bp_access kind, std::uint32_t address, std::uint8_t value) {
    return std::uint64_t{static_cast<std::uint8_t>(kind)} << 56 | std::uint64_t{value} << 48 | (address & 0xFFFFFu);
}
struct bp_access_word {
    bp_access kind;
    std::uint32_t address;
    std::uint8_t value;
};
inline bp_access_word bp_access_unpack(std::uint64_t packed) {
    return {static_cast<bp_access>(packed >> 56), static_cast<std::uint32_t>(packed & 0xFFFFFu),
            static_cast<std::uint8_t>(packed >> 48 & 0xFF)};
}
