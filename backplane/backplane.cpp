#include "backplane/backplane.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sched.h>
#include <unistd.h>

using namespace sim;

namespace {

// How a station waits for the others: a few pauses (the other station is
// likely running on another core and about to publish), then yields of the
// processor (on a machine with fewer cores than busy processes the one it
// waits for needs this core), then sleep. A station that only spun would
// take the processor from the very station it waits for. The bench never
// spins: the stations need the cores, and its own lookahead is long.
constexpr int STATION_PAUSES = 100;
constexpr int STATION_TRIES_BEFORE_SLEEP = 2000;
// The longest sleep: a missed doorbell costs at most this much wall time.
constexpr long SLEEP_LIMIT_NS = 2'000'000;

constexpr std::uint64_t align_up(std::uint64_t n, std::uint64_t a) { return (n + a - 1) / a * a; }

std::uint32_t* futex_word(std::atomic<std::uint32_t>& a) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return reinterpret_cast<std::uint32_t*>(&a);
}

void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
    timespec limit{0, SLEEP_LIMIT_NS};
    syscall(SYS_futex, futex_word(word), FUTEX_WAIT, seen, &limit, nullptr, 0);
}

void futex_wake(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, futex_word(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

std::uint64_t ring_count(std::uint32_t stations) {
    return static_cast<std::uint64_t>(stations + 1) * (stations + 1);
}

std::uint64_t ring_bytes(std::uint32_t to, std::uint32_t from) {
    if (to == from)
        return 0; // nobody sends to itself
    return to == BENCH ? BENCH_RING_BYTES : STATION_RING_BYTES;
}

std::uint64_t controls_offset() { return align_up(sizeof(bp_header), 64); }

std::uint64_t data_start(std::uint32_t stations) {
    return align_up(controls_offset() + ring_count(stations) * sizeof(bp_ring), 4096);
}

void copy_in(std::uint8_t* data, std::uint64_t capacity, std::uint64_t pos, const void* src, std::size_t n) {
    std::uint64_t at = pos & (capacity - 1);
    std::uint64_t first = std::min<std::uint64_t>(n, capacity - at);
    std::memcpy(data + at, src, first);
    if (first < n)
        std::memcpy(data, static_cast<const std::uint8_t*>(src) + first, n - first);
}

void copy_out(const std::uint8_t* data, std::uint64_t capacity, std::uint64_t pos, void* dst, std::size_t n) {
    std::uint64_t at = pos & (capacity - 1);
    std::uint64_t first = std::min<std::uint64_t>(n, capacity - at);
    std::memcpy(dst, data + at, first);
    if (first < n)
        std::memcpy(static_cast<std::uint8_t*>(dst) + first, data, n - first);
}

std::uint64_t record_bytes(std::uint32_t payload) { return align_up(sizeof(bp_message) + payload, 8); }

constexpr unsigned REQUIRED_SEALS = F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;

} // namespace

std::uint64_t backplane_size(std::uint32_t stations) {
    std::uint64_t size = data_start(stations);
    for (std::uint32_t to = 0; to <= stations; ++to)
        for (std::uint32_t from = 0; from <= stations; ++from)
            size += ring_bytes(to, from);
    return size;
}

backplane::backplane(int fd, void* base, std::uint64_t size, std::uint32_t self)
    : file(fd), mapping(base), mapped_size(size), header(static_cast<bp_header*>(base)), own(self) {}

backplane::~backplane() {
    munmap(mapping, mapped_size);
    close(file);
}

std::unique_ptr<backplane> backplane::create(std::uint32_t stations, vtime station_lookahead,
                                             vtime bench_lookahead, std::string& error) {
    if (stations == 0 || stations > BACKPLANE_MAX_STATIONS) {
        error = "a bench holds 1 to " + std::to_string(BACKPLANE_MAX_STATIONS) + " stations, not " +
                std::to_string(stations);
        return nullptr;
    }
    int fd = memfd_create("backplane", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        error = std::string("cannot create the backplane: ") + std::strerror(errno);
        return nullptr;
    }
    std::uint64_t size = backplane_size(stations);
    if (ftruncate(fd, static_cast<off_t>(size)) != 0 || fcntl(fd, F_ADD_SEALS, REQUIRED_SEALS) != 0) {
        error = std::string("cannot size the backplane: ") + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        error = std::string("cannot map the backplane: ") + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    // The file starts zeroed; the atomics are lock-free words, so zero is their value 0.
    auto* h = new (base) bp_header;
    h->magic = BACKPLANE_MAGIC;
    h->version = BACKPLANE_VERSION;
    h->stations = stations;
    h->size = size;
    h->sleepers.store(0);
    h->stop.store(0);
    for (std::uint32_t p = 0; p <= stations; ++p) {
        h->clocks[p].clock.store(0);
        h->clocks[p].lookahead = p == BENCH ? bench_lookahead : station_lookahead;
        h->clocks[p].waiting_for.store(0);
        h->clocks[p].doorbell.store(0);
    }
    for (std::uint32_t s = 1; s <= stations; ++s) {
        h->slots[s - 1].pid.store(0);
        h->slots[s - 1].state.store(station_state::starting);
        h->slots[s - 1].config.station = s;
    }
    auto* controls = reinterpret_cast<bp_ring*>(static_cast<std::uint8_t*>(base) + controls_offset());
    std::uint64_t data = data_start(stations);
    for (std::uint32_t to = 0; to <= stations; ++to) {
        for (std::uint32_t from = 0; from <= stations; ++from) {
            bp_ring* r = new (&controls[to * (stations + 1) + from]) bp_ring;
            r->head.store(0);
            r->tail.store(0);
            r->space_wanted.store(0);
            r->space_seq.store(0);
            r->capacity = ring_bytes(to, from);
            r->data_offset = data;
            data += r->capacity;
        }
    }
    return std::unique_ptr<backplane>(new backplane(fd, base, size, BENCH));
}

std::unique_ptr<backplane> backplane::attach(int fd, std::string& error) {
    int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (static_cast<unsigned>(seals) & REQUIRED_SEALS) != REQUIRED_SEALS) {
        error = "no backplane at descriptor " + std::to_string(fd);
        return nullptr;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(bp_header))) {
        error = "no backplane at descriptor " + std::to_string(fd);
        return nullptr;
    }
    auto size = static_cast<std::uint64_t>(st.st_size);
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        error = std::string("cannot map the backplane: ") + std::strerror(errno);
        return nullptr;
    }
    auto* h = static_cast<bp_header*>(base);
    const char* fault = nullptr;
    if (h->magic != BACKPLANE_MAGIC)
        fault = "descriptor 3 holds no backplane";
    else if (h->version != BACKPLANE_VERSION)
        fault = "the backplane is of another version";
    else if (h->stations == 0 || h->stations > BACKPLANE_MAX_STATIONS || h->size != size ||
             backplane_size(h->stations) != size)
        fault = "the backplane's layout is damaged";
    std::uint32_t self = 0;
    if (fault == nullptr) {
        std::int32_t pid = getpid();
        for (std::uint32_t s = 1; s <= h->stations; ++s)
            if (h->slots[s - 1].pid.load(std::memory_order_acquire) == pid)
                self = s;
        if (self == 0)
            fault = "the backplane has no slot for this process";
    }
    if (fault != nullptr) {
        error = fault;
        munmap(base, size);
        return nullptr;
    }
    return std::unique_ptr<backplane>(new backplane(fd, base, size, self));
}

