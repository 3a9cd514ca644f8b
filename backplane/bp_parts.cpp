/*
 * Lays out the shared memory between the bench and its stations, one sealed memfd per participant,
 * and gives each process its view of it. The bench calls create(), then switch_off() for stations
 * that will not run, and passes on what descriptors() returns. A station process calls find() to
 * learn the station count and its own number, then open() with one descriptor per participant.
 * Offsets follow from the station count and participant numbers alone, so both sides reach the
 * same places without exchanging them. After a failed create() or open() the destructor releases
 * what was already mapped.
 */
#include "backplane/bp_parts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sim;

namespace {

constexpr std::uint64_t PAGE = 4096;
// Every descriptor of the backplane lies at or above this, so that a child
// can move its own to BACKPLANE_FD.. without one landing on another.
constexpr int DESCRIPTOR_FLOOR = 32;

// With the size fixed, no holder of a descriptor can truncate the file under a mapping, which
// would turn reads of it into SIGBUS.
constexpr unsigned REQUIRED_SEALS = F_SEAL_GROW | F_SEAL_SHRINK;
// F_SEAL_FUTURE_WRITE refuses new writable mappings but leaves existing ones working, so the owner
// must map its part before adding it. F_SEAL_SEAL then closes the set of seals.
constexpr unsigned OWNER_SEALS = F_SEAL_FUTURE_WRITE | F_SEAL_SEAL;

// Process-wide; create() copies it into the bench's part, so a later change does not reach parts
// already made.
bool crowding = false;

constexpr std::uint64_t align_up(std::uint64_t n, std::uint64_t a) { return (n + a - 1) / a * a; }

template <typename T> T* at(std::uint8_t* base, std::uint64_t offset) {
    return static_cast<T*>(static_cast<void*>(base + offset));
}

std::uint64_t head_struct_bytes(std::uint32_t p) {
    return align_up(p == BENCH ? sizeof(bp_bench_part) : sizeof(bp_station_part), 64);
}

// The ring heads take stations + 1 places, the part's own unused one included, so an index is
// simply a participant number.
std::uint64_t tails_offset(std::uint32_t stations, std::uint32_t p) {
    return head_struct_bytes(p) + std::uint64_t{stations + 1} * sizeof(bp_ring_head);
}

std::uint64_t data_start(std::uint32_t stations, std::uint32_t p) {
    return align_up(tails_offset(stations, p) + std::uint64_t{stations + 1} * sizeof(bp_ring_tail), PAGE);
}

// A descriptor moved to DESCRIPTOR_FLOOR or above, close-on-exec; -1 on failure.
int raise_descriptor(int fd) {
    // A negative descriptor passes through, so callers can wrap the opening call directly and test
    // once.
    if (fd < 0 || fd >= DESCRIPTOR_FLOOR)
        return fd;
    // The low descriptor is closed even when the duplication fails; the caller is left with
    // nothing to close.
    int high = fcntl(fd, F_DUPFD_CLOEXEC, DESCRIPTOR_FLOOR);
    close(fd);
    return high;
}

bool sealed(int fd) {
    const int seals = fcntl(fd, F_GET_SEALS);
    return seals >= 0 && (static_cast<unsigned>(seals) & REQUIRED_SEALS) == REQUIRED_SEALS;
}

} // namespace

// ---- layout -----------------------------------------------------------

