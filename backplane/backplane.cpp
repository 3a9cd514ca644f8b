/*
 * Puts the shared parts, the clocks and the breach record together into one participant's end of
 * the backplane. The factory functions check their arguments, construct the object, have its parts
 * created, opened or laid over memory, and call wire() before handing it out, since the rings hold
 * addresses inside those parts. Afterwards messages leave through the writer kept for their
 * receiver and come in through the reader kept for their sender. Trouble reported while reading a
 * ring position or taking a record is recorded against the other end, and sending, receiving and
 * draining then refuse that participant.
 */
#include "backplane/backplane.h"

#include <algorithm>

using namespace sim;

// ---- making one -------------------------------------------------------

backplane::backplane(std::uint32_t stations, std::uint32_t self)
    : count(stations), own(self), parts(stations, self), breaches(stations), clocks(parts, breaches) {}

backplane::~backplane() = default;

// Needs the parts in place, because it takes addresses inside them. Entry p of each array serves
// the pair (p, own); the entry at own is left as constructed, which is why callers check
// valid_peer() before using either array.
void backplane::wire() {
    for (std::uint32_t p = 0; p <= count; ++p) {
        if (p == own)
            continue;
        // The way depends on who reads as well as who writes: for station 2, participant 0 gives
        // from_bench and participant 1 gives between_stations, while the bench reads each of its
        // rings as to_bench.
        const bp_ring_way way = own == BENCH   ? bp_ring_way::to_bench
                                : p == BENCH   ? bp_ring_way::from_bench
                                               : bp_ring_way::between_stations;
        // Both directions size a ring by its receiver, own here and p for the writer below, so the
        // two ends work out the same capacity without reading it from each other.
        in[p] = bp_ring_reader(&parts.ring_head(p, own), &parts.ring_tail(own, p), parts.ring_data(p, own),
                               bp_layout::ring_capacity(own), p, way);
        out[p] = bp_ring_writer(&parts.ring_head(own, p), &parts.ring_tail(p, own), parts.ring_data(own, p),
                                bp_layout::ring_capacity(p));
    }
    clocks.wire();
}

std::unique_ptr<backplane> backplane::create(std::uint32_t stations, vtime station_lookahead,
                                             vtime bench_lookahead, std::string& error) {
    // Checked before construction, since wire() fills fixed arrays up to index stations.
    if (stations == 0 || stations > BACKPLANE_MAX_STATIONS) {
        error = "a bench holds 1 to " + std::to_string(BACKPLANE_MAX_STATIONS) + " stations, not " +
                std::to_string(stations);
        return nullptr;
    }
    std::unique_ptr<backplane> bp(new backplane(stations, BENCH));
    if (!bp->parts.create(station_lookahead, bench_lookahead, error))
        return nullptr;
    bp->wire();
    return bp;
}

std::unique_ptr<backplane> backplane::open_parts(const int* fds, std::uint32_t stations, std::uint32_t self,
                                                 bool seal_own, std::string& error) {
    std::unique_ptr<backplane> bp(new backplane(stations, self));
    if (!bp->parts.open(fds, seal_own, error))
        return nullptr;
    bp->wire();
    return bp;
}

std::unique_ptr<backplane> backplane::attach(int first_fd, std::string& error) { return attach(first_fd, 0, error); }

std::unique_ptr<backplane> backplane::attach(int first_fd, std::uint32_t station, std::string& error) {
    std::uint32_t stations = 0;
    std::uint32_t self = 0;
    if (!bp_parts::find(first_fd, station, stations, self, error))
        return nullptr;
    int fds[BACKPLANE_MAX_PARTICIPANTS];
    // Participant p sits at first_fd + p, so with first_fd 3 station 2's part is descriptor 5, and
    // the bench's is 3 itself.
    for (std::uint32_t p = 0; p <= stations; ++p)
        fds[p] = first_fd + static_cast<int>(p);
    std::unique_ptr<backplane> bp = open_parts(fds, stations, self, true, error);
    // The descriptors are this object's to close when it is the process's only station.
    if (bp && station == 0) {
        // Reached only on success; after a failed attach no descriptor has been handed to the
        // object.
        for (std::uint32_t p = 0; p <= stations; ++p)
            bp->parts.keep_descriptor(fds[p]);
    }
    return bp;
}

std::unique_ptr<backplane> backplane::over(void* bytes, std::size_t size, std::uint32_t stations, std::uint32_t self,
                                           vtime station_lookahead, vtime bench_lookahead, std::string& error) {
    if (stations == 0 || stations > BACKPLANE_MAX_STATIONS || self > stations) {
        error = "a bench holds 1 to " + std::to_string(BACKPLANE_MAX_STATIONS) + " stations and the bench";
        return nullptr;
    }
    // Null is tested by itself because address 0 would pass the alignment test.
    if (bytes == nullptr || reinterpret_cast<std::uintptr_t>(bytes) % 64 != 0 || size < backplane_size(stations)) {
        error = "a backplane of " + std::to_string(stations) + " stations needs " +
                std::to_string(backplane_size(stations)) + " bytes aligned to 64";
        return nullptr;
    }
    std::unique_ptr<backplane> bp(new backplane(stations, self));
    bp->parts.over(bytes, station_lookahead, bench_lookahead);
    bp->wire();
    return bp;
}

