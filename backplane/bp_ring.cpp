/*
 * Moves records between one producer and one consumer through a shared circular span of bytes.
 * Positions are running byte totals that are masked only when the bytes are copied, so head minus
 * tail is the amount waiting. The producer reads the tail, checks that its record fits, copies it
 * in and then publishes the head; the consumer reads the head, checks and copies out the record,
 * and then publishes the tail. A producer short of room leaves a request beside its head, which
 * the consumer answers through a futex word as it moves the tail.
 */
#include "backplane/bp_ring.h"

#include <algorithm>
#include <cstring>

#include "backplane/bp_clocks.h"
#include "backplane/bp_records.h"

namespace {

// A frame travels as its header bytes and at most net_frame::MAX_DATA data bytes.
constexpr std::size_t FRAME_MAX_BYTES = FRAME_HEAD_BYTES + sim::net_frame::MAX_DATA;

// Copies in two pieces when the span ends inside the data. With capacity 64, pos 120 and n 16,
// at_pos is 56, so 8 bytes go to the end and 8 to the start. n must not exceed the capacity.
void copy_in(std::uint8_t* data, std::uint64_t capacity, std::uint64_t pos, const void* src, std::size_t n) {
    // The mask equals a modulo only because the capacity is a power of two.
    std::uint64_t at_pos = pos & (capacity - 1);
    std::uint64_t first = std::min<std::uint64_t>(n, capacity - at_pos);
    std::memcpy(data + at_pos, src, first);
    if (first < n)
        std::memcpy(data, static_cast<const std::uint8_t*>(src) + first, n - first);
}

void copy_out(const std::uint8_t* data, std::uint64_t capacity, std::uint64_t pos, void* dst, std::size_t n) {
    std::uint64_t at_pos = pos & (capacity - 1);
    std::uint64_t first = std::min<std::uint64_t>(n, capacity - at_pos);
    std::memcpy(dst, data + at_pos, first);
    if (first < n)
        std::memcpy(static_cast<std::uint8_t*>(dst) + first, data, n - first);
}

} // namespace

// The kind comes raw from the ring and may match no enumerator; such a value ends in a false on
// every way.
bool bp_kind_fits(bp_kind kind, std::uint32_t size, bp_ring_way way) {
    switch (way) {
    case bp_ring_way::to_bench:
        switch (kind) {
        case bp_kind::console: return size == 8;
        case bp_kind::halt: return size == 0;
        case bp_kind::complaint: return size >= 1;
        case bp_kind::trace:
        case bp_kind::note:
        case bp_kind::crash: return true;
        default: return false;
        }
    case bp_ring_way::from_bench: return kind == bp_kind::switch_move && size == 2;
    case bp_ring_way::between_stations:
        if (kind == bp_kind::frame)
            return size >= FRAME_HEAD_BYTES && size <= FRAME_MAX_BYTES;
        return kind == bp_kind::link_char && size == 1;
    }
    return false;
}

// ---- the consumer -----------------------------------------------------

bp_ring_trouble bp_ring_reader::read_head(std::uint64_t& head) {
    // Acquire pairs with the release store in put, so the bytes of every record below this head
    // are visible before look copies them.
    const std::uint64_t h = their->head.load(std::memory_order_acquire);
    if (h < head_seen)
        return {bp_ring_trouble::head_back, head_seen, h};
    // The tail does not pass a head that read_head accepted, so after the check above this
    // subtraction cannot wrap.
    if (h - tail_at > span)
        return {bp_ring_trouble::head_past, h - tail_at, span};
    head_seen = h;
    head = h;
    return {};
}

bp_ring_trouble bp_ring_reader::look(std::uint64_t head, sim::vtime now, bp_message& m, void* buffer) const {
    const std::uint64_t written = head - tail_at;
    if (written < sizeof(bp_message))
        return {bp_ring_trouble::too_few, written, 0};
    // The checks and the caller work on this private copy, so a later change to the shared bytes
    // cannot alter a size already checked.
    bp_message r{};
    copy_out(bytes, span, tail_at, &r, sizeof r);
    if (r.size > BP_MAX_PAYLOAD)
        return {bp_ring_trouble::too_long, r.size, 0};
    // Includes the padding to 8 bytes, so the tail cannot pass the head even when only the padding
    // is lacking.
    const std::uint64_t need = bp_record_bytes(r.size);
    if (need > written)
        return {bp_ring_trouble::short_record, r.size, written - sizeof r};
    if (!bp_kind_fits(r.kind, r.size, way_of))
        return {bp_ring_trouble::bad_kind, static_cast<std::uint16_t>(r.kind), r.size};
    if (r.source != sender)
        return {bp_ring_trouble::bad_source, r.source, 0};
    // The first record may carry any number. After that numbers must rise, but gaps are accepted:
    // after 7, 9 passes and 7 does not.
    if (any && r.seq <= last_seq)
        return {bp_ring_trouble::bad_seq, r.seq, last_seq};
    // A record for exactly the present instant is still accepted.
    if (r.at < now)
        return {bp_ring_trouble::in_past, r.at, now};
    if (r.size != 0)
        copy_out(bytes, span, tail_at + sizeof r, buffer, r.size);
    m = r;
    return {};
}

