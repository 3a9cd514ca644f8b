// The backplane's own parts: attaching to it, the published clocks and the
// horizon they give, and the rings between participants.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sim/timing.h"
#include "backplane/backplane.h"
#include "tests/support/bounded_wait.h"

using namespace sim;

namespace {

constexpr vtime STATION_LA = timing::STATION_LOOKAHEAD;
// Far longer than a station's lookahead, so in the horizon cases the bench holds a station back
// only when its own clock lags far behind the other station's.
constexpr vtime BENCH_LA = 600 * VT_MS;

// The pointer returned is the bench's own end: what is published through it is the bench's clock.
// A station's end comes from end_of.
std::unique_ptr<backplane> make_backplane(std::uint32_t stations) {
    std::string why;
    auto bp = backplane::create(stations, STATION_LA, BENCH_LA, why);
    EXPECT_TRUE(bp) << why;
    return bp;
}

// Station s's own end, as its process would have it.
std::unique_ptr<backplane> end_of(const backplane& bench, std::uint32_t s) {
    std::string why;
    auto view = bench.station_view(s, why);
    EXPECT_TRUE(view) << why;
    return view;
}

// The descriptors a station's process gets, at first_fd on, as after exec.
void place_descriptors(const std::vector<int>& fds, int first_fd) {
    // The part of participant p lands at first_fd + p, so for three stations the parts take 200 to
    // 203 in order. attach is told the first number only, which is why the order must hold. dup2
    // also leaves the copies without close-on-exec.
    for (std::size_t i = 0; i < fds.size(); ++i)
        dup2(fds[i], first_fd + static_cast<int>(i));
}

constexpr int PLACED = 200; // far from anything this test process holds

// ---- attaching --------------------------------------------------------

// A station attaches through descriptors of its own, as after exec.
TEST(backplane_attach, finds_the_slot_that_holds_its_process_id) {
    auto bp = make_backplane(3);
    // attach is given no station number. This process's id in slot 2, and in no other slot, is
    // what makes self() come out as 2, so it must be stored before the attach.
    bp->slot(2).pid.store(getpid());
    place_descriptors(bp->descriptors_for(2), PLACED);
    std::string why;
    auto mine = backplane::attach(PLACED, why);
    ASSERT_TRUE(mine) << why;
    EXPECT_EQ(mine->self(), 2u);
    EXPECT_EQ(mine->stations(), 3u);
    // Both views are the same memory.
    mine->publish(1234 * VT_US);
    EXPECT_EQ(bp->clock(2), 1234 * VT_US);
}

// Each participant can write its own part and no other: a station's
// descriptors of the other parts refuse a writable mapping, and the bench's
// part refuses one even when it is opened anew for writing.
TEST(backplane_attach, a_station_can_map_only_its_own_part_writable) {
    auto bp = make_backplane(3);
    const std::vector<int> fds = bp->descriptors_for(2);
    // One part for the bench and one for each of the three stations. The check has to stop the
    // test, because the lines below index the list by participant.
    ASSERT_EQ(fds.size(), 4u);
    for (std::uint32_t p = 0; p < fds.size(); ++p) {
        const std::uint64_t size = bp_layout::part_size(3, p);
        // MAP_SHARED matters here: a private writable mapping is granted even on a descriptor
        // opened only for reading, and would prove nothing about who can change the shared memory.
        void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fds[p], 0);
        const bool writable = base != MAP_FAILED;
        if (writable)
            munmap(base, size);
        EXPECT_EQ(writable, p == 2) << "the part of participant " << p << " through station 2's descriptor";
    }
    // Opening through /proc gives a new open file with an access mode of its own, so the read-only
    // mode of the descriptor handed over no longer counts. The open is expected to succeed; the
    // refusal has to come from the mapping.
    const std::string path = "/proc/self/fd/" + std::to_string(fds[BENCH]);
    int again = open(path.c_str(), O_RDWR);
    ASSERT_GE(again, 0);
    void* base = mmap(nullptr, bp_layout::part_size(3, BENCH), PROT_READ | PROT_WRITE, MAP_SHARED, again, 0);
    EXPECT_EQ(base, MAP_FAILED) << "the bench's part opened anew let itself be mapped writable";
    if (base != MAP_FAILED)
        munmap(base, bp_layout::part_size(3, BENCH));
    close(again);
}

