#include "backplane/backplane.h"
#include "backplane/bp_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <new>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
// On one core a pause only delays the station waited for (it cannot run
// meanwhile): yield at once, which hands it the core, and sleep sooner.
constexpr int ONE_CORE_PAUSES = 0;
constexpr int ONE_CORE_TRIES = 200;

// Whether this process may run on one core only (taskset -c 0, a cgroup of one).
bool one_core() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) <= 1;
}

// The longest sleep: a missed wake costs at most this much wall time.
constexpr long SLEEP_LIMIT_NS = 2'000'000;

constexpr std::uint64_t PAGE = 4096;
// Every descriptor of the backplane lies at or above this, so that a child
// can move its own to BACKPLANE_FD.. without one landing on another.
constexpr int DESCRIPTOR_FLOOR = 32;

constexpr unsigned REQUIRED_SEALS = F_SEAL_GROW | F_SEAL_SHRINK;
constexpr unsigned OWNER_SEALS = F_SEAL_FUTURE_WRITE | F_SEAL_SEAL;

constexpr std::uint64_t align_up(std::uint64_t n, std::uint64_t a) { return (n + a - 1) / a * a; }

template <typename T> T* at(std::uint8_t* base, std::uint64_t offset) {
    return static_cast<T*>(static_cast<void*>(base + offset));
}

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

void copy_in(std::uint8_t* data, std::uint64_t capacity, std::uint64_t pos, const void* src, std::size_t n) {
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

std::uint64_t head_struct_bytes(std::uint32_t p) {
    return align_up(p == BENCH ? sizeof(bp_bench_part) : sizeof(bp_station_part), 64);
}

std::uint64_t tails_offset(std::uint32_t stations, std::uint32_t p) {
    return head_struct_bytes(p) + std::uint64_t{stations + 1} * sizeof(bp_ring_head);
}

std::uint64_t data_start(std::uint32_t stations, std::uint32_t p) {
    return align_up(tails_offset(stations, p) + std::uint64_t{stations + 1} * sizeof(bp_ring_tail), PAGE);
}

// A frame travels as its 8 header bytes and up to 1024 data bytes.
constexpr std::uint32_t FRAME_HEAD_BYTES = 8;
constexpr std::uint32_t FRAME_MAX_BYTES = FRAME_HEAD_BYTES + 1024;

// What may travel on a ring from `from` to `to`, and of what size.
bool kind_fits(bp_kind kind, std::uint32_t size, std::uint32_t from, std::uint32_t to) {
    if (to == BENCH) {
        switch (kind) {
        case bp_kind::console: return size == 8;
        case bp_kind::halt: return size == 0;
        case bp_kind::complaint: return size >= 1;
        case bp_kind::trace:
        case bp_kind::note:
        case bp_kind::crash: return true;
        default: return false;
        }
    }
    if (from == BENCH)
        return kind == bp_kind::switch_move && size == 2;
    if (kind == bp_kind::frame)
        return size >= FRAME_HEAD_BYTES && size <= FRAME_MAX_BYTES;
    return kind == bp_kind::link_char && size == 1;
}

// A descriptor moved to DESCRIPTOR_FLOOR or above, close-on-exec; -1 on failure.
int raise_descriptor(int fd) {
    if (fd < 0 || fd >= DESCRIPTOR_FLOOR)
        return fd;
    int high = fcntl(fd, F_DUPFD_CLOEXEC, DESCRIPTOR_FLOOR);
    close(fd);
    return high;
}

std::string number(std::uint64_t n) { return std::to_string(n); }

} // namespace

// ---- layout -----------------------------------------------------------

std::uint64_t bp_layout::part_size(std::uint32_t stations, std::uint32_t p) {
    std::uint64_t size = data_start(stations, p);
    for (std::uint32_t q = 0; q <= stations; ++q)
        if (q != p)
            size += ring_capacity(q);
    return size;
}

std::uint64_t bp_layout::part_offset(std::uint32_t stations, std::uint32_t p) {
    std::uint64_t offset = 0;
    for (std::uint32_t q = 0; q < p; ++q)
        offset += part_size(stations, q);
    return offset;
}

std::uint64_t bp_layout::ring_head_offset(std::uint32_t, std::uint32_t from, std::uint32_t to) {
    return head_struct_bytes(from) + std::uint64_t{to} * sizeof(bp_ring_head);
}

std::uint64_t bp_layout::ring_tail_offset(std::uint32_t stations, std::uint32_t to, std::uint32_t from) {
    return tails_offset(stations, to) + std::uint64_t{from} * sizeof(bp_ring_tail);
}