std::uint64_t bp_layout::part_size(std::uint32_t stations, std::uint32_t p) {
    // A part has no ring to itself. With 3 stations, station 1 holds 512 KiB towards the bench and
    // 64 KiB each towards stations 2 and 3, so 640 KiB follow its data start. Both ring sizes are
    // multiples of PAGE, hence so is every part's size.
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

// A ring's head lies in its producer's part and its tail in its consumer's, so each side writes
// only to its own part and reads the other's.
std::uint64_t bp_layout::ring_head_offset(std::uint32_t, std::uint32_t from, std::uint32_t to) {
    return head_struct_bytes(from) + std::uint64_t{to} * sizeof(bp_ring_head);
}

std::uint64_t bp_layout::ring_tail_offset(std::uint32_t stations, std::uint32_t to, std::uint32_t from) {
    return tails_offset(stations, to) + std::uint64_t{from} * sizeof(bp_ring_tail);
}

// Rings lie in order of consumer, skipping the producer itself. With 3 stations, the ring from
// station 1 to 3 starts 512 + 64 = 576 KiB after station 1's data start. This must skip the same
// participant as part_size() does.
std::uint64_t bp_layout::ring_data_offset(std::uint32_t stations, std::uint32_t from, std::uint32_t to) {
    std::uint64_t offset = data_start(stations, from);
    for (std::uint32_t q = 0; q < to; ++q)
        if (q != from)
            offset += ring_capacity(q);
    return offset;
}

// The offset one past the last participant, which is the sum of all part sizes.
std::uint64_t backplane_size(std::uint32_t stations) { return bp_layout::part_offset(stations, stations + 1); }

bp_ring_head& bp_parts::ring_head(std::uint32_t from, std::uint32_t to) const {
    return *at<bp_ring_head>(parts[from], bp_layout::ring_head_offset(count, from, to));
}

bp_ring_tail& bp_parts::ring_tail(std::uint32_t to, std::uint32_t from) const {
    return *at<bp_ring_tail>(parts[to], bp_layout::ring_tail_offset(count, to, from));
}

std::uint8_t* bp_parts::ring_data(std::uint32_t from, std::uint32_t to) const {
    return parts[from] + bp_layout::ring_data_offset(count, from, to);
}

// ---- making, passing and mapping them ---------------------------------

bp_parts::bp_parts(std::uint32_t stations, std::uint32_t self) : count(stations), own(self) {
    // 0 is a valid descriptor, so -1 marks those not held; has_descriptors() relies on it.
    std::fill(std::begin(rw_fd), std::end(rw_fd), -1);
    std::fill(std::begin(ro_fd), std::end(ro_fd), -1);
    std::fill(std::begin(own_fds), std::end(own_fds), -1);
}

bp_parts::~bp_parts() {
    for (std::uint32_t p = 0; p < BACKPLANE_MAX_PARTICIPANTS; ++p)
        if (mapped[p] != 0)
            munmap(parts[p], mapped[p]);
    for (std::uint32_t i = 0; i < own_fd_count; ++i)
        close(own_fds[i]);
}

void bp_parts::crowd(bool crowded) { crowding = crowded; }

bool bp_parts::open_for_reading(std::uint32_t p, std::string& error) {
    char path[64];
    // Opening through /proc makes a new open file description with its own access mode; a dup of
    // the descriptor would still be writable.
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", rw_fd[p]);
    int ro = raise_descriptor(::open(path, O_RDONLY | O_CLOEXEC));
    if (ro < 0) {
        error = std::string("cannot open the backplane for reading: ") + std::strerror(errno);
        return false;
    }
    keep_descriptor(ro);
    ro_fd[p] = ro;
    return true;
}

bool bp_parts::create(vtime station_lookahead, vtime bench_lookahead, std::string& error) {
    for (std::uint32_t p = 0; p <= count; ++p) {
        int fd = raise_descriptor(memfd_create("backplane", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        if (fd < 0) {
            error = std::string("cannot create the backplane: ") + std::strerror(errno);
            return false;
        }
        // Kept at once, so that each error return below leaves the closing to the destructor.
        keep_descriptor(fd);
        rw_fd[p] = fd;
        const std::uint64_t size = bp_layout::part_size(count, p);
        // Size first, then seal: F_SEAL_GROW would refuse the ftruncate.
        if (ftruncate(fd, static_cast<off_t>(size)) != 0 || fcntl(fd, F_ADD_SEALS, REQUIRED_SEALS) != 0) {
            error = std::string("cannot size the backplane: ") + std::strerror(errno);
            return false;
        }
        // A second open of the same file, for reading only: what the other
        // participants get, so that they cannot map this part writable. The
        // bench's own needs none: it is sealed against every new writable
        // mapping before anyone else gets it.
        if (p == BENCH) {
            // Both tables then name one descriptor, which was kept once and so is closed once.
            ro_fd[p] = fd;
        } else if (!open_for_reading(p, error)) {
            return false;
        }
        void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) {
            error = std::string("cannot map the backplane: ") + std::strerror(errno);
            return false;
        }
        parts[p] = static_cast<std::uint8_t*>(base);
        mapped[p] = size;
        // The file starts zeroed, and zero is every field's first value (the
        // atomics are lock-free words): the part is taken as it lies, since
        // constructing it would write, and so fault in, every page it spans.
        auto* head = static_cast<bp_part_head*>(base);
        // find() and open() compare these fields with what they expect before they use a part.
        head->magic = BACKPLANE_MAGIC;
        head->version = BACKPLANE_VERSION;
        head->stations = count;
        head->participant = p;
        head->size = size;
        lookaheads[p] = p == BENCH ? bench_lookahead : station_lookahead;
    }
    bp_bench_part* bench = bench_part();
    bench->crowded = crowding ? 1 : 0;
    for (std::uint32_t p = 0; p <= count; ++p)
        bench->lookahead[p] = lookaheads[p];
    for (std::uint32_t s = 1; s <= count; ++s)
        bench->slots[s - 1].config.station = s;
    // From here on nobody maps the bench's part writable again; the bench
    // keeps the stations' parts for reading only.
    fcntl(rw_fd[BENCH], F_ADD_SEALS, OWNER_SEALS);
    // The writable mapping was needed only to fill in the station's head.
    for (std::uint32_t s = 1; s <= count; ++s)
        mprotect(parts[s], mapped[s], PROT_READ);
    return true;
}

bool bp_parts::find(int first_fd, std::uint32_t station, std::uint32_t& stations, std::uint32_t& self,
                    std::string& error) {
    struct stat st{};
    // The file must hold at least a whole bp_bench_part, since the head and any slot may be read
    // below, before the full layout is known to fit.
    if (!sealed(first_fd) || fstat(first_fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(bp_bench_part))) {
        error = "no backplane at descriptor " + std::to_string(first_fd);
        return false;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    void* base = mmap(nullptr, size, PROT_READ, MAP_SHARED, first_fd, 0);
    if (base == MAP_FAILED) {
        error = std::string("cannot map the backplane: ") + std::strerror(errno);
        return false;
    }
    const auto* bench = static_cast<const bp_bench_part*>(base);
    std::string fault;
    // Set even when the call fails; callers may use stations and self only after true.
    stations = bench->head.stations;
    if (bench->head.magic != BACKPLANE_MAGIC)
        fault = "descriptor " + std::to_string(first_fd) + " holds no backplane";
    else if (bench->head.version != BACKPLANE_VERSION)
        fault = "the backplane is of another version";
    else if (stations == 0 || stations > BACKPLANE_MAX_STATIONS || bench->head.participant != BENCH ||
             bench->head.size != size || bp_layout::part_size(stations, BENCH) != size)
        fault = "the backplane's layout is damaged";
    // 0 is the bench's number, so it can stand for "no slot found" here.
    self = 0;
    if (fault.empty()) {
        const std::int32_t pid = getpid();
        if (station != 0) {
            // One of several stations of this process: its slot must say so.
            if (station <= stations && bench->slots[station - 1].pid.load(std::memory_order_acquire) == pid)
                self = station;
        } else {
            // The count was checked against BACKPLANE_MAX_STATIONS above, so this stays inside
            // slots. If several slots hold this pid, the highest station number wins; a process
            // with several stations names the one it wants.
            for (std::uint32_t s = 1; s <= stations; ++s)
                if (bench->slots[s - 1].pid.load(std::memory_order_acquire) == pid)
                    self = s;
        }
        if (self == 0)
            fault = station != 0 ? "the backplane's slot of station " + std::to_string(station) +
                                       " is not this process's"
                                 : "the backplane has no slot for this process";
    }
    // Faults are collected rather than returned at once, so that this temporary mapping is
    // released on every path.
    munmap(base, size);
    if (!fault.empty()) {
        error = fault;
        return false;
    }
    return true;
}

// The descriptors stay the caller's unless it passes them to keep_descriptor(). Entry p of fds
// must be participant p's part, the order descriptors() produces.
bool bp_parts::open(const int* fds, bool seal_own, std::string& error) {
    for (std::uint32_t p = 0; p <= count; ++p) {
        const int fd = fds[p];
        const std::uint64_t size = bp_layout::part_size(count, p);
        struct stat st{};
        // The size must be exactly what the layout gives for this count and participant; the seals
        // checked with it keep it so afterwards.
        if (!sealed(fd) || fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != size) {
            error = "the backplane's part of " +
                    (p == BENCH ? std::string("the bench") : "station " + std::to_string(p)) + " at descriptor " +
                    std::to_string(fd) + " is not one";
            return false;
        }
        // A shared writable mapping needs a descriptor opened for writing, so a station handed a
        // read-only one for its own part fails here and gets the error naming that.
        const int prot = p == own ? PROT_READ | PROT_WRITE : PROT_READ;
        void* base = mmap(nullptr, size, prot, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) {
            error = p == own ? "the backplane gives this station no part of its own to write"
                             : std::string("cannot map the backplane: ") + std::strerror(errno);
            return false;
        }
        parts[p] = static_cast<std::uint8_t*>(base);
        mapped[p] = size;
        const auto* head = static_cast<const bp_part_head*>(base);
        if (head->magic != BACKPLANE_MAGIC || head->version != BACKPLANE_VERSION || head->stations != count ||
            head->participant != p || head->size != size) {
            error = "the backplane's layout is damaged";
            return false;
        }
        // Only after the mapping above, which the seal would otherwise refuse.
        if (p == own && seal_own)
            fcntl(fd, F_ADD_SEALS, OWNER_SEALS); // its part is its own from now on
    }
    // What this participant knows from now on, read once from the bench's part.
    const bp_bench_part* bench = bench_part();
    for (std::uint32_t p = 0; p <= count; ++p)
        lookaheads[p] = bench->lookahead[p];
    // These are copies: a station switched off later does not show in a view already opened. A
    // station does not count itself as off.
    for (std::uint32_t s = 1; s <= count; ++s)
        off[s] = bench->slots[s - 1].off != 0 && s != own;
    return true;
}

// Only sets pointers and lookaheads: no part head, slot or station number is written. The bytes
// must span backplane_size(count) and outlive this view.
void bp_parts::over(void* bytes, vtime station_lookahead, vtime bench_lookahead) {
    for (std::uint32_t p = 0; p <= count; ++p) {
        parts[p] = static_cast<std::uint8_t*>(bytes) + bp_layout::part_offset(count, p);
        lookaheads[p] = p == BENCH ? bench_lookahead : station_lookahead;
    }
}

std::vector<int> bp_parts::descriptors(const bool* writable) const {
    std::vector<int> fds;
    for (std::uint32_t p = 0; p <= count; ++p)
        fds.push_back(writable[p] ? rw_fd[p] : ro_fd[p]);
    return fds;
}

void bp_parts::switch_off(std::uint32_t station) {
    // open() reads this flag once, so it must be set before the other stations open their views.
    slot(station).off = 1;
    // The one write into a station's part: before it exists as a process.
    if (mapped[station] != 0)
        mprotect(parts[station], mapped[station], PROT_READ | PROT_WRITE);
    bp_station_part* part = station_part(station);
    // At VT_NEVER neither clock nor promise can be the least, so nobody's horizon waits for a
    // station that will not run.
    part->clock.clock.store(VT_NEVER, std::memory_order_release);
    part->clock.promise.store(VT_NEVER, std::memory_order_release);
    part->status.state.store(station_state::off, std::memory_order_release);
    if (mapped[station] != 0)
        mprotect(parts[station], mapped[station], PROT_READ);
    // Updates this view's own copy, which is_off() answers from.
    off[station] = true;
}