// One way for attach to fail. make runs inside the test, and why is a piece of the reason attach
// must give, so a refusal on other grounds fails the case too.
struct bad_descriptor {
    const char* name;
    int (*make)(); // a descriptor that holds no usable backplane
    const char* why;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const bad_descriptor& c, std::ostream* os) { *os << c.name; }

// The number is free again on return and refers to nothing as long as no descriptor is opened
// before attach looks at it.
int closed_descriptor() {
    int fd = dup(0);
    close(fd);
    return fd;
}

// An open and valid descriptor, but one that cannot be mapped as memory.
int pipe_end() {
    int p[2];
    if (pipe(p) != 0)
        return -1;
    close(p[1]);
    return p[0];
}

// Without MFD_ALLOW_SEALING the memory can take no seals, so its size is never fixed: a holder
// could shrink it under a mapping, and touching the lost pages would raise SIGBUS.
int unsealed_memory() {
    int fd = memfd_create("other", MFD_CLOEXEC);
    if (ftruncate(fd, static_cast<off_t>(backplane_size(2))) != 0)
        return -1;
    return fd;
}

// Has the size of a real bench part for two stations and fixed seals, so only its contents, all
// zero, are wrong. The size must be set before the seals go on, as F_SEAL_GROW would refuse the
// ftruncate.
int sealed_memory_without_magic() {
    int fd = memfd_create("other", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (ftruncate(fd, static_cast<off_t>(bp_layout::part_size(2, BENCH))) != 0)
        return -1;
    fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
    return fd;
}

// A real backplane in which no slot was given this process's id. The dup is needed because bp is
// destroyed on return, and the copy keeps the bench's part open beyond that.
int backplane_without_our_slot() {
    std::string why;
    auto bp = backplane::create(2, STATION_LA, BENCH_LA, why);
    return bp ? dup(bp->descriptors_for(1)[BENCH]) : -1;
}

class backplane_attach_refuses : public testing::TestWithParam<bad_descriptor> {};

TEST_P(backplane_attach_refuses, what_is_not_a_backplane_for_it) {
    int fd = GetParam().make();
    std::string why;
    auto bp = backplane::attach(fd, why);
    EXPECT_FALSE(bp) << "attached to " << GetParam().name;
    EXPECT_NE(why.find(GetParam().why), std::string::npos) << "reason given: \"" << why << "\"";
    if (fd >= 0)
        close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    descriptors, backplane_attach_refuses,
    testing::Values(bad_descriptor{"closed", closed_descriptor, "no backplane at descriptor"},
                    bad_descriptor{"pipe", pipe_end, "no backplane at descriptor"},
                    bad_descriptor{"unsealed", unsealed_memory, "no backplane at descriptor"},
                    bad_descriptor{"no_magic", sealed_memory_without_magic, "holds no backplane"},
                    bad_descriptor{"no_slot", backplane_without_our_slot, "no slot for this process"}),
    [](const testing::TestParamInfo<bad_descriptor>& i) { return std::string(i.param.name); });

TEST(backplane_create, refuses_a_bench_of_no_or_too_many_stations) {
    std::string why;
    EXPECT_FALSE(backplane::create(0, STATION_LA, BENCH_LA, why));
    EXPECT_FALSE(backplane::create(BACKPLANE_MAX_STATIONS + 1, STATION_LA, BENCH_LA, why));
    EXPECT_NE(why.find("1 to 15 stations"), std::string::npos) << why;
}

// ---- clocks and horizons ----------------------------------------------

struct horizon_case {
    const char* name;
    vtime bench, slave, master; // published clocks
    std::uint32_t who;
    vtime expected;
    int read_first = -1; // a participant whose clock `who` reads by itself before the horizon
};

void PrintTo(const horizon_case& c, std::ostream* os) { *os << c.name; }

class backplane_horizon : public testing::TestWithParam<horizon_case> {};

TEST_P(backplane_horizon, is_the_least_clock_plus_lookahead_of_the_others) {
    const horizon_case& c = GetParam();
    auto bp = make_backplane(2);
    std::unique_ptr<backplane> ends[] = {nullptr, end_of(*bp, 1), end_of(*bp, 2)};
    backplane& who = c.who == BENCH ? *bp : *ends[c.who];
    who.horizon(); // as every clock started: a horizon the reader keeps until a clock moves
    bp->publish(c.bench);
    ends[1]->publish(c.slave);
    ends[2]->publish(c.master);
    if (c.read_first >= 0)
        who.clock(static_cast<std::uint32_t>(c.read_first));
    EXPECT_EQ(who.horizon(), c.expected)
        << "participant " << c.who << " with bench " << c.bench << ", slave " << c.slave << ", master " << c.master;
}

INSTANTIATE_TEST_SUITE_P(
    clocks, backplane_horizon,
    testing::Values(
        // A station: the other station plus its lookahead, the bench plus the operator's.
        horizon_case{"slave_held_by_master", 10 * VT_MS, 5 * VT_MS, 2 * VT_MS, 1, 2 * VT_MS + STATION_LA},
        horizon_case{"master_held_by_slave", 10 * VT_MS, 5 * VT_MS, 7 * VT_MS, 2, 5 * VT_MS + STATION_LA},
        horizon_case{"slave_held_by_bench", 0, 5 * VT_MS, 900 * VT_MS, 1, BENCH_LA},
        // The bench waits for the slowest station itself: console writes come without delay.
        horizon_case{"bench_held_by_slowest", 0, 5 * VT_MS, 3 * VT_MS, BENCH, 3 * VT_MS},
        // A halted station is at VT_NEVER and holds nobody back; nothing overflows.
        horizon_case{"halted_master", 10 * VT_MS, 5 * VT_MS, VT_NEVER, 1, 10 * VT_MS + BENCH_LA},
        horizon_case{"bench_after_both_halted", 0, VT_NEVER, VT_NEVER, BENCH, VT_NEVER},
        // The one clock that moved, taken by the reader by itself first: the
        // horizon rests on it, not on the one kept from before.
        horizon_case{"slave_held_by_master_it_read_first", 0, 5 * VT_MS, 2 * VT_MS, 1, 2 * VT_MS + STATION_LA, 2}),
    [](const testing::TestParamInfo<horizon_case>& i) { return std::string(i.param.name); });

// ---- rings ------------------------------------------------------------

bp_message message(bp_kind kind, std::uint16_t size, std::uint32_t source, vtime at, std::uint64_t seq) {
    return bp_message{kind, size, source, at, seq};
}

// Records of every size go round the ring many times and come out whole and in order.
TEST(backplane_ring, carries_records_of_every_size_across_its_wrap) {
    auto bp = make_backplane(2);
    auto slave = end_of(*bp, 1);
    // 0 is a record of a header alone, 7, 8 and 9 lie around an eight-byte boundary, and the last
    // is the largest payload allowed.
    const std::uint16_t sizes[] = {0, 1, 7, 8, 9, 255, 1032, BP_MAX_PAYLOAD};
    std::vector<std::uint8_t> payload(BP_MAX_PAYLOAD);
    std::vector<std::uint8_t> got(BP_MAX_PAYLOAD);
    std::uint64_t seq = 0;
    std::uint64_t carried = 0;
    // Only payload bytes are counted, so with the headers the ring is passed more than four times.
    // Each record is taken out before the next goes in, so send never has to wait in this single
    // thread.
    while (carried < 4 * BENCH_RING_BYTES) {
        for (std::uint16_t size : sizes) {
            // The pattern shifts with the record's number, so bytes left from an earlier record
            // show up: byte 3 of record 2 is 2 * 31 + 3 = 65, of record 3 it is 96.
            for (std::size_t i = 0; i < size; ++i)
                payload[i] = static_cast<std::uint8_t>(seq * 31 + i);
            ASSERT_TRUE(slave->send(BENCH, message(bp_kind::trace, size, 1, seq * VT_US, seq), payload.data()));
            bp_message head{};
            ASSERT_TRUE(bp->receive(1, head, got.data())) << "record " << seq << " of " << size << " bytes";
            EXPECT_EQ(head.seq, seq);
            EXPECT_EQ(head.at, seq * VT_US);
            ASSERT_EQ(head.size, size);
            ASSERT_EQ(std::memcmp(got.data(), payload.data(), size), 0) << "record " << seq << " of " << size << " bytes";
            carried += size;
            ++seq;
        }
    }
    bp_message head{};
    EXPECT_FALSE(bp->receive(1, head, got.data())) << "the ring should be empty";
    EXPECT_EQ(bp->pending(1), 0u);
    // The streamed text is evaluated only when the check fails, so breach() is not dereferenced
    // while it is null.
    EXPECT_EQ(bp->breach(), nullptr) << bp->breach()->what;
}

TEST(backplane_ring, refuses_what_cannot_travel) {
    auto bp = make_backplane(2);
    auto slave = end_of(*bp, 1);
    auto master = end_of(*bp, 2);
    // One byte above the limit, so the oversized send still points at memory that is really there.
    std::vector<std::uint8_t> payload(BP_MAX_PAYLOAD + 1);
    EXPECT_FALSE(slave->send(BENCH, message(bp_kind::trace, BP_MAX_PAYLOAD + 1, 1, 0, 0), payload.data()))
        << "a payload larger than a record";
    EXPECT_FALSE(slave->send(1, message(bp_kind::link_char, 1, 1, 0, 0), payload.data())) << "a station to itself";
    EXPECT_FALSE(slave->send(3, message(bp_kind::link_char, 1, 1, 0, 0), payload.data()))
        << "a station not on the bench";
    // The receiver sets its own state and the sender must notice it. send has to return false at
    // once: nobody drains this ring, so waiting for room would be no answer.
    for (station_state gone : {station_state::halted, station_state::crashed, station_state::off}) {
        master->own_status().state.store(gone);
        EXPECT_FALSE(slave->send(2, message(bp_kind::link_char, 1, 1, 0, 0), payload.data()))
            << "a station in state " << static_cast<int>(gone) << " takes nothing";
    }
    // The refused sends must not have left even part of a record in station 2's ring.
    EXPECT_EQ(master->pending(1), 0u);
    EXPECT_EQ(master->breach(), nullptr);
}

// A sender that finds the ring full waits until the receiver has made room,
// and nothing is lost or reordered meanwhile.
TEST(backplane_ring, a_full_ring_holds_its_sender_until_the_receiver_drains) {
    const bounded_wait::wait_bound bound(bounded_wait::WAIT_SECONDS,
                                         "the sender did not fill the ring, or the ring did not drain");
    auto bp = make_backplane(2);
    auto slave = end_of(*bp, 1);
    constexpr std::uint16_t SIZE = 1000;
    const std::uint64_t records = 3 * BENCH_RING_BYTES / SIZE;
    std::thread sender([&] {
        std::vector<std::uint8_t> payload(SIZE);
        for (std::uint64_t n = 0; n < records; ++n) {
            std::memset(payload.data(), static_cast<int>(n & 0xFF), SIZE);
            ASSERT_TRUE(slave->send(BENCH, message(bp_kind::trace, SIZE, 1, n, n), payload.data()));
        }
    });
    // Only start draining once the sender is stuck on a full ring.
    while (bp->pending(1) + SIZE + sizeof(bp_message) <= BENCH_RING_BYTES)
        std::this_thread::yield();
    std::vector<std::uint8_t> got(BP_MAX_PAYLOAD);
    std::uint64_t next = 0;
    while (next < records) {
        bp_message head{};
        if (!bp->receive(1, head, got.data())) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(head.seq, next);
        ASSERT_EQ(got[0], static_cast<std::uint8_t>(next & 0xFF));
        ASSERT_EQ(got[SIZE - 1], static_cast<std::uint8_t>(next & 0xFF));
        ++next;
    }
    sender.join();
}

} // namespace