vtime backplane::horizon(std::uint32_t p) const {
    vtime h = VT_NEVER;
    for (std::uint32_t q = 0; q <= header->stations; ++q) {
        if (q == p)
            continue;
        vtime c = header->clocks[q].clock.load(std::memory_order_acquire);
        h = std::min(h, p == BENCH ? c : vt_add(c, header->clocks[q].lookahead));
    }
    return h;
}

void backplane::publish_final(std::uint32_t p, vtime t) {
    header->clocks[p].clock.store(t, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (header->sleepers.load(std::memory_order_relaxed) != 0)
        wake_sleepers(p, t);
}

void backplane::wake_sleepers(std::uint32_t p, vtime t) {
    std::uint32_t mask = header->sleepers.load(std::memory_order_acquire);
    for (std::uint32_t w = 0; mask != 0; ++w, mask >>= 1) {
        if ((mask & 1u) == 0 || w == p)
            continue;
        vtime reach = w == BENCH ? t : vt_add(t, header->clocks[p].lookahead);
        if (reach <= header->clocks[w].waiting_for.load(std::memory_order_acquire))
            continue; // p still holds w back
        std::uint32_t bit = 1u << w;
        if ((header->sleepers.fetch_and(~bit) & bit) != 0) {
            header->clocks[w].doorbell.fetch_add(1, std::memory_order_release);
            futex_wake(header->clocks[w].doorbell);
        }
    }
}

vtime backplane::wait_past(std::uint32_t p, vtime t, const std::function<bool()>& drain) {
    bp_clock& me = header->clocks[p];
    // Whoever waits on this participant must see its latest clock before it sleeps.
    publish_final(p, me.clock.load(std::memory_order_relaxed));
    int spins = 0;
    for (;;) {
        vtime h = horizon(p);
        bool enough = drain && drain();
        if (h > t || enough || stopped())
            return h;
        ++spins;
        if (p != BENCH && spins < STATION_TRIES_BEFORE_SLEEP) {
            if (spins < STATION_PAUSES)
                cpu_relax();
            else
                sched_yield();
            continue;
        }
        std::uint32_t seen = me.doorbell.load(std::memory_order_acquire);
        me.waiting_for.store(t, std::memory_order_release);
        std::uint32_t bit = 1u << p;
        header->sleepers.fetch_or(bit, std::memory_order_seq_cst);
        if (horizon(p) > t || stopped()) {
            header->sleepers.fetch_and(~bit);
            continue;
        }
        futex_wait(me.doorbell, seen);
        header->sleepers.fetch_and(~bit);
    }
}

void backplane::stop() {
    header->stop.store(1, std::memory_order_seq_cst);
    for (std::uint32_t p = 0; p <= header->stations; ++p) {
        header->clocks[p].doorbell.fetch_add(1);
        futex_wake(header->clocks[p].doorbell);
    }
}

bp_ring& backplane::ring(std::uint32_t to, std::uint32_t from) const {
    auto* controls = reinterpret_cast<bp_ring*>(reinterpret_cast<std::uint8_t*>(header) + controls_offset());
    return controls[to * (header->stations + 1) + from];
}

std::uint8_t* backplane::ring_data(const bp_ring& r) const {
    return reinterpret_cast<std::uint8_t*>(header) + r.data_offset;
}

bool backplane::send(std::uint32_t to, std::uint32_t from, const bp_message& head, const void* payload) {
    if (to > header->stations || from > header->stations || to == from || head.size > BP_MAX_PAYLOAD)
        return false;
    bp_ring& r = ring(to, from);
    std::uint64_t need = record_bytes(head.size);
    std::uint64_t h = r.head.load(std::memory_order_relaxed);
    auto gone = [&] {
        if (to == BENCH)
            return false;
        station_state s = slot(to).state.load(std::memory_order_acquire);
        return s == station_state::halted || s == station_state::crashed || s == station_state::off;
    };
    if (gone())
        return false;
    while (r.capacity - (h - r.tail.load(std::memory_order_acquire)) < need) {
        // Full: the receiver drains whenever it waits, and it waits on us at the latest
        // once it reaches our clock, so make that clock visible before waiting.
        if (stopped() || gone())
            return false;
        publish_final(from, header->clocks[from].clock.load(std::memory_order_relaxed));
        std::uint32_t seen = r.space_seq.load(std::memory_order_acquire);
        r.space_wanted.store(1, std::memory_order_seq_cst);
        if (r.capacity - (h - r.tail.load(std::memory_order_seq_cst)) >= need)
            break;
        futex_wait(r.space_seq, seen);
    }
    std::uint8_t* data = ring_data(r);
    copy_in(data, r.capacity, h, &head, sizeof head);
    if (head.size != 0)
        copy_in(data, r.capacity, h + sizeof head, payload, head.size);
    r.head.store(h + need, std::memory_order_release);
    return true;
}

bool backplane::receive(std::uint32_t to, std::uint32_t from, bp_message& head, void* buffer) {
    bp_ring& r = ring(to, from);
    if (r.capacity == 0)
        return false;
    std::uint64_t t = r.tail.load(std::memory_order_relaxed);
    std::uint64_t h = r.head.load(std::memory_order_acquire);
    if (t == h)
        return false;
    const std::uint8_t* data = ring_data(r);
    copy_out(data, r.capacity, t, &head, sizeof head);
    if (head.size > BP_MAX_PAYLOAD)
        head.size = BP_MAX_PAYLOAD; // cannot happen: send refuses larger payloads
    if (head.size != 0)
        copy_out(data, r.capacity, t + sizeof head, buffer, head.size);
    r.tail.store(t + record_bytes(head.size), std::memory_order_seq_cst);
    if (r.space_wanted.load(std::memory_order_seq_cst) != 0 && r.space_wanted.exchange(0) != 0) {
        r.space_seq.fetch_add(1, std::memory_order_release);
        futex_wake(r.space_seq);
    }
    return true;
}

std::uint64_t backplane::pending(std::uint32_t to, std::uint32_t from) const {
    const bp_ring& r = ring(to, from);
    return r.head.load(std::memory_order_acquire) - r.tail.load(std::memory_order_acquire);
}

std::string bp_access_text(std::uint64_t packed) {
    auto kind = static_cast<bp_access>(packed >> 56);
    auto value = static_cast<unsigned>(packed >> 48 & 0xFF);
    auto address = static_cast<unsigned>(packed & 0xFFFFF);
    char text[64];
    switch (kind) {
    case bp_access::port_in:
        std::snprintf(text, sizeof text, "port_in 0x%04X -> 0x%02X", address, value);
        break;
    case bp_access::port_out:
        std::snprintf(text, sizeof text, "port_out 0x%04X <- 0x%02X", address, value);
        break;
    case bp_access::memory_read:
        std::snprintf(text, sizeof text, "memory_read 0x%05X -> 0x%02X", address, value);
        break;
    case bp_access::memory_write:
        std::snprintf(text, sizeof text, "memory_write 0x%05X <- 0x%02X", address, value);
        break;
    case bp_access::delay:
        return "delay step";
    case bp_access::halt:
        return "halt";
    default:
        return "nothing yet";
    }
    return text;
}