std::unique_ptr<backplane> backplane::station_view(std::uint32_t station, std::string& error) const {
    if (own != BENCH || station == 0 || station > count || !parts.has_descriptors(station)) {
        error = "no station " + std::to_string(station) + " on this backplane";
        return nullptr;
    }
    const std::vector<int> fds = descriptors_for(station);
    // Opened without sealing, unlike attach(). The vector has to outlive this call, which reads
    // the descriptors through a bare pointer.
    return open_parts(fds.data(), count, station, false, error);
}

std::vector<int> backplane::descriptors_for(std::uint32_t station) const {
    bool writable[BACKPLANE_MAX_PARTICIPANTS] = {};
    // Guards the array index. A number above count marks nothing, so every part is asked for
    // read-only.
    if (station <= count)
        writable[station] = true;
    return parts.descriptors(writable);
}

std::vector<int> backplane::descriptors_for(const std::vector<std::uint32_t>& hosted) const {
    bool writable[BACKPLANE_MAX_PARTICIPANTS] = {};
    // Starts at 1, so the bench's part stays read-only even if hosted lists 0. Duplicates and
    // numbers above count change nothing.
    for (std::uint32_t p = 1; p <= count; ++p)
        writable[p] = std::find(hosted.begin(), hosted.end(), p) != hosted.end();
    return parts.descriptors(writable);
}

void backplane::switch_off(std::uint32_t station) {
    if (own != BENCH || station == 0 || station > count)
        return;
    parts.switch_off(station);
    // The clocks are wired again after the parts have changed; the rings need no rewiring, as
    // their users ask is_off() at each call.
    clocks.wire();
}

// ---- stations' status -------------------------------------------------

std::uint64_t backplane::last_access(std::uint32_t station) const {
    if (station == 0 || station > count)
        return 0;
    return parts.station_part(station)->status.last_access.load(std::memory_order_relaxed);
}

station_state backplane::state(std::uint32_t station) {
    if (station == 0 || station > count)
        return station_state::off;
    const auto s = parts.station_part(station)->status.state.load(std::memory_order_acquire);
    // A number above off names no state. It is reported as a breach unless it is this
    // participant's own, and the caller gets crashed, so gone() treats such a station as finished.
    if (static_cast<std::uint32_t>(s) > static_cast<std::uint32_t>(station_state::off)) {
        if (station != own)
            breaches.by(station, bp_words::bad_state(static_cast<std::uint32_t>(s)));
        return station_state::crashed;
    }
    return s;
}

std::uint32_t backplane::room_wanted_on(std::uint32_t station) const {
    if (station == 0 || station > count)
        return 0;
    return parts.station_part(station)->status.room_wanted_on.load(std::memory_order_relaxed);
}

std::uint32_t backplane::taking_from(std::uint32_t station) const {
    if (station == 0 || station > count)
        return 0;
    return parts.station_part(station)->status.taking_from.load(std::memory_order_relaxed);
}

std::uint32_t backplane::hosting(std::uint32_t station) const {
    if (station == 0 || station > count)
        return 0;
    return static_cast<std::uint32_t>(parts.station_part(station)->status.hosting.load(std::memory_order_acquire));
}

std::uint64_t backplane::fill(std::uint32_t from, std::uint32_t to) const {
    if (from > count || to > count || from == to)
        return 0;
    const std::uint64_t head = parts.ring_head(from, to).head.load(std::memory_order_acquire);
    const std::uint64_t tail = parts.ring_tail(to, from).tail.load(std::memory_order_acquire);
    // Two separate loads can straddle a move by the consumer: head read as 800 and then tail as
    // 864 would wrap to a huge count, so 0 is given instead.
    return head >= tail ? head - tail : 0;
}

// ---- rings ------------------------------------------------------------

bool backplane::gone(std::uint32_t to) {
    // The bench has no station status to look at, so a station's wait for room on its ring ends by
    // stop, breach or room.
    if (to == BENCH)
        return false;
    if (parts.is_off(to) || breaches.broke(to))
        return true;
    const station_state s = state(to);
    // broke() is asked a second time because state() may itself have just recorded a breach.
    return breaches.broke(to) || s == station_state::halted || s == station_state::crashed ||
           s == station_state::off;
}

