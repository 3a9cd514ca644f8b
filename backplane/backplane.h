#pragma once
// The backplane: everything that passes between the processes of a bench run.
// This is the one place that says how a station finds it and what it holds.
//
// Finding it. The testbench creates the backplane as an anonymous shared
// memory file (memfd_create, close-on-exec, sealed against growing and
// shrinking) before it starts any station. Each station program is started
// with that file at descriptor BACKPLANE_FD (3): between fork and exec the
// child moves it there with dup2 and writes its own process id into its
// station slot. After exec the station maps descriptor 3, checks the seals,
// the magic and the version, and takes the slot that holds its process id;
// that slot carries its station number and its configuration. Nothing has a
// name (no file, no socket, no environment variable), so no other process can
// open the backplane. A program started without it finds nothing valid at
// descriptor 3 and stops with status 2; it never touches a real port.
//
// Participants. The bench is participant 0; the stations are 1..N in the
// order of the scenario (1 the slave, 2 the master). A station's number is
// also its scheduler source, so that ties between events of one instant are
// broken by (time, source, seq) and never by host timing.
//
// What it holds, all plain data:
//   - a header: magic, version, station count, the sleeper mask and a stop word;
//   - one published clock per participant, each on its own cache line;
//   - one slot per station: process id, state, configuration, crash reason,
//     last primitive;
//   - rings: for every station one inbound ring per sender (the bench and
//     every other station), carrying frames, link characters and switch
//     moves stamped with their arrival instant; and for every station one ring
//     towards the bench for console markers, trace records and notes. Each
//     ring has one producer and one consumer, so it needs no lock.
//
// Time: conservative synchronisation. A participant's published clock c
// promises that nothing it sends from then on leaves before c; whatever it
// sends arrives at least its lookahead L after leaving (for a station the
// smallest latency of any link, for the bench the operator's reaction). A
// participant may run events strictly before its horizon, the minimum over
// every other participant p of c_p + L_p. Towards the bench a station's
// lookahead is 0: its console writes count at the instant they are made.
//
// Order of writes: a sender puts a message on the receiver's ring before it
// publishes a clock beyond the message's send instant; a receiver reads the
// clocks (acquire) first and then drains its rings. So every message that
// could arrive before the horizon just computed is already in hand.
//
// Waiting: a station short of its horizon re-reads the clocks a few times
// with a pause, then yielding the processor (the station it waits for may
// need this very core), then sets its bit in the sleeper mask with the
// horizon it needs and sleeps on its doorbell (a futex); the bench sleeps at
// once. A publisher looks at the mask (one load
// that almost always reads 0) and rings the doorbell of a sleeper it no longer
// holds back. Sleeps are bounded, so a missed ring costs a moment, never a hang.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sim/clock.h"

inline constexpr int BACKPLANE_FD = 3;
inline constexpr std::uint32_t BACKPLANE_MAGIC = 0x4E4C5042; // "BPLN" in memory
inline constexpr std::uint32_t BACKPLANE_VERSION = 1;
inline constexpr std::uint32_t BACKPLANE_MAX_STATIONS = 15;
inline constexpr std::uint32_t BACKPLANE_MAX_PARTICIPANTS = BACKPLANE_MAX_STATIONS + 1;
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
    crashed = 3, // the machine stopped on a fault; the slot's reason says which
    off = 4,     // never started (switched off): takes nothing, holds nobody back
};

enum class bp_kind : std::uint16_t {
    // towards a station
    frame = 1,       // payload: a net_frame, its header fields then `count` data bytes
    link_char = 2,   // payload: one character of the serial cable
    switch_move = 3, // payload: switch number (1..6), then 1 for down, 0 for up
    // towards the bench
    console = 16, // payload: 8 bytes, the total of console bytes written so far
    trace = 17,   // payload: one trace line (JSON object text)
    note = 18,    // payload: what the station last did, as text
    halt = 19,    // no payload: the station halted at `at`
    crash = 20,   // payload: why the machine stopped, as text
};

// The head of every record on a ring.
struct bp_message {
    bp_kind kind;
    std::uint16_t size;   // payload bytes that follow
    std::uint32_t source; // the sending participant
    sim::vtime at;             // arrival instant (towards a station) or instant of the act (towards the bench)
    std::uint64_t seq;    // the sender's counter
};

struct alignas(64) bp_clock {
    std::atomic<sim::vtime> clock;            // published: nothing sent from now on leaves before this
    sim::vtime lookahead;                     // towards the stations
    std::atomic<sim::vtime> waiting_for;      // while its sleeper bit is set: it needs a horizon beyond this
    std::atomic<std::uint32_t> doorbell; // futex word the participant sleeps on
};

struct alignas(64) bp_ring {
    alignas(64) std::atomic<std::uint64_t> head; // bytes ever written; producer only
    alignas(64) std::atomic<std::uint64_t> tail; // bytes ever read; consumer only
    alignas(64) std::atomic<std::uint32_t> space_wanted; // the producer waits for room
    std::atomic<std::uint32_t> space_seq;                // futex word for that wait
    std::uint64_t capacity;
    std::uint64_t data_offset; // from the start of the backplane
};

inline constexpr std::size_t BP_NAME_BYTES = 32;
inline constexpr std::size_t BP_FAULT_BYTES = 2048;
inline constexpr std::size_t BP_REASON_BYTES = 256;

// A station's configuration as the bench writes it before starting it. Texts
// are NUL-terminated; fault lists hold one fault per line.
struct bp_station_config {
    char name[BP_NAME_BYTES];
    char program[BP_NAME_BYTES];
    std::uint8_t machine_type;
    std::uint8_t switches_down;
    std::uint8_t powered;
    std::uint8_t cable_peer; // station number at the other end of the serial cable; 0: none. The lower number is end a
    std::uint32_t station;   // this station's number (participant index)
    std::uint64_t seed;
    char faults[BP_FAULT_BYTES];       // the station's own
    char cable_faults[BP_FAULT_BYTES]; // the serial cable's (link.*), the same at both ends
};

