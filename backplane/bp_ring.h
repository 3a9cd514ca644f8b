#pragma once
// One ring of the backplane: a single producer, a single consumer, records
// of a bp_message head and its payload, 8-byte aligned, in a power-of-two
// span of bytes. The head (bytes ever written) and the data lie in the
// producer's part, the tail (bytes ever read) in the consumer's part; each
// end writes only its own and checks what it reads of the other's.
//
// A reader checks every head it reads and every record it takes against what
// it knows by itself (the capacity, which way the ring runs, its sender, its
// own clock) and against what it read before; a writer checks the tail. What
// breaks a rule comes back as a bp_ring_trouble, with the figures its wording
// needs (bp_breaches.h words it); after one the caller reads that ring no more.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "sim/clock.h"

// The largest payload of one message.
inline constexpr std::uint32_t BP_MAX_PAYLOAD = 8 * 1024;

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

// Which way a ring runs decides what may travel on it.
enum class bp_ring_way : std::uint8_t {
    to_bench,         // console markers, trace lines, notes, the halt, a crash, a complaint
    from_bench,       // switch moves
    between_stations, // frames and link characters
};

// Whether a record of this kind and payload may travel this way.
bool bp_kind_fits(bp_kind kind, std::uint32_t size, bp_ring_way way);

// A rule broken by the other end of a ring, and the figures that say how.
struct bp_ring_trouble {
    enum what_kind : std::uint8_t {
        none,
        head_back,    // the head went back from a to b
        head_past,    // the head lies a bytes past the tail (the ring holds b)
        too_few,      // a bytes written, too few for a record's head
        too_long,     // a record of a payload bytes (more than BP_MAX_PAYLOAD)
        short_record, // a record of a payload bytes where only b follow its head
        bad_kind,     // a record of kind a and b bytes that may not travel this way
        bad_source,   // a record signed as participant a
        bad_seq,      // a record numbered a after b
        in_past,      // a record for instant a, the reader being at b
        tail_back,    // the tail went back from a to b
        tail_past,    // the tail moved to a, past the b bytes written
    } what = none;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    explicit operator bool() const { return what != none; }
};

// The consumer's end, kept by the consumer.
class bp_ring_reader {
public:
    bp_ring_reader() = default;
    // head and data in the producer's part, tail in this consumer's; capacity a power of two.
    bp_ring_reader(const bp_ring_head* head, bp_ring_tail* tail, const std::uint8_t* data, std::uint64_t capacity,
                   std::uint32_t from, bp_ring_way way)
        : their(head), mine(tail), bytes(data), span(capacity), sender(from), way_of(way) {}

    // The producer's head, read and checked; on a breach, the trouble.
    bp_ring_trouble read_head(std::uint64_t& head);
    // Takes the record at the tail, the head at `head`, the reader's clock at
    // `now`: checked, its payload into buffer (at least BP_MAX_PAYLOAD bytes),
    // the tail published, a producer waiting for room woken.
    bp_ring_trouble take(std::uint64_t head, sim::vtime now, bp_message& m, void* buffer);
    // Takes every record the ring held when it began, each through take_one,
    // while it returns true; stops at the first trouble. A record take_one
    // refuses is left on the ring, the tail before it. Returns how many it took.
    std::size_t drain(sim::vtime now, void* buffer, bp_ring_trouble& trouble,
                      const std::function<bool(const bp_message&, const std::uint8_t*)>& take_one);

    std::uint64_t taken() const { return tail_at; } // bytes taken
    std::uint64_t capacity() const { return span; }

private:
    // The record at the tail, checked, its payload into buffer; the tail stays.
    bp_ring_trouble look(std::uint64_t head, sim::vtime now, bp_message& m, void* buffer) const;
    // Moves the tail past it and wakes a producer waiting for room.
    void pass(const bp_message& m);

    const bp_ring_head* their = nullptr;
    bp_ring_tail* mine = nullptr;
    const std::uint8_t* bytes = nullptr;
    std::uint64_t span = 0;
    std::uint32_t sender = 0;
    bp_ring_way way_of = bp_ring_way::between_stations;

    std::uint64_t tail_at = 0;   // bytes taken
    std::uint64_t head_seen = 0; // the producer's head as last read
    std::uint64_t last_seq = 0;
    bool any = false;             // a record has been taken
    std::uint32_t room_count = 0; // this consumer's room word, as it last wrote it
};

// The record that begins `at` bytes into a ring (its producer's head and
// data), as they hold it now, its payload into buffer (at least
// BP_MAX_PAYLOAD bytes), and the head as read in written. False when the head
// has not passed the whole of it, or has moved a capacity or more beyond it
// (the producer may have written over it), or its size is more than any.
bool bp_ring_record_at(const bp_ring_head& head, const std::uint8_t* data, std::uint64_t capacity, std::uint64_t at,
                       bp_message& m, void* buffer, std::uint64_t& written);

// The producer's end, kept by the producer.
class bp_ring_writer {
public:
    bp_ring_writer() = default;
    bp_ring_writer(bp_ring_head* head, const bp_ring_tail* tail, std::uint8_t* data, std::uint64_t capacity)
        : mine(head), their(tail), bytes(data), span(capacity) {}

    // The consumer's tail, read and checked; on a breach, the trouble.
    bp_ring_trouble read_tail(std::uint64_t& tail);
    // Whether a record of `payload` bytes fits with the tail at `tail`.
    bool fits(std::uint32_t payload, std::uint64_t tail) const {
        return span - (head_at - tail) >= bp_record_bytes(payload);
    }
    // Puts a record that fits and publishes the head.
    void put(const bp_message& m, const void* payload);

    // Waiting for room: the consumer's room word as it stands, noted in the head.
    std::uint32_t want_room();
    void room_found() { mine->space_wanted.store(0, std::memory_order_relaxed); }
    // The futex word the consumer bumps when it makes room.
    const std::atomic<std::uint32_t>& room_word() const { return their->room; }

    std::uint64_t written() const { return head_at; } // bytes put
    std::uint64_t capacity() const { return span; }

private:
    bp_ring_head* mine = nullptr;
    const bp_ring_tail* their = nullptr;
    std::uint8_t* bytes = nullptr;
    std::uint64_t span = 0;

    std::uint64_t head_at = 0;   // bytes put
    std::uint64_t tail_seen = 0; // the consumer's tail as last read
};