void bp_ring_reader::pass(const bp_message& m) {
    tail_at += bp_record_bytes(m.size);
    last_seq = m.seq;
    any = true;
    // The tail is stored before the request is read, both sequentially consistent, so the two
    // cannot trade places.
    mine->tail.store(tail_at, std::memory_order_seq_cst);
    // One wake per request: with room_seen and room_count both 4, the word becomes 5 and the
    // producer is woken, while the next pass finds 4 against 5 and stays quiet. A producer still
    // short of room must call want_room again to be woken again.
    if (their->space_wanted.load(std::memory_order_seq_cst) != 0 &&
        their->room_seen.load(std::memory_order_relaxed) == room_count) {
        mine->room.store(++room_count, std::memory_order_release);
        bp_futex_wake(mine->room);
    }
}

bp_ring_trouble bp_ring_reader::take(std::uint64_t head, sim::vtime now, bp_message& m, void* buffer) {
    const bp_ring_trouble trouble = look(head, now, m, buffer);
    if (!trouble)
        pass(m);
    return trouble;
}

std::size_t bp_ring_reader::drain(sim::vtime now, void* buffer, bp_ring_trouble& trouble,
                                  const std::function<bool(const bp_message&, const std::uint8_t*)>& take_one) {
    // The head is read once, so records put during the loop wait for the next drain.
    std::uint64_t h = 0;
    trouble = read_head(h);
    if (trouble)
        return 0;
    std::size_t taken = 0;
    bp_message m{};
    // look refuses a record that reaches beyond h, so the tail lands on h exactly and the
    // inequality is enough to end the loop.
    while (tail_at != h) {
        trouble = look(h, now, m, buffer);
        if (trouble)
            break;
        // A record refused stays where it is, unread: its producer cannot
        // write over it, and the bench can read it there.
        if (!take_one(m, static_cast<const std::uint8_t*>(buffer)))
            break;
        pass(m);
        ++taken;
    }
    return taken;
}

// Works from a given position without a reader's state, so it moves no tail and does not check
// kind, source, sequence or instant. written is set even when the result is false.
bool bp_ring_record_at(const bp_ring_head& head, const std::uint8_t* data, std::uint64_t capacity, std::uint64_t at,
                       bp_message& m, void* buffer, std::uint64_t& written) {
    written = head.head.load(std::memory_order_acquire);
    // The first test keeps the subtractions after it from wrapping below zero.
    if (written < at || written - at < sizeof(bp_message) || written - at > capacity)
        return false;
    copy_out(data, capacity, at, &m, sizeof m);
    if (m.size > BP_MAX_PAYLOAD || bp_record_bytes(m.size) > written - at)
        return false;
    if (m.size != 0)
        copy_out(data, capacity, at + sizeof m, buffer, m.size);
    return true;
}

// ---- the producer -----------------------------------------------------

bp_ring_trouble bp_ring_writer::read_tail(std::uint64_t& tail) {
    // Acquire pairs with the consumer's store of the tail, so its copying out is over before the
    // producer reuses those bytes.
    const std::uint64_t t = their->tail.load(std::memory_order_acquire);
    if (t < tail_seen)
        return {bp_ring_trouble::tail_back, tail_seen, t};
    // Also keeps head_at - tail in fits from wrapping.
    if (t > head_at)
        return {bp_ring_trouble::tail_past, t, head_at};
    tail_seen = t;
    tail = t;
    return {};
}

// Does not check for room: the caller must have had true from fits for m.size, with a tail from
// read_tail. payload is not read when m.size is 0.
void bp_ring_writer::put(const bp_message& m, const void* payload) {
    copy_in(bytes, span, head_at, &m, sizeof m);
    if (m.size != 0)
        copy_in(bytes, span, head_at + sizeof m, payload, m.size);
    head_at += bp_record_bytes(m.size);
    // Published last, so a consumer that sees the new head also sees the whole record.
    mine->head.store(head_at, std::memory_order_release);
}

// The room word is read and noted before the flag goes up, so a consumer that sees the flag raised
// here can compare against the noted value. A bump after the read leaves the word different from
// the returned value.
std::uint32_t bp_ring_writer::want_room() {
    const std::uint32_t seen = their->room.load(std::memory_order_acquire);
    mine->room_seen.store(seen, std::memory_order_relaxed);
    mine->space_wanted.store(1, std::memory_order_seq_cst);
    return seen;
}