bool backplane::send(std::uint32_t to, const bp_message& head, const void* payload) {
    // valid_peer() comes first, as the later tests and out[to] rely on the number being in range.
    if (!valid_peer(to) || head.size > BP_MAX_PAYLOAD || parts.is_off(to) || breaches.broke(to) || gone(to))
        return false;
    bp_ring_writer& ring = out[to];
    bool waited = false;
    for (;;) {
        std::uint64_t tail = 0;
        if (const bp_ring_trouble t = ring.read_tail(tail)) {
            ring_broken(to, t);
            break;
        }
        if (ring.fits(head.size, tail)) {
            if (waited && own != BENCH)
                own_status().room_wanted_on.store(0, std::memory_order_relaxed);
            ring.put(head, payload);
            return true;
        }
        if (own == BENCH)
            return false; // the bench never waits: it holds the message and its clock back

        // Full: the receiver drains whenever it waits, and it waits on us at the latest
        // once it reaches our clock, so make that clock visible before waiting.
        if (stopped() || breach() != nullptr || gone(to))
            break;
        publish_final(published_clock());
        // Stored as to + 1 because 0 means no wait: waiting on the bench reads as 1, on station 2
        // as 3.
        own_status().room_wanted_on.store(to + 1, std::memory_order_relaxed);
        waited = true;
        const std::uint32_t seen = ring.want_room();
        // Read again after want_room(), so room made since the first look is noticed rather than
        // slept through. Passing seen to the futex wait covers the remaining gap: if the word has
        // changed by then, the wait does not sleep.
        bp_ring_trouble t = ring.read_tail(tail);
        if (t)
            ring_broken(to, t);
        else if (!ring.fits(head.size, tail))
            bp_futex_wait(ring.room_word(), seen);
        // Runs on each path after want_room(), trouble included, so the request for room is
        // withdrawn before the loop looks again.
        ring.room_found();
    }
    // The failing exits meet here, so the status does not go on naming a ring nobody waits for.
    if (waited && own != BENCH)
        own_status().room_wanted_on.store(0, std::memory_order_relaxed);
    return false;
}

bool backplane::waits_for_room(std::uint32_t to, std::uint32_t payload, std::uint64_t& read_at) {
    if (!valid_peer(to) || stopped() || gone(to))
        return false;
    std::uint64_t tail = 0;
    if (const bp_ring_trouble t = out[to].read_tail(tail)) {
        ring_broken(to, t);
        return false;
    }
    // Set whenever the position was read without trouble, even if the message fits; on the earlier
    // returns the caller's value is untouched.
    read_at = tail;
    return !out[to].fits(payload, tail);
}

bool backplane::receive(std::uint32_t from, bp_message& head, void* buffer) {
    // Does not ask gone(), so records a station left before halting can still be taken.
    if (!valid_peer(from) || parts.is_off(from) || breaches.broke(from))
        return false;
    std::uint64_t h = 0;
    bp_ring_reader& ring = in[from];
    if (const bp_ring_trouble t = ring.read_head(h)) {
        ring_broken(from, t);
        return false;
    }
    if (h == ring.taken())
        return false;
    if (const bp_ring_trouble t = ring.take(h, published_clock(), head, buffer)) {
        ring_broken(from, t);
        return false;
    }
    return true;
}

std::size_t backplane::drain(std::uint32_t from, void* buffer,
                             const std::function<void(const bp_message&, const std::uint8_t*)>& take) {
    if (!valid_peer(from) || parts.is_off(from) || breaches.broke(from))
        return 0;
    bp_ring_trouble trouble;
    // One reading of the published clock serves the whole drain.
    const std::size_t taken =
        in[from].drain(published_clock(), buffer, trouble, [&](const bp_message& m, const std::uint8_t* payload) {
            take(m, payload);
            return !breaches.broke(from); // what take found wrong ends the drain
        });
    if (trouble)
        ring_broken(from, trouble);
    return taken;
}

bool backplane::ring_record(std::uint32_t from, std::uint32_t to, std::uint64_t at, bp_message& head, void* buffer,
                            std::uint64_t& written) const {
    // Cleared first, so a refused pair of participants leaves no stale value with the caller.
    written = 0;
    if (from > count || to > count || from == to)
        return false;
    // Works on the raw parts at the given position, so no reader moves and the record stays where
    // it is.
    return bp_ring_record_at(parts.ring_head(from, to), parts.ring_data(from, to), bp_layout::ring_capacity(to), at,
                             head, buffer, written);
}

std::uint64_t backplane::pending(std::uint32_t from) {
    if (!valid_peer(from) || parts.is_off(from) || breaches.broke(from))
        return 0;
    std::uint64_t h = 0;
    if (const bp_ring_trouble t = in[from].read_head(h)) {
        ring_broken(from, t);
        return 0;
    }
    // Both are running byte counts: a head of 4160 with 4096 taken leaves 64 bytes waiting.
    return h - in[from].taken();
}
