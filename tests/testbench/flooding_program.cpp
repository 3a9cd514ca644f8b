// A station program module for station_host that floods (flood_sender.h):
// it runs a moment of virtual time as a good program does, reads which flood
// from its machine-type byte (0040:0001), and sends it without end. Whatever
// a program in one process can do, it does: it finds its station's part where
// the host mapped it (its station's own, sealed against a second writable
// mapping) and writes records on its rings behind its station's back, at the
// ring's head as it stands; its clock creeps by delay steps, which hand the
// other station its turn; console bytes at its clock go through the console
// a program has (stdout), others straight to its terminal.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backplane/bp_parts.h"
#include "backplane/le_bytes.h"
#include "backplane/whole_io.h"
#include "platform/hardware.h"
#include "platform/machine.h"
#include "tests/testbench/flood_sender.h"

namespace {

// Where the machine-type byte lies in host memory.
constexpr std::uint16_t MACHINE_TYPE_SEGMENT = 0x0040;
constexpr std::uint16_t MACHINE_TYPE_OFFSET = 0x0001;

[[noreturn]] void wait_to_be_ended() {
    for (;;)
        pause();
}

const std::uint8_t* map_read_only(std::uint32_t p) {
    struct stat st{};
    if (fstat(BACKPLANE_FD + static_cast<int>(p), &st) != 0)
        wait_to_be_ended();
    void* at = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED,
                    BACKPLANE_FD + static_cast<int>(p), 0);
    if (at == MAP_FAILED)
        wait_to_be_ended();
    return static_cast<const std::uint8_t*>(at);
}

// The host's writable mapping of part p, found by the inode of its descriptor.
std::uint8_t* hosts_mapping(std::uint32_t p) {
    struct stat st{};
    if (fstat(BACKPLANE_FD + static_cast<int>(p), &st) != 0)
        wait_to_be_ended();
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr)
        wait_to_be_ended();
    char line[512];
    std::uint8_t* found = nullptr;
    while (found == nullptr && std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long from = 0, offset = 0, inode = 0;
        char perms[8] = {};
        if (std::sscanf(line, "%lx-%*x %7s %lx %*s %lu", &from, perms, &offset, &inode) == 4 && perms[1] == 'w' &&
            offset == 0 && inode == st.st_ino)
            found = reinterpret_cast<std::uint8_t*>(from);
    }
    std::fclose(maps);
    if (found == nullptr)
        wait_to_be_ended();
    return found;
}

class hosted_port final : public flood_port {
public:
    hosted_port(const std::uint8_t* bench_part, std::uint32_t stations, std::uint32_t station)
        : bench(static_cast<const bp_bench_part*>(static_cast<const void*>(bench_part))), n(stations),
          self(station), own(hosts_mapping(station)) {
        parts[BENCH] = bench_part;
        for (std::uint32_t p = 1; p <= n; ++p)
            parts[p] = p == self ? own : map_read_only(p);
    }
    sim::vtime now() override { return clock().clock.load(); }
    sim::vtime soonest_arrival() override { return std::max(now() + bench->lookahead[self], clock().promise.load()); }
    std::uint32_t peer() override { return bench->slots[self - 1].config.cable_peer; }
    void creep() override { hw_delay_step(); }
    void put(std::uint32_t to, bp_kind kind, sim::vtime at, const void* payload, std::uint16_t size) override {
        auto* head = static_cast<bp_ring_head*>(static_cast<void*>(own + bp_layout::ring_head_offset(n, self, to)));
        const auto* tail = static_cast<const bp_ring_tail*>(
            static_cast<const void*>(parts[to] + bp_layout::ring_tail_offset(n, to, self)));
        std::uint8_t* data = own + bp_layout::ring_data_offset(n, self, to);
        const std::uint64_t capacity = bp_layout::ring_capacity(to);
        const std::uint64_t need = bp_record_bytes(size);
        const std::uint64_t h = head->head.load(std::memory_order_relaxed);
        while (capacity - (h - tail->tail.load(std::memory_order_acquire)) < need)
            if (bench->stop.load() != 0)
                wait_to_be_ended();
        const bp_message m{kind, size, self, at, seq++};
        std::uint8_t record[sizeof m + BP_MAX_PAYLOAD] = {};
        std::memcpy(record, &m, sizeof m);
        std::memcpy(record + sizeof m, payload, size);
        for (std::uint64_t i = 0; i < need; ++i)
            data[(h + i) & (capacity - 1)] = record[i];
        head->head.store(h + need, std::memory_order_release);
    }
    void console(const char* bytes, std::size_t count, sim::vtime at) override {
        if (at == now()) {
            std::fwrite(bytes, 1, count, stdout);
            std::fflush(stdout);
            return;
        }
        const int fd = HOST_CONSOLE_FD + static_cast<int>(self) - 1;
        if (!whole_io(count, [&](std::size_t done) { return write(fd, bytes + done, count - done); }))
            wait_to_be_ended();
        total += count;
        std::uint8_t marker[8];
        le64_put(marker, total);
        put(BENCH, bp_kind::console, at, marker, sizeof marker);
    }

private:
    const bp_clock_line& clock() const {
        return static_cast<const bp_station_part*>(static_cast<const void*>(own))->clock;
    }

    const bp_bench_part* bench;
    std::uint32_t n;
    std::uint32_t self;
    std::uint8_t* own;
    const std::uint8_t* parts[BACKPLANE_MAX_PARTICIPANTS] = {};
    std::uint64_t seq = std::uint64_t{1} << 40; // past whatever its station has numbered
    std::uint64_t total = 0;
};

} // namespace

extern "C" void station_program_install(hw_machine* machine) { hw_install(machine); }
extern "C" bool station_program_enter_handler(far_address entry) { return hw_enter_handler(entry); }
extern "C" [[noreturn]] void station_program_main(int, char** argv) {
    for (int i = 0; i < 700; ++i)
        hw_delay_step(); // about 2 ms of virtual time
    flood f{};
    if (!flood_named(hw_memory_read(MACHINE_TYPE_SEGMENT, MACHINE_TYPE_OFFSET), f))
        for (;;)
            hw_delay_step();
    // Its station: the one of this process whose slot names this program.
    const std::uint8_t* bench_part = map_read_only(BENCH);
    const auto* bench = static_cast<const bp_bench_part*>(static_cast<const void*>(bench_part));
    const std::uint32_t n = bench->head.stations;
    std::uint32_t self = 0;
    for (std::uint32_t s = 1; s <= n && s <= BACKPLANE_MAX_STATIONS && self == 0; ++s)
        if (bench->slots[s - 1].pid.load() == getpid() &&
            std::strncmp(bench->slots[s - 1].config.program, argv[0], BP_NAME_BYTES) == 0)
            self = s;
    if (self == 0)
        wait_to_be_ended();
    hosted_port flooding(bench_part, n, self);
    run_flood(f, flooding);
}