struct alignas(64) bp_slot {
    std::atomic<std::int32_t> pid; // written by the child between fork and exec
    std::atomic<station_state> state;
    bp_station_config config;
    char reason[BP_REASON_BYTES]; // crashed: why; written before the state
    // The station's last primitive, packed by the station (kind, port or
    // address, value); read by the bench only to say where a station stuck.
    alignas(64) std::atomic<std::uint64_t> last_access;
};

struct bp_header {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t stations;
    std::uint32_t reserved;
    std::uint64_t size;
    alignas(64) std::atomic<std::uint32_t> sleepers; // bit p: participant p sleeps
    alignas(64) std::atomic<std::uint32_t> stop;     // the bench ended the run
    bp_clock clocks[BACKPLANE_MAX_PARTICIPANTS];
    bp_slot slots[BACKPLANE_MAX_STATIONS]; // slots[s - 1] belongs to station s
    // ring controls follow, then ring data
};

// Adds without passing VT_NEVER.
inline sim::vtime vt_add(sim::vtime a, sim::vtime b) { return a > sim::VT_NEVER - b ? sim::VT_NEVER : a + b; }

class backplane {
public:
    // The bench: a fresh backplane for `stations` stations. Empty on failure,
    // with the reason in error.
    static std::unique_ptr<backplane> create(std::uint32_t stations, sim::vtime station_lookahead,
                                             sim::vtime bench_lookahead, std::string& error);
    // A station: the backplane at descriptor fd, and the slot of this process.
    // Empty when there is none, with the reason in error.
    static std::unique_ptr<backplane> attach(int fd, std::string& error);

    ~backplane();
    backplane(const backplane&) = delete;
    backplane& operator=(const backplane&) = delete;

    int fd() const { return file; }
    std::uint32_t stations() const { return header->stations; }
    // The station this process is (after attach), 0 for the bench.
    std::uint32_t self() const { return own; }
    bp_slot& slot(std::uint32_t station) { return header->slots[station - 1]; }
    const bp_slot& slot(std::uint32_t station) const { return header->slots[station - 1]; }

    // --- clocks ---
    // The hot path: one release store, and one load of the sleeper mask.
    void publish(std::uint32_t p, sim::vtime t) {
        header->clocks[p].clock.store(t, std::memory_order_release);
        if (header->sleepers.load(std::memory_order_relaxed) != 0) [[unlikely]]
            wake_sleepers(p, t);
    }
    // As publish, and made visible to a sleeper at once: before p blocks, halts or stops.
    void publish_final(std::uint32_t p, sim::vtime t);
    sim::vtime clock(std::uint32_t p) const { return header->clocks[p].clock.load(std::memory_order_acquire); }
    sim::vtime lookahead(std::uint32_t p) const { return header->clocks[p].lookahead; }
    // min over every other participant q of clock(q) + its lookahead towards p.
    sim::vtime horizon(std::uint32_t p) const;

    // Waits until horizon(p) > t and returns it. drain runs after every read of
    // the clocks, so that it takes every message sent before them. Returns
    // early, with whatever the horizon is, when drain returns true or stop()
    // is set.
    sim::vtime wait_past(std::uint32_t p, sim::vtime t, const std::function<bool()>& drain);

    // Whether p sleeps in wait_past now, for whoever wants to know why a run stands still.
    bool asleep(std::uint32_t p) const { return (header->sleepers.load(std::memory_order_acquire) >> p & 1u) != 0; }

    void stop();
    bool stopped() const { return header->stop.load(std::memory_order_acquire) != 0; }

    // --- rings ---
    // Puts one message on the ring from `from` to `to` (to = BENCH: the
    // station's ring towards the bench). Waits while the ring is full. False
    // when the payload is too large, the run stopped, or the receiving
    // station no longer takes anything (halted, crashed, off).
    bool send(std::uint32_t to, std::uint32_t from, const bp_message& head, const void* payload);
    // Takes the oldest message from that ring; false when it is empty. The
    // payload goes to buffer (at least BP_MAX_PAYLOAD bytes).
    bool receive(std::uint32_t to, std::uint32_t from, bp_message& head, void* buffer);
    // Bytes waiting on that ring.
    std::uint64_t pending(std::uint32_t to, std::uint32_t from) const;

private:
    backplane(int fd, void* base, std::uint64_t size, std::uint32_t self);
    void wake_sleepers(std::uint32_t p, sim::vtime t);
    bp_ring& ring(std::uint32_t to, std::uint32_t from) const;
    std::uint8_t* ring_data(const bp_ring& r) const;

    int file;
    void* mapping;
    std::uint64_t mapped_size;
    bp_header* header;
    std::uint32_t own;
};

// A station's last primitive, packed as its slot's last_access keeps it.
enum class bp_access : std::uint8_t { none, port_in, port_out, memory_read, memory_write, delay, halt };
inline std::uint64_t bp_access_pack(bp_access kind, std::uint32_t address, std::uint8_t value) {
    return std::uint64_t{static_cast<std::uint8_t>(kind)} << 56 | std::uint64_t{value} << 48 | (address & 0xFFFFFu);
}
// "port_in 0x0122 -> 0x80", "memory_write 0x0014C <- 0x00", "delay step", "nothing yet".
std::string bp_access_text(std::uint64_t packed);

// The layout of a backplane for n stations: where the rings start and the
// size of the whole file.
std::uint64_t backplane_size(std::uint32_t stations);