std::uint64_t bp_layout::ring_data_offset(std::uint32_t stations, std::uint32_t from, std::uint32_t to) {
    std::uint64_t offset = data_start(stations, from);
    for (std::uint32_t q = 0; q < to; ++q)
        if (q != from)
            offset += ring_capacity(q);
    return offset;
}

std::uint64_t backplane_size(std::uint32_t stations) { return bp_layout::part_offset(stations, stations + 1); }

// ---- making one -------------------------------------------------------

backplane::backplane(std::uint32_t stations, std::uint32_t self) : count(stations), own(self) {
    std::fill(std::begin(rw_fd), std::end(rw_fd), -1);
    std::fill(std::begin(ro_fd), std::end(ro_fd), -1);
    std::fill(std::begin(own_fds), std::end(own_fds), -1);
}

backplane::~backplane() {
    for (std::uint32_t p = 0; p < BACKPLANE_MAX_PARTICIPANTS; ++p)
        if (mapped[p] != 0)
            munmap(parts[p], mapped[p]);
    for (std::uint32_t i = 0; i < own_fd_count; ++i)
        close(own_fds[i]);
}

void backplane::wire() {
    own_clock = &clock_line(own).clock;
    own_promise = &clock_line(own).promise;
    watched = 0;
    for (std::uint32_t w = 0; w <= count; ++w) {
        if (w == own || off[w])
            continue;
        sleep_notes[watched] = &sleep_line(w).sleeping;
        sleepers_of[watched] = w;
        ++watched;
    }
}

