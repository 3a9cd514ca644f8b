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
//     ring it waits on for room, what its station_host is doing for it:
//     loading its module or running its turn), its rings towards the bench
//     and the other stations, and the read positions of the rings that come
//     to it.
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
// moves them there with dup2 and writes its own process id into its slot
// (a campaign's run forked from a template station_host is told its id by
// the worker, which writes it there before it lets the run go).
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
// its pending events how soon anything could leave). A participant may run
// events strictly before its horizon, the minimum over every other
// participant p of max(c_p + L_p, P_p) (the bench has no P). The rule, and
// how a station works out P, is horizon_rule.h.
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
// What the media allow. A record between stations carries only its arrival
// instant, so a receiver holds each frame and link character it takes to
// what the sender's medium allows (medium_rules.h), never to the sender's
// clock as read at some moment:
//   - link characters come only across the serial cable, and from one sender
//     at least a character time (LINK_CHARACTER_TIME) apart: the SIO shifts
//     one at a time, and the cable's faults drop or change characters or
//     put a lengthened text's fill a character time apart in front of its
//     end, what is sent meanwhile waiting for the line;
//   - a frame left its card frame_time(count) before its arrival; one
//     station's send instants never go back, and each card it carries (its
//     own, and the bare cards its faults give it) sends at most
//     FRAMES_PER_CARD (34) in any NET_FRAME_LATENCY: the firmware's request,
//     a message's repeat, and two turnaround answers from each of its
//     PORT_ARRIVALS slots, sent while it may still be transmitting;
//   - nothing arrives later than the least of the receiver's reach (its
//     clock plus lookahead, or its promise) and the bench's (its clock plus
//     its lookahead), which bound the sender's horizon, plus the medium's
//     largest delay: frame_time(count) for a frame; for a character two
//     character times and every fill the cable's lengthen faults of that
//     direction can queue (4096 characters at most each, about 4.5 s).
// The receiver reads those reaches once it has the record (the bench's clock
// read again before it refuses one), so a sender that kept the order of
// writes is never refused. Hence what one sender can queue at a receiver is
// bounded by its span (reach less clock, plus that delay): a character a
// character time of it, and FRAMES_PER_CARD frames a card a frame latency of
// it. A record that breaks a rule is its sender's breach; the receiver
// leaves it unread on the ring, takes nothing more from that sender, and
// complains citing where it lies (bp_complaint.h). The bench reads the cited
// record again from the sender's own part before it names the sender; when
// the part does not hold it as cited, it names both, each with what it did.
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
// found. The bench never waits for room: it keeps what it has not sent, in
// order, puts each message on the ring only once its instant comes within the
// receiver's reach (the bench's clock plus its lookahead), and while the ring
// is full holds its clock back short of the unsent message's instant. A full
// ring is a station's breach only when the station has not moved its read
// position on it for a stated wall time (the bench's stall time).
//
// Over a buffer of bytes (over()): the same parts laid end to end in memory
// the caller owns, with the station count, the participant and the
// lookaheads given by the caller, so that the readers can be driven over
// bytes of any content.
//
// The code, by job: the parts, their layout and how they are made, passed,
// sealed and mapped (bp_parts.h); one checked ring (bp_ring.h); the clocks,
// the horizon and the wake words (bp_clocks.h); the breaches and their
// wording (bp_breaches.h); what the media allow (medium_rules.h) and a
// complaint's citation (bp_complaint.h). The class below puts them together for one
// participant. The rule of horizons and promises is one pure function
// (horizon_rule.h); a station's gate applies it (station_gate.h), and its
// end of the backplane carries what it sends and takes (backplane_station.h).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backplane/bp_breaches.h"
#include "backplane/bp_clocks.h"
#include "backplane/bp_parts.h"
#include "backplane/bp_ring.h"
#include "sim/clock.h"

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
    std::string name(std::uint32_t p) const { return bp_words::name(parts, p); }

    // The bench: the descriptors station s's process gets, in order from
    // BACKPLANE_FD (each at 32 or above, close-on-exec).
    std::vector<int> descriptors_for(std::uint32_t station) const;
    // The same for one process that runs several stations: each hosted
    // station's part writable, every other part read-only.
    std::vector<int> descriptors_for(const std::vector<std::uint32_t>& hosted) const;
    // The slots, in the bench's part: the bench writes them before any
    // station starts; a station reads them.
    bp_slot& slot(std::uint32_t station) { return parts.slot(station); }
    const bp_slot& slot(std::uint32_t station) const { return parts.slot(station); }
    // The bench, before any station starts: s will never run.
    void switch_off(std::uint32_t station);
    bool is_off(std::uint32_t p) const { return p <= count && parts.is_off(p); }

    // A station (never the bench): its own status, to write.
    bp_station_status& own_status() { return parts.station_part(own)->status; }
    // What station s's status says of its last primitive (any value).
    std::uint64_t last_access(std::uint32_t station) const;
    // Station s's state, checked: a value that is none is a breach.
    station_state state(std::uint32_t station);
    // Whom station s waits on for room (as it says): 0 none, else 1 + the participant.
    std::uint32_t room_wanted_on(std::uint32_t station) const;
    // Whose ring station s says it takes records from now: 0 none, else 1 + the participant (any value).
    std::uint32_t taking_from(std::uint32_t station) const;
    // What station s's status says its station_host was doing for it (any value).
    std::uint32_t hosting(std::uint32_t station) const;
    // Bytes on the ring from one to another, as their parts say now, for
    // reports only (unchecked).
    std::uint64_t fill(std::uint32_t from, std::uint32_t to) const;
    // The raw parts, for tests that act as a station gone wrong.
    std::uint8_t* own_part() { return parts.part(own); }
    std::uint64_t own_part_size() const { return bp_layout::part_size(count, own); }

    // --- clocks ---
    // The hot path: one release store, and a load of each other
    // participant's sleep note.
    void publish(sim::vtime t) { clocks.publish(t); }
    // A station: as publish, with its promise to the other stations (at
    // least t + its lookahead, never less than the one before).
    void publish(sim::vtime t, sim::vtime promise) { clocks.publish(t, promise); }
    // A station's promise alone, raised to p, for readers that look at it
    // before they next run (the stations of this process): no wake.
    void raise_promise(sim::vtime p) { clocks.raise_promise(p); }
    // As publish, and made visible to a sleeper at once: before this
    // participant blocks, halts or stops. A station's promise becomes at
    // least t + its lookahead.
    void publish_final(sim::vtime t) { clocks.publish_final(t); }
    // p's promise as last read (a station's; 0 before any); this participant's own as published.
    sim::vtime seen_promise(std::uint32_t p) const { return clocks.seen_promise(p); }
    // This participant's own clock as published.
    sim::vtime published_clock() const { return clocks.published_clock(); }
    // p's clock, read and checked (a station switched off is at VT_NEVER).
    sim::vtime clock(std::uint32_t p) { return clocks.clock(p); }
    // p's clock as last read, not read again.
    sim::vtime seen_clock(std::uint32_t p) const { return clocks.seen_clock(p); }
    sim::vtime lookahead(std::uint32_t p) const { return parts.lookahead(p); }
    // The stations of this process other than this one (station_host),
    // marked by participant: their clocks and promises this station takes
    // from their own objects, so horizon() and wait_past() leave them out.
    void share_process(const bool* hosted) { clocks.share_process(hosted); }
    // min over every other participant q (outside this process) of how soon
    // what q sends could arrive here (horizon_rule.h: its reach).
    sim::vtime horizon() { return clocks.horizon(); }

    // Waits until horizon() > t and returns it. drain runs after every read of
    // the clocks, so that it takes every message sent before them. Returns
    // early, with whatever the horizon is, when drain returns true, stop()
    // is set or a breach has been found.
    sim::vtime wait_past(sim::vtime t, const std::function<bool()>& drain) { return clocks.wait_past(t, drain); }

    // Whether p sleeps in wait_past now, as its part says, and no wake is on its way to it.
    bool asleep(std::uint32_t p) const { return clocks.asleep(p); }

    // The bench ends the run; every waiting participant wakes.
    void stop() { clocks.stop(); }
    bool stopped() const { return clocks.stopped(); }

    // --- rings ---
    // Puts one message on the ring to `to` (BENCH: a station's ring towards
    // the bench). A station waits while the ring is full; the bench does not.
    // False when the payload is too large, the run stopped, the receiver no
    // longer takes anything (halted, crashed, off) or broke a rule, or (the
    // bench) the ring is full.
    bool send(std::uint32_t to, const bp_message& head, const void* payload);
    // The bench: whether a message of `payload` bytes finds no room on the
    // ring to station `to` while that station still takes what comes; then
    // read_at is its read position there (checked).
    bool waits_for_room(std::uint32_t to, std::uint32_t payload, std::uint64_t& read_at);
    // Takes the oldest message from the ring from `from`; false when it is
    // empty or broken. The payload goes to buffer (at least BP_MAX_PAYLOAD bytes).
    bool receive(std::uint32_t from, bp_message& head, void* buffer);
    // Takes every message that the ring from `from` held when it began, each
    // through take with its payload in buffer; returns how many.
    std::size_t drain(std::uint32_t from, void* buffer,
                      const std::function<void(const bp_message&, const std::uint8_t*)>& take);
    // Bytes this participant has put on its ring to `to`, and taken from the ring from `from`.
    std::uint64_t sent(std::uint32_t to) const { return to <= count ? out[to].written() : 0; }
    std::uint64_t taken(std::uint32_t from) const { return from <= count ? in[from].taken() : 0; }
    // Bytes waiting on the ring from `from`, as its head says now (checked).
    std::uint64_t pending(std::uint32_t from);
    // The bench: the record `at` bytes into the ring from one station to
    // another, as the producer's part holds it now (bp_ring_record_at), and
    // the producer's head as read. False when the part does not hold it whole.
    bool ring_record(std::uint32_t from, std::uint32_t to, std::uint64_t at, bp_message& head, void* buffer,
                     std::uint64_t& written) const;

    // --- breaches ---
    // The first rule broken, nullptr while none is.
    const bp_breach* breach() const { return breaches.first(); }
    bool broke(std::uint32_t p) const { return breaches.broke(p); }
    // A reader above the backplane found p breaking a rule of what it sent.
    void report_breach(std::uint32_t p, std::string what) { breaches.by(p, std::move(what)); }

private:
    backplane(std::uint32_t stations, std::uint32_t self);
    static std::unique_ptr<backplane> open_parts(const int* fds, std::uint32_t stations, std::uint32_t self,
                                                  bool seal_own, std::string& error);
    void wire(); // the rings and clocks, once the parts are in place

    bool gone(std::uint32_t to);
    bool valid_peer(std::uint32_t p) const { return p <= count && p != own; }
    // A breach of a ring's rules by its other end.
    void ring_broken(std::uint32_t p, const bp_ring_trouble& t) { breaches.by(p, bp_words::ring(t, name(own))); }

    std::uint32_t count;
    std::uint32_t own;
    bp_parts parts;
    bp_breaches breaches;
    bp_clocks clocks;
    bp_ring_reader in[BACKPLANE_MAX_PARTICIPANTS];  // the ring from each other participant
    bp_ring_writer out[BACKPLANE_MAX_PARTICIPANTS]; // the ring to each other participant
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