std::unique_ptr<backplane> backplane::create(std::uint32_t stations, vtime station_lookahead,
                                             vtime bench_lookahead, std::string& error) {
    if (stations == 0 || stations > BACKPLANE_MAX_STATIONS) {
        error = "a bench holds 1 to " + std::to_string(BACKPLANE_MAX_STATIONS) + " stations, not " +
                std::to_string(stations);
        return nullptr;
    }
    std::unique_ptr<backplane> bp(new backplane(stations, BENCH));
    for (std::uint32_t p = 0; p <= stations; ++p) {
        int fd = raise_descriptor(memfd_create("backplane", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        if (fd < 0) {
            error = std::string("cannot create the backplane: ") + std::strerror(errno);
            return nullptr;
        }
        bp->own_fds[bp->own_fd_count++] = fd;
        bp->rw_fd[p] = fd;
        const std::uint64_t size = bp_layout::part_size(stations, p);
        if (ftruncate(fd, static_cast<off_t>(size)) != 0 || fcntl(fd, F_ADD_SEALS, REQUIRED_SEALS) != 0) {
            error = std::string("cannot size the backplane: ") + std::strerror(errno);
            return nullptr;
        }
        // A second open of the same file, for reading only: what the other
        // participants get, so that they cannot map this part writable.
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        int ro = raise_descriptor(open(path, O_RDONLY | O_CLOEXEC));
        if (ro < 0) {
            error = std::string("cannot open the backplane for reading: ") + std::strerror(errno);
            return nullptr;
        }
        bp->own_fds[bp->own_fd_count++] = ro;
        bp->ro_fd[p] = ro;
        void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) {
            error = std::string("cannot map the backplane: ") + std::strerror(errno);
            return nullptr;
        }
        bp->parts[p] = static_cast<std::uint8_t*>(base);
        bp->mapped[p] = size;
        // The file starts zeroed; the atomics are lock-free words, so zero is their value 0.
        bp_part_head* head = p == BENCH ? &(new (base) bp_bench_part)->head : &(new (base) bp_station_part)->head;
        head->magic = BACKPLANE_MAGIC;
        head->version = BACKPLANE_VERSION;
        head->stations = stations;
        head->participant = p;
        head->size = size;
        bp->lookaheads[p] = p == BENCH ? bench_lookahead : station_lookahead;
    }
    bp_bench_part* bench = bp->bench_part();
    for (std::uint32_t p = 0; p <= stations; ++p)
        bench->lookahead[p] = bp->lookaheads[p];
    for (std::uint32_t s = 1; s <= stations; ++s)
        bench->slots[s - 1].config.station = s;
    // From here on nobody maps the bench's part writable again; the bench
    // keeps the stations' parts for reading only.
    fcntl(bp->rw_fd[BENCH], F_ADD_SEALS, OWNER_SEALS);
    for (std::uint32_t s = 1; s <= stations; ++s)
        mprotect(bp->parts[s], bp->mapped[s], PROT_READ);
    bp->wire();
    return bp;
}

std::unique_ptr<backplane> backplane::open_parts(const int* fds, std::uint32_t stations, std::uint32_t self,
                                                 bool seal_own, std::string& error) {
    std::unique_ptr<backplane> bp(new backplane(stations, self));
    for (std::uint32_t p = 0; p <= stations; ++p) {
        const int fd = fds[p];
        const std::uint64_t size = bp_layout::part_size(stations, p);
        int seals = fcntl(fd, F_GET_SEALS);
        struct stat st{};
        if (seals < 0 || (static_cast<unsigned>(seals) & REQUIRED_SEALS) != REQUIRED_SEALS || fstat(fd, &st) != 0 ||
            static_cast<std::uint64_t>(st.st_size) != size) {
            error = "the backplane's part of " + (p == BENCH ? std::string("the bench") : "station " + number(p)) +
                    " at descriptor " + std::to_string(fd) + " is not one";
            return nullptr;
        }
        const int prot = p == self ? PROT_READ | PROT_WRITE : PROT_READ;
        void* base = mmap(nullptr, size, prot, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) {
            error = p == self ? "the backplane gives this station no part of its own to write"
                              : std::string("cannot map the backplane: ") + std::strerror(errno);
            return nullptr;
        }
        bp->parts[p] = static_cast<std::uint8_t*>(base);
        bp->mapped[p] = size;
        const auto* head = static_cast<const bp_part_head*>(base);
        if (head->magic != BACKPLANE_MAGIC || head->version != BACKPLANE_VERSION || head->stations != stations ||
            head->participant != p || head->size != size) {
            error = "the backplane's layout is damaged";
            return nullptr;
        }
        if (p == self && seal_own)
            fcntl(fd, F_ADD_SEALS, OWNER_SEALS); // its part is its own from now on
    }
    // What this participant knows from now on, read once from the bench's part.
    const bp_bench_part* bench = bp->bench_part();
    for (std::uint32_t p = 0; p <= stations; ++p)
        bp->lookaheads[p] = bench->lookahead[p];
    for (std::uint32_t s = 1; s <= stations; ++s) {
        bp->off[s] = bench->slots[s - 1].off != 0 && s != self;
        if (bp->off[s])
            bp->clock_seen[s] = bp->promise_seen[s] = VT_NEVER;
    }
    bp->wire();
    return bp;
}

std::unique_ptr<backplane> backplane::attach(int first_fd, std::string& error) { return attach(first_fd, 0, error); }

std::unique_ptr<backplane> backplane::attach(int first_fd, std::uint32_t station, std::string& error) {
    const std::string nothing = "no backplane at descriptor " + std::to_string(first_fd);
    int seals = fcntl(first_fd, F_GET_SEALS);
    struct stat st{};
    if (seals < 0 || (static_cast<unsigned>(seals) & REQUIRED_SEALS) != REQUIRED_SEALS || fstat(first_fd, &st) != 0 ||
        st.st_size < static_cast<off_t>(sizeof(bp_bench_part))) {
        error = nothing;
        return nullptr;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    void* base = mmap(nullptr, size, PROT_READ, MAP_SHARED, first_fd, 0);
    if (base == MAP_FAILED) {
        error = std::string("cannot map the backplane: ") + std::strerror(errno);
        return nullptr;
    }
    const auto* bench = static_cast<const bp_bench_part*>(base);
    std::string fault;
    const std::uint32_t stations = bench->head.stations;
    if (bench->head.magic != BACKPLANE_MAGIC)
        fault = "descriptor " + std::to_string(first_fd) + " holds no backplane";
    else if (bench->head.version != BACKPLANE_VERSION)
        fault = "the backplane is of another version";
    else if (stations == 0 || stations > BACKPLANE_MAX_STATIONS || bench->head.participant != BENCH ||
             bench->head.size != size || bp_layout::part_size(stations, BENCH) != size)
        fault = "the backplane's layout is damaged";
    std::uint32_t self = 0;
    if (fault.empty()) {
        const std::int32_t pid = getpid();
        if (station != 0) {
            // One of several stations of this process: its slot must say so.
            if (station <= stations && bench->slots[station - 1].pid.load(std::memory_order_acquire) == pid)
                self = station;
        } else {
            for (std::uint32_t s = 1; s <= stations; ++s)
                if (bench->slots[s - 1].pid.load(std::memory_order_acquire) == pid)
                    self = s;
        }
        if (self == 0)
            fault = station != 0 ? "the backplane's slot of station " + number(station) + " is not this process's"
                                 : "the backplane has no slot for this process";
    }
    munmap(base, size);
    if (!fault.empty()) {
        error = fault;
        return nullptr;
    }
    int fds[BACKPLANE_MAX_PARTICIPANTS];
    for (std::uint32_t p = 0; p <= stations; ++p)
        fds[p] = first_fd + static_cast<int>(p);
    std::unique_ptr<backplane> bp = open_parts(fds, stations, self, true, error);
    // The descriptors are this object's to close when it is the process's only station.
    if (bp && station == 0) {
        for (std::uint32_t p = 0; p <= stations; ++p)
            bp->own_fds[bp->own_fd_count++] = fds[p];
    }
    return bp;
}

std::unique_ptr<backplane> backplane::over(void* bytes, std::size_t size, std::uint32_t stations, std::uint32_t self,
                                           vtime station_lookahead, vtime bench_lookahead, std::string& error) {
    if (stations == 0 || stations > BACKPLANE_MAX_STATIONS || self > stations) {
        error = "a bench holds 1 to " + std::to_string(BACKPLANE_MAX_STATIONS) + " stations and the bench";
        return nullptr;
    }
    if (bytes == nullptr || reinterpret_cast<std::uintptr_t>(bytes) % 64 != 0 || size < backplane_size(stations)) {
        error = "a backplane of " + std::to_string(stations) + " stations needs " +
                std::to_string(backplane_size(stations)) + " bytes aligned to 64";
        return nullptr;
    }
    std::unique_ptr<backplane> bp(new backplane(stations, self));
    for (std::uint32_t p = 0; p <= stations; ++p) {
        bp->parts[p] = static_cast<std::uint8_t*>(bytes) + bp_layout::part_offset(stations, p);
        bp->lookaheads[p] = p == BENCH ? bench_lookahead : station_lookahead;
    }
    bp->wire();
    return bp;
}

std::unique_ptr<backplane> backplane::station_view(std::uint32_t station, std::string& error) const {
    if (own != BENCH || station == 0 || station > count || rw_fd[station] < 0) {
        error = "no station " + std::to_string(station) + " on this backplane";
        return nullptr;
    }
    int fds[BACKPLANE_MAX_PARTICIPANTS];
    for (std::uint32_t p = 0; p <= count; ++p)
        fds[p] = p == station ? rw_fd[p] : ro_fd[p];
    return open_parts(fds, count, station, false, error);
}

std::vector<int> backplane::descriptors_for(std::uint32_t station) const {
    std::vector<int> fds;
    for (std::uint32_t p = 0; p <= count; ++p)
        fds.push_back(p == station ? rw_fd[p] : ro_fd[p]);
    return fds;
}

std::vector<int> backplane::descriptors_for(const std::vector<std::uint32_t>& hosted) const {
    std::vector<int> fds;
    for (std::uint32_t p = 0; p <= count; ++p) {
        const bool own_part = p != BENCH && std::find(hosted.begin(), hosted.end(), p) != hosted.end();
        fds.push_back(own_part ? rw_fd[p] : ro_fd[p]);
    }
    return fds;
}

void backplane::switch_off(std::uint32_t station) {
    if (own != BENCH || station == 0 || station > count)
        return;
    slot(station).off = 1;
    // The one write into a station's part: before it exists as a process.
    if (mapped[station] != 0)
        mprotect(parts[station], mapped[station], PROT_READ | PROT_WRITE);
    bp_station_part* part = station_part(station);
    part->clock.clock.store(VT_NEVER, std::memory_order_release);
    part->clock.promise.store(VT_NEVER, std::memory_order_release);
    part->status.state.store(station_state::off, std::memory_order_release);
    if (mapped[station] != 0)
        mprotect(parts[station], mapped[station], PROT_READ);
    off[station] = true;
    clock_seen[station] = VT_NEVER;
    promise_seen[station] = VT_NEVER;
    wire();
}

// ---- where things are -------------------------------------------------

bp_clock_line& backplane::clock_line(std::uint32_t p) const {
    return p == BENCH ? bench_part()->clock : station_part(p)->clock;
}

bp_sleep_line& backplane::sleep_line(std::uint32_t p) const {
    return p == BENCH ? bench_part()->sleep : station_part(p)->sleep;
}

bp_ring_head& backplane::ring_head(std::uint32_t from, std::uint32_t to) const {
    return *at<bp_ring_head>(parts[from], bp_layout::ring_head_offset(count, from, to));
}

bp_ring_tail& backplane::ring_tail(std::uint32_t to, std::uint32_t from) const {
    return *at<bp_ring_tail>(parts[to], bp_layout::ring_tail_offset(count, to, from));
}

std::uint8_t* backplane::ring_data(std::uint32_t from, std::uint32_t to) const {
    return parts[from] + bp_layout::ring_data_offset(count, from, to);
}

std::string backplane::name(std::uint32_t p) const {
    if (p == BENCH)
        return "the bench";
    if (p > count)
        return "participant " + number(p);
    const char* text = slot(p).config.name;
    std::string n = bp_printable(text, strnlen(text, BP_NAME_BYTES), BP_NAME_BYTES);
    return n.empty() ? "station " + number(p) : "the " + n;
}

std::string backplane::ring_name(std::uint32_t to) const { return "its ring to " + name(to); }

// ---- breaches ---------------------------------------------------------

void backplane::breach_by(std::uint32_t p, std::string what) {
    if (p > count)
        return;
    broken[p] = true;
    if (first_breach.who == NOBODY)
        first_breach = bp_breach{p, std::move(what)};
}

void backplane::report_breach(std::uint32_t p, std::string what) { breach_by(p, std::move(what)); }

// ---- clocks -----------------------------------------------------------

void backplane::publish_final(vtime t) {
    if (own != BENCH && vt_add(t, lookaheads[own]) > own_promise_value) {
        own_promise_value = vt_add(t, lookaheads[own]);
        own_promise->store(own_promise_value, std::memory_order_release);
    }
    own_clock->store(t, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (std::uint32_t i = 0; i < watched; ++i)
        if (sleep_notes[i]->load(std::memory_order_relaxed) != 0) {
            wake_sleepers(t);
            return;
        }
}

void backplane::wake_sleepers(vtime t) {
    bool wake = false;
    for (std::uint32_t i = 0; i < watched; ++i) {
        const std::uint32_t w = sleepers_of[i];
        const bp_sleep_line& note = sleep_line(w);
        const std::uint32_t asleep = note.sleeping.load(std::memory_order_acquire);
        note_judged[i] = asleep;
        quiet_clock[i] = quiet_promise[i] = VT_NEVER;
        if (asleep == 0 || note.waiting_on.load(std::memory_order_relaxed) != own ||
            note.wake_seen.load(std::memory_order_relaxed) != wake_count)
            continue; // asleep on someone else, or woken already: nothing for this clock to do until it sleeps again
        const vtime wanted = note.waiting_for.load(std::memory_order_relaxed);
        if (w == BENCH) {
            quiet_clock[i] = wanted;
        } else {
            // reach = max(t + lookahead, promise)
            quiet_clock[i] = wanted >= lookaheads[own] ? wanted - lookaheads[own] : 0;
            quiet_promise[i] = wanted;
        }
        if (t > quiet_clock[i] || own_promise_value > quiet_promise[i] ||
            (w != BENCH && wanted < lookaheads[own]))
            wake = true; // this clock no longer holds w back
    }
    if (!wake)
        return;
    std::atomic<std::uint32_t>& word = clock_line(own).wake;
    word.store(++wake_count, std::memory_order_release);
    futex_wake(word);
    // Every sleeper on this clock is woken: each is judged again when it sleeps again.
    for (std::uint32_t i = 0; i < watched; ++i)
        quiet_clock[i] = quiet_promise[i] = VT_NEVER;
}

vtime backplane::clock(std::uint32_t p) {
    if (p == own)
        return own_clock->load(std::memory_order_relaxed);
    if (p > count)
        return VT_NEVER;
    if (off[p] || broken[p])
        return clock_seen[p];
    const vtime c = clock_line(p).clock.load(std::memory_order_acquire);
    if (c < clock_seen[p]) {
        breach_by(p, "moved its clock back from " + bp_time_text(clock_seen[p]) + " to " + bp_time_text(c));
        return clock_seen[p];
    }
    if (own == BENCH && c != VT_NEVER) {
        const vtime allowed = vt_add(own_clock->load(std::memory_order_relaxed), lookaheads[BENCH]);
        if (c > allowed) {
            breach_by(p, "moved its clock to " + bp_time_text(c) + ", past its horizon of " + bp_time_text(allowed));
            return clock_seen[p];
        }
    }
    clock_seen[p] = c;
    return c;
}

vtime backplane::promise(std::uint32_t p) {
    if (p == own)
        return own_promise_value;
    if (p > count)
        return VT_NEVER;
    if (off[p] || broken[p])
        return promise_seen[p];
    const vtime v = clock_line(p).promise.load(std::memory_order_acquire);
    if (v < promise_seen[p]) {
        breach_by(p, "moved its promise back from " + bp_time_text(promise_seen[p]) + " to " + bp_time_text(v));
        return promise_seen[p];
    }
    promise_seen[p] = v;
    return v;
}

vtime backplane::seen_clock(std::uint32_t p) const {
    if (p == own)
        return own_clock->load(std::memory_order_relaxed);
    return p > count ? VT_NEVER : clock_seen[p];
}

vtime backplane::reach(std::uint32_t q) {
    const vtime c = clock(q);
    return own == BENCH ? c : q == BENCH ? vt_add(c, lookaheads[q]) : station_reach(c, lookaheads[q], promise(q));
}

vtime backplane::horizon_outside(const bool* inside) {
    vtime h = VT_NEVER;
    limiter = NOBODY;
    for (std::uint32_t q = 0; q <= count; ++q) {
        if (q == own || off[q] || (inside != nullptr && inside[q]))
            continue;
        const vtime r = reach(q);
        if (r < h) {
            h = r;
            limiter = q;
        }
    }
    return h;
}

vtime backplane::wait_past(vtime t, const std::function<bool()>& drain, const bool* inside) {
    // Whoever waits on this participant must see its latest clock before it sleeps.
    publish_final(own_clock->load(std::memory_order_relaxed));
    bp_sleep_line& note = sleep_line(own);
    int spins = 0;
    static const bool alone_on_a_core = one_core();
    const int pauses = alone_on_a_core ? ONE_CORE_PAUSES : STATION_PAUSES;
    const int tries_before_sleep = alone_on_a_core ? ONE_CORE_TRIES : STATION_TRIES_BEFORE_SLEEP;
    for (;;) {
        vtime h = horizon_outside(inside);
        bool enough = drain && drain();
        if (h > t || enough || stopped() || breach() != nullptr)
            return h;
        ++spins;
        if (own != BENCH && spins < tries_before_sleep) {
            if (spins < pauses)
                cpu_relax();
            else
                sched_yield();
            continue;
        }
        const std::uint32_t holder = limiter;
        if (holder == NOBODY)
            continue;
        std::atomic<std::uint32_t>& word = clock_line(holder).wake;
        const std::uint32_t seen = word.load(std::memory_order_acquire);
        note.waiting_on.store(holder, std::memory_order_relaxed);
        note.waiting_for.store(t, std::memory_order_relaxed);
        note.wake_seen.store(seen, std::memory_order_relaxed);
        if (++sleep_count == 0)
            sleep_count = 1;
        note.sleeping.store(sleep_count, std::memory_order_seq_cst);
        if (horizon_outside(inside) > t || stopped() || breach() != nullptr) {
            note.sleeping.store(0, std::memory_order_relaxed);
            continue;
        }
        futex_wait(word, seen);
        note.sleeping.store(0, std::memory_order_relaxed);
    }
}

bool backplane::asleep(std::uint32_t p) const {
    if (p > count)
        return false;
    const bp_sleep_line& note = sleep_line(p);
    if (note.sleeping.load(std::memory_order_acquire) == 0)
        return false;
    // Not asleep any more once the wake word it sleeps on has moved on.
    const std::uint32_t on = note.waiting_on.load(std::memory_order_relaxed);
    return on <= count && on != p &&
           clock_line(on).wake.load(std::memory_order_acquire) == note.wake_seen.load(std::memory_order_relaxed);
}

void backplane::stop() {
    stop_sent = true;
    if (own != BENCH)
        return;
    bench_part()->stop.store(1, std::memory_order_seq_cst);
    std::atomic<std::uint32_t>& mine = clock_line(BENCH).wake;
    mine.store(++wake_count, std::memory_order_release);
    // Everyone sleeps on some participant's wake word or on a consumer's room word.
    for (std::uint32_t p = 0; p <= count; ++p) {
        futex_wake(clock_line(p).wake);
        for (std::uint32_t q = 0; q <= count; ++q)
            if (q != p)
                futex_wake(ring_tail(p, q).room);
    }
}

bool backplane::stopped() const {
    if (stop_sent)
        return true;
    return own != BENCH && bench_part()->stop.load(std::memory_order_acquire) != 0;
}

// ---- stations' status -------------------------------------------------

std::uint64_t backplane::last_access(std::uint32_t station) const {
    if (station == 0 || station > count)
        return 0;
    return station_part(station)->status.last_access.load(std::memory_order_relaxed);
}

station_state backplane::state(std::uint32_t station) {
    if (station == 0 || station > count)
        return station_state::off;
    const auto s = station_part(station)->status.state.load(std::memory_order_acquire);
    if (static_cast<std::uint32_t>(s) > static_cast<std::uint32_t>(station_state::off)) {
        if (station != own)
            breach_by(station, "wrote state " + number(static_cast<std::uint32_t>(s)) + " into its status");
        return station_state::crashed;
    }
    return s;
}

std::uint32_t backplane::room_wanted_on(std::uint32_t station) const {
    if (station == 0 || station > count)
        return 0;
    return station_part(station)->status.room_wanted_on.load(std::memory_order_relaxed);
}

std::uint64_t backplane::fill(std::uint32_t from, std::uint32_t to) const {
    if (from > count || to > count || from == to)
        return 0;
    const std::uint64_t head = ring_head(from, to).head.load(std::memory_order_acquire);
    const std::uint64_t tail = ring_tail(to, from).tail.load(std::memory_order_acquire);
    return head >= tail ? head - tail : 0;
}

// ---- rings ------------------------------------------------------------

bool backplane::gone(std::uint32_t to) {
    if (to == BENCH)
        return false;
    if (off[to] || broken[to])
        return true;
    const station_state s = state(to);
    return broken[to] || s == station_state::halted || s == station_state::crashed || s == station_state::off;
}

bool backplane::read_tail(std::uint32_t to, std::uint64_t& tail) {
    outbound& o = out[to];
    const std::uint64_t t = ring_tail(to, own).tail.load(std::memory_order_acquire);
    if (t < o.tail_seen) {
        breach_by(to, "moved its read position on its ring from " + name(own) + " back from " + number(o.tail_seen) +
                          " to " + number(t));
        return false;
    }
    if (t > o.head) {
        breach_by(to, "moved its read position on its ring from " + name(own) + " to " + number(t) + ", past the " +
                          number(o.head) + " bytes written there");
        return false;
    }
    o.tail_seen = t;
    tail = t;
    return true;
}

bool backplane::send(std::uint32_t to, const bp_message& head, const void* payload) {
    if (!valid_peer(to) || head.size > BP_MAX_PAYLOAD || off[to] || broken[to] || gone(to))
        return false;
    outbound& o = out[to];
    const std::uint64_t capacity = bp_layout::ring_capacity(to);
    const std::uint64_t need = bp_record_bytes(head.size);
    bp_ring_head& mine = ring_head(own, to);
    bool waited = false;
    for (;;) {
        std::uint64_t tail = 0;
        if (!read_tail(to, tail))
            break;
        if (capacity - (o.head - tail) >= need) {
            if (waited && own != BENCH)
                own_status().room_wanted_on.store(0, std::memory_order_relaxed);
            copy_in(ring_data(own, to), capacity, o.head, &head, sizeof head);
            if (head.size != 0)
                copy_in(ring_data(own, to), capacity, o.head + sizeof head, payload, head.size);
            o.head += need;
            mine.head.store(o.head, std::memory_order_release);
            return true;
        }
        if (own == BENCH) {
            // A station that takes nothing more from the bench has stopped
            // working; the bench must not stop with it.
            breach_by(to, "left its ring from the bench full (" + number(o.head - tail) +
                              " bytes): it takes nothing the bench sends");
            return false;
        }
        // Full: the receiver drains whenever it waits, and it waits on us at the latest
        // once it reaches our clock, so make that clock visible before waiting.
        if (stopped() || breach() != nullptr || gone(to))
            break;
        publish_final(own_clock->load(std::memory_order_relaxed));
        own_status().room_wanted_on.store(to + 1, std::memory_order_relaxed);
        waited = true;
        std::atomic<std::uint32_t>& room = ring_tail(to, own).room;
        const std::uint32_t seen = room.load(std::memory_order_acquire);
        mine.room_seen.store(seen, std::memory_order_relaxed);
        mine.space_wanted.store(1, std::memory_order_seq_cst);
        if (read_tail(to, tail) && capacity - (o.head - tail) < need)
            futex_wait(room, seen);
        mine.space_wanted.store(0, std::memory_order_relaxed);
    }
    if (waited && own != BENCH)
        own_status().room_wanted_on.store(0, std::memory_order_relaxed);
    return false;
}

bool backplane::read_head(std::uint32_t from, std::uint64_t& head) {
    inbound& i = in[from];
    const std::uint64_t capacity = bp_layout::ring_capacity(own);
    const std::uint64_t h = ring_head(from, own).head.load(std::memory_order_acquire);
    if (h < i.head_seen) {
        breach_by(from, "moved the head of " + ring_name(own) + " back from " + number(i.head_seen) + " to " +
                            number(h));
        return false;
    }
    if (h - i.tail > capacity) {
        breach_by(from, "moved the head of " + ring_name(own) + " " + number(h - i.tail) +
                            " bytes past what was read there (the ring holds " + number(capacity) + ")");
        return false;
    }
    i.head_seen = h;
    head = h;
    return true;
}

bool backplane::take_record(std::uint32_t from, std::uint64_t head, bp_message& m, void* buffer) {
    inbound& i = in[from];
    const std::uint64_t capacity = bp_layout::ring_capacity(own);
    const std::uint8_t* data = ring_data(from, own);
    const std::uint64_t written = head - i.tail;
    const std::string ring = ring_name(own);
    if (written < sizeof(bp_message)) {
        breach_by(from, "left " + number(written) + " bytes on " + ring + ", too few for a record");
        return false;
    }
    bp_message r{};
    copy_out(data, capacity, i.tail, &r, sizeof r);
    if (r.size > BP_MAX_PAYLOAD) {
        breach_by(from, "wrote a ring record of " + number(r.size) + " bytes on " + ring + " (a record carries at most " +
                            number(BP_MAX_PAYLOAD) + ")");
        return false;
    }
    const std::uint64_t need = bp_record_bytes(r.size);
    if (need > written) {
        breach_by(from, "wrote a ring record of " + number(r.size) + " bytes on " + ring + " where it had put only " +
                            number(written - sizeof r) + " after the record's head");
        return false;
    }
    if (!kind_fits(r.kind, r.size, from, own)) {
        breach_by(from, "wrote a record of kind " + number(static_cast<std::uint16_t>(r.kind)) + " and " +
                            number(r.size) + " bytes on " + ring);
        return false;
    }
    if (r.source != from) {
        breach_by(from, "signed a record on " + ring + " as participant " + number(r.source));
        return false;
    }
    if (i.any && r.seq <= i.last_seq) {
        breach_by(from, "numbered a record on " + ring + " " + number(r.seq) + ", after " + number(i.last_seq));
        return false;
    }
    const vtime now = own_clock->load(std::memory_order_relaxed);
    if (r.at < now) {
        breach_by(from, "sent a record for " + bp_time_text(r.at) + " on " + ring + ", in the past of " + name(own) +
                            " (at " + bp_time_text(now) + ")");
        return false;
    }
    if (r.size != 0)
        copy_out(data, capacity, i.tail + sizeof r, buffer, r.size);
    i.tail += need;
    i.last_seq = r.seq;
    i.any = true;
    bp_ring_tail& mine = ring_tail(own, from);
    mine.tail.store(i.tail, std::memory_order_seq_cst);
    const bp_ring_head& theirs = ring_head(from, own);
    if (theirs.space_wanted.load(std::memory_order_seq_cst) != 0 &&
        theirs.room_seen.load(std::memory_order_relaxed) == i.room_count) {
        mine.room.store(++i.room_count, std::memory_order_release);
        futex_wake(mine.room);
    }
    m = r;
    return true;
}

bool backplane::receive(std::uint32_t from, bp_message& head, void* buffer) {
    if (!valid_peer(from) || off[from] || broken[from])
        return false;
    std::uint64_t h = 0;
    if (!read_head(from, h) || h == in[from].tail)
        return false;
    return take_record(from, h, head, buffer);
}

std::size_t backplane::drain(std::uint32_t from, void* buffer,
                             const std::function<void(const bp_message&, const std::uint8_t*)>& take) {
    if (!valid_peer(from) || off[from] || broken[from])
        return 0;
    std::uint64_t h = 0;
    if (!read_head(from, h))
        return 0;
    std::size_t taken = 0;
    bp_message m{};
    while (in[from].tail != h && !broken[from] && take_record(from, h, m, buffer)) {
        take(m, static_cast<const std::uint8_t*>(buffer));
        ++taken;
    }
    return taken;
}

std::uint64_t backplane::pending(std::uint32_t from) {
    if (!valid_peer(from) || off[from] || broken[from])
        return 0;
    std::uint64_t h = 0;
    return read_head(from, h) ? h - in[from].tail : 0;
}
