// The backplane as a boundary: whatever a participant writes into its own
// part, its readers take nothing from it that breaks a rule. Each case spoils
// one thing the way a station gone wrong could (a record's size, a ring's
// head or read position, a kind, a source, a sequence number, an instant, a
// clock, a state) and has another participant read it: the reader names the
// writer and what it did, reads nothing more from it, and no wait holds on.
// Over bytes of any content the readers do the same and never reach outside.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "backplane/backplane.h"
#include "sim/timing.h"

using namespace sim;

namespace {

constexpr vtime STATION_LA = timing::STATION_LOOKAHEAD;
// With the bench's clock at 0 this puts a station's horizon at 0.600000 s, which the case that
// publishes 0.700000 s oversteps. The bench's switch moves are stamped with it too.
constexpr vtime BENCH_LA = 600 * VT_MS;
constexpr std::uint32_t SLAVE = 1;
constexpr std::uint32_t MASTER = 2;
constexpr std::uint32_t NOBODY = ~std::uint32_t{0};

// A bench of two stations, and each station's own end as its process has it.
struct bench_of_two {
    // Declared before the stations' ends, so that it is destroyed after them.
    std::unique_ptr<backplane> bench;
    // Indexed by participant number. Entry 0 stays empty, since of() answers BENCH with the
    // bench's own end.
    std::unique_ptr<backplane> station[3];
    bench_of_two() {
        std::string why;
        bench = backplane::create(2, STATION_LA, BENCH_LA, why);
        EXPECT_TRUE(bench) << why;
        std::strcpy(bench->slot(SLAVE).config.name, "slave");
        std::strcpy(bench->slot(MASTER).config.name, "master");
        for (std::uint32_t s : {SLAVE, MASTER}) {
            station[s] = bench->station_view(s, why);
            EXPECT_TRUE(station[s]) << why;
        }
    }
    backplane& of(std::uint32_t p) { return p == BENCH ? *bench : *station[p]; }
};

// The size is only what the record claims about its payload. Nothing here checks it, so a case can
// claim 40000 bytes and write none.
bp_message record(bp_kind kind, std::uint16_t size, std::uint32_t source, vtime at, std::uint64_t seq) {
    return bp_message{kind, size, source, at, seq};
}

// Gives a T laid over the owner's own part, with no check of its own: the offset must come from
// bp_layout for that same T. This is how a case writes a ring's head or read position directly,
// without send or receive.
template <typename T> T& in_part(backplane& owner, std::uint64_t offset) {
    return *static_cast<T*>(static_cast<void*>(owner.own_part() + offset));
}

bp_ring_head& ring_head(backplane& producer, std::uint32_t to) {
    return in_part<bp_ring_head>(producer, bp_layout::ring_head_offset(producer.stations(), producer.self(), to));
}

bp_ring_tail& ring_tail(backplane& consumer, std::uint32_t from) {
    return in_part<bp_ring_tail>(consumer, bp_layout::ring_tail_offset(consumer.stations(), consumer.self(), from));
}

// Writes m at the head of the producer's ring to `to` as it is, and moves
// the head on by `moved` bytes, whatever m says.
void put_raw(backplane& producer, std::uint32_t to, const bp_message& m, std::uint64_t moved) {
    bp_ring_head& head = ring_head(producer, to);
    std::uint8_t* data =
        producer.own_part() + bp_layout::ring_data_offset(producer.stations(), producer.self(), to);
    // The mask below needs a capacity that is a power of two, as the bench's 524288 is. The head
    // itself counts on without wrapping; only the index into the data wraps.
    const std::uint64_t capacity = bp_layout::ring_capacity(to);
    const std::uint64_t h = head.head.load();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&m);
    // Only the record's 24-byte head is written. Payload bytes that `moved` covers keep whatever
    // the ring held there.
    for (std::size_t i = 0; i < sizeof m; ++i)
        data[(h + i) & (capacity - 1)] = bytes[i];
    head.head.store(h + moved);
}

const std::uint8_t PAYLOAD[BP_MAX_PAYLOAD] = {'{', '}'};

// Good traffic: 24 bytes of head and 2 of payload, rounded up to 8, take 32 bytes of the ring. A
// failed ASSERT leaves only this helper, not the test that called it.
void send_trace(bench_of_two& b, std::uint64_t seq) {
    ASSERT_TRUE(b.station[SLAVE]->send(BENCH, record(bp_kind::trace, 2, SLAVE, 0, seq), PAYLOAD));
}

void move_switch(bench_of_two& b, std::uint64_t seq) {
    const std::uint8_t move[2] = {1, 1};
    ASSERT_TRUE(b.bench->send(SLAVE, record(bp_kind::switch_move, 2, BENCH, BENCH_LA, seq), move));
}

// The result is dropped on purpose: what matters is the breach the look leaves in the reader,
// which the test body examines afterwards.
void take_one(backplane& reader, std::uint32_t from) {
    bp_message m{};
    std::vector<std::uint8_t> buffer(BP_MAX_PAYLOAD);
    reader.receive(from, m, buffer.data());
}

// One row is one run on a fresh bench: spoil, then read, then the reader's breach is compared with
// culprit and says.
struct boundary_case {
    const char* name;
    void (*spoil)(bench_of_two&); // what goes wrong, and whatever good traffic comes before it
    std::uint32_t reader;
    void (*read)(bench_of_two&); // the reader's look that finds it
    std::uint32_t culprit;       // NOBODY: nothing is wrong to find
    // Compared whole, so a changed word or number in a breach text fails its row. It leaves out
    // the culprit's name, and a NOBODY row never looks at it.
    const char* says;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const boundary_case& c, std::ostream* os) { *os << c.name; }

void bench_takes_from_slave(bench_of_two& b) { take_one(*b.bench, SLAVE); }
// Sending makes the bench look at the slave's read position and state, which is how those breaches
// are found. Number 99 lies above the numbers the spoiling steps use.
void bench_moves_a_switch(bench_of_two& b) {
    const std::uint8_t move[2] = {2, 0};
    b.bench->send(SLAVE, record(bp_kind::switch_move, 2, BENCH, BENCH_LA, 99), move);
}
void bench_reads_clocks(bench_of_two& b) { b.bench->horizon(); }

// Rows that claim a false size aim at one check each. 9000 bytes with the head moved 9024 (24 +
// 9000) breaks only the limit of 8192; 600 bytes is within the limit, but a head moved 32 leaves
// 32 - 24 = 8 for them; a head moved 16 cannot even hold the 24 bytes of a record's head.
const boundary_case CASES[] = {
    {"record_larger_than_any",
     [](bench_of_two& b) { put_raw(*b.station[SLAVE], BENCH, record(bp_kind::trace, 9000, SLAVE, 0, 0), 9024); },
     BENCH, bench_takes_from_slave, SLAVE,
     "wrote a ring record of 9000 bytes on its ring to the bench (a record carries at most 8192)"},
    {"record_larger_than_the_head_moved",
     [](bench_of_two& b) { put_raw(*b.station[SLAVE], BENCH, record(bp_kind::trace, 600, SLAVE, 0, 0), 32); },
     BENCH, bench_takes_from_slave, SLAVE,
     "wrote a ring record of 600 bytes on its ring to the bench where it had put only 8 after the record's head"},
    {"head_moved_by_less_than_a_record",
     [](bench_of_two& b) { put_raw(*b.station[SLAVE], BENCH, record(bp_kind::halt, 0, SLAVE, 0, 0), 16); },
     BENCH, bench_takes_from_slave, SLAVE, "left 16 bytes on its ring to the bench, too few for a record"},
    {"head_moved_back",
     [](bench_of_two& b) {
         // Taking this record brings the bench's read position to 32, so a head of 8 afterwards
         // lies behind what was already read.
         send_trace(b, 0);
         take_one(*b.bench, SLAVE);
         ring_head(*b.station[SLAVE], BENCH).head.store(8);
     },
     BENCH, bench_takes_from_slave, SLAVE, "moved the head of its ring to the bench back from 32 to 8"},
    {"head_beyond_the_ring",
     [](bench_of_two& b) { ring_head(*b.station[SLAVE], BENCH).head.store(std::uint64_t{1} << 40); }, BENCH,
     bench_takes_from_slave, SLAVE,
     "moved the head of its ring to the bench 1099511627776 bytes past what was read there (the ring holds 524288)"},
    {"kind_that_does_not_go_to_the_bench",
     [](bench_of_two& b) { put_raw(*b.station[SLAVE], BENCH, record(bp_kind::switch_move, 2, SLAVE, 0, 0), 32); },
     BENCH, bench_takes_from_slave, SLAVE, "wrote a record of kind 3 and 2 bytes on its ring to the bench"},
    {"console_marker_of_the_wrong_size",
     [](bench_of_two& b) { put_raw(*b.station[SLAVE], BENCH, record(bp_kind::console, 3, SLAVE, 0, 0), 32); },
     BENCH, bench_takes_from_slave, SLAVE, "wrote a record of kind 16 and 3 bytes on its ring to the bench"},
    {"record_signed_as_another",
     [](bench_of_two& b) { put_raw(*b.station[SLAVE], BENCH, record(bp_kind::halt, 0, MASTER, 0, 0), 24); },
     BENCH, bench_takes_from_slave, SLAVE, "signed a record on its ring to the bench as participant 2"},
    {"sequence_number_not_increasing",
     [](bench_of_two& b) {
         // The bench has to take the first record to know number 5. The second one shows that an
         // equal number is refused, not just a lower one.
         send_trace(b, 5);
         take_one(*b.bench, SLAVE);
         send_trace(b, 5);
     },
     BENCH, bench_takes_from_slave, SLAVE, "numbered a record on its ring to the bench 5, after 5"},
    {"record_in_the_readers_past",
     [](bench_of_two& b) {
         // The bench's clock stands at 5 ms before the record for 1 ms is read, so the record
         // would have to happen in time already passed.
         b.bench->publish(5 * VT_MS);
         put_raw(*b.station[SLAVE], BENCH, record(bp_kind::halt, 0, SLAVE, 1 * VT_MS, 0), 24);
     },
     BENCH, bench_takes_from_slave, SLAVE,
     "sent a record for 0.001000 s on its ring to the bench, in the past of the bench (at 0.005000 s)"},
    {"clock_moved_back",
     [](bench_of_two& b) {
         b.station[SLAVE]->publish(2 * VT_MS);
         // This look makes the bench note 2 ms. Without it the bench would see only the later 1 ms
         // and have nothing to compare it with.
         b.bench->horizon();
         b.station[SLAVE]->publish(1 * VT_MS);
     },
     BENCH, bench_reads_clocks, SLAVE, "moved its clock back from 0.002000 s to 0.001000 s"},
    {"clock_past_what_the_bench_allows",
     [](bench_of_two& b) { b.station[MASTER]->publish(700 * VT_MS); }, BENCH, bench_reads_clocks, MASTER,
     "moved its clock to 0.700000 s, past its horizon of 0.600000 s"},
    {"read_position_past_what_was_written",
     [](bench_of_two& b) {
         // One move puts 32 bytes on the ring, so a read position of 1000 claims bytes that were
         // never written.
         move_switch(b, 0);
         ring_tail(*b.station[SLAVE], BENCH).tail.store(1000);
     },
     BENCH, bench_moves_a_switch, SLAVE,
     "moved its read position on its ring from the bench to 1000, past the 32 bytes written there"},
    {"read_position_moved_back",
     [](bench_of_two& b) {
         move_switch(b, 0);
         take_one(*b.station[SLAVE], BENCH);
         // The slave's take moved its read position to 32, and this second send is where the bench
         // sees that. Without it the 0 stored next would look like a slave that has read nothing
         // yet.
         move_switch(b, 1);
         ring_tail(*b.station[SLAVE], BENCH).tail.store(0);
     },
     BENCH, bench_moves_a_switch, SLAVE, "moved its read position on its ring from the bench back from 32 to 0"},
    {"state_that_is_none",
     [](bench_of_two& b) {
         b.station[SLAVE]->own_status().state.store(static_cast<station_state>(77));
     },
     BENCH, bench_moves_a_switch, SLAVE, "wrote state 77 into its status"},
    // The bench holds what does not fit; only its hand judges a reader that stays still (operator_hand.h).
    {"ring_from_the_bench_full_is_no_breach_by_itself",
     [](bench_of_two& b) {
         // At 32 bytes a record these moves fill the ring to its last byte, and each must still be
         // accepted. The slave takes none of them.
         for (std::uint64_t n = 0; n < STATION_RING_BYTES / bp_record_bytes(2); ++n)
             move_switch(b, n);
     },
     BENCH,
     [](bench_of_two& b) {
         const std::uint8_t move[2] = {1, 1};
         // The moves sent so far are numbered from 0 to this count less one, so it is also the
         // next number in order: the send fails for want of room alone.
         const std::uint64_t more = STATION_RING_BYTES / bp_record_bytes(2);
         EXPECT_FALSE(b.bench->send(SLAVE, record(bp_kind::switch_move, 2, BENCH, BENCH_LA, more), move));
         // Starts at a value the slave's read position does not have, so that the 0 expected below
         // proves waits_for_room wrote it.
         std::uint64_t read_at = 1;
         EXPECT_TRUE(b.bench->waits_for_room(SLAVE, 2, read_at));
         EXPECT_EQ(read_at, 0u) << "the slave's read position";
     },
     NOBODY, ""},
    {"station_finds_another_station",
     [](bench_of_two& b) {
         // 40000 breaks two rules, the limit of 8192 and the 64 - 24 = 40 bytes that follow the
         // head. The text expected shows that the limit is judged first.
         put_raw(*b.station[MASTER], SLAVE, record(bp_kind::link_char, 40000, MASTER, 0, 0), 64);
     },
     SLAVE, [](bench_of_two& b) { take_one(*b.station[SLAVE], MASTER); }, MASTER,
     "wrote a ring record of 40000 bytes on its ring to the slave (a record carries at most 8192)"},
    {"station_finds_a_frame_too_short",
     [](bench_of_two& b) { put_raw(*b.station[MASTER], SLAVE, record(bp_kind::frame, 3, MASTER, 0, 0), 32); },
     SLAVE, [](bench_of_two& b) { take_one(*b.station[SLAVE], MASTER); }, MASTER,
     "wrote a record of kind 1 and 3 bytes on its ring to the slave"},
    // Its sleep note is read by every publisher and indexes nothing.
    {"sleep_note_of_noise",
     [](bench_of_two& b) {
         // Overwrites the slave's whole sleep line. The bench and the master then publish over it,
         // and the bench must find no breach.
         std::memset(b.station[SLAVE]->own_part() + offsetof(bp_station_part, sleep), 0xA5, sizeof(bp_sleep_line));
     },
     BENCH,
     [](bench_of_two& b) {
         b.bench->publish(1 * VT_MS);
         b.bench->publish_final(2 * VT_MS);
         b.station[MASTER]->publish_final(1 * VT_MS);
     },
     NOBODY, ""},
};

class backplane_boundary : public testing::TestWithParam<boundary_case> {};

// Checks both halves of the promise: the breach names the right participant in the right words,
// and from then on the reader treats that participant's ring as empty. A wait that did not heed
// the breach would show as a test that hangs.
TEST_P(backplane_boundary, the_reader_names_the_writer_and_takes_nothing_more_from_it) {
    const boundary_case& c = GetParam();
    bench_of_two b;
    c.spoil(b);
    c.read(b);
    backplane& reader = b.of(c.reader);
    const bp_breach* found = reader.breach();
    if (c.culprit == NOBODY) {
        // The streamed text is evaluated only when the check fails, so found is not followed while
        // it is null.
        EXPECT_EQ(found, nullptr) << "found: " << found->what;
        return;
    }
    // Fatal, because the lines below follow the pointer.
    ASSERT_NE(found, nullptr) << "nothing wrong was found";
    EXPECT_EQ(found->who, c.culprit) << found->what;
    EXPECT_EQ(found->what, c.says);
    EXPECT_TRUE(reader.broke(c.culprit));
    bp_message m{};
    std::vector<std::uint8_t> buffer(BP_MAX_PAYLOAD);
    EXPECT_FALSE(reader.receive(c.culprit, m, buffer.data())) << "still reads from the participant that broke a rule";
    // The offending bytes may still lie in the ring; pending must report 0 all the same, or a
    // caller looping on it would never finish.
    EXPECT_EQ(reader.pending(c.culprit), 0u);
    // A wait that nothing could end but the breach returns at once.
    reader.wait_past(VT_NEVER - 1, {});
}

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique,
// which binds the name given to a new row.
INSTANTIATE_TEST_SUITE_P(spoiled, backplane_boundary, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<boundary_case>& i) { return std::string(i.param.name); });

// A drain takes what the ring held when it began, however fast its producer
// writes on meanwhile.
TEST(backplane_boundary_drain, ends_with_what_the_ring_held_when_it_began) {
    bench_of_two b;
    for (std::uint64_t n = 0; n < 10; ++n)
        send_trace(b, n);
    // Carries on after the numbers 0 to 9 sent above, since a number that does not increase would
    // itself be a breach.
    std::uint64_t next = 10;
    std::vector<std::uint8_t> buffer(BP_MAX_PAYLOAD);
    const std::size_t taken = b.bench->drain(SLAVE, buffer.data(), [&](const bp_message&, const std::uint8_t*) {
        send_trace(b, next++); // one more for every one taken
    });
    EXPECT_EQ(taken, 10u);
    // The ten records sent from inside the callback are still there: 10 * 32 = 320 bytes.
    EXPECT_EQ(b.bench->pending(SLAVE), 10 * bp_record_bytes(2));
    EXPECT_EQ(b.bench->breach(), nullptr);
}

// ---- over bytes the caller owns --------------------------------------

struct bytes_case {
    const char* name;
    int fill; // the byte every byte is; -1: noise
    // Zeros give equal heads and read positions, so the rings are empty and nothing is wrong. With
    // every byte 0xFF the heads lie far beyond what a ring holds.
    bool breach_found;
};

void PrintTo(const bytes_case& c, std::ostream* os) { *os << c.name; }

class backplane_over_bytes : public testing::TestWithParam<bytes_case> {};

// Every reader, as the bench and as a station, over the same bytes.
TEST_P(backplane_over_bytes, every_reader_stays_inside_and_tells_what_is_wrong) {
    const bytes_case& c = GetParam();
    const std::size_t size = backplane_size(2);
    // Aligned to 64 because backplane::over refuses less, and given back with free, as
    // aligned_alloc requires. The block is exactly one backplane long, so a step past its end
    // leaves the allocation.
    std::unique_ptr<std::uint8_t, decltype(&std::free)> bytes(static_cast<std::uint8_t*>(std::aligned_alloc(64, size)),
                                                               &std::free);
    ASSERT_NE(bytes, nullptr);
    // A xorshift generator with a fixed start: each run sees the same noise, so a failure can be
    // repeated. The start must not be zero, for zero would stay zero.
    std::uint64_t noise = 0x2545F4914F6CDD1Dull;
    for (std::size_t i = 0; i < size; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 7;
        noise ^= noise << 17;
        bytes.get()[i] = static_cast<std::uint8_t>(c.fill < 0 ? noise >> 32 : static_cast<std::uint64_t>(c.fill));
    }
    std::vector<std::uint8_t> buffer(BP_MAX_PAYLOAD);
    // The slave's turn runs over the bytes as the bench's turn left them, including what the bench
    // published.
    for (std::uint32_t self : {BENCH, SLAVE}) {
        std::string why;
        auto bp = backplane::over(bytes.get(), size, 2, self, STATION_LA, BENCH_LA, why);
        ASSERT_NE(bp, nullptr) << why;
        bp->horizon();
        for (std::uint32_t p = 0; p <= 2; ++p) {
            if (p == self)
                continue;
            // The results of these reads are dropped, since over noise no particular value is
            // right. The test asks only that they return, stay inside and leave a breach where one
            // is due.
            bp->pending(p);
            bp->drain(p, buffer.data(), [](const bp_message&, const std::uint8_t*) {});
            bp_message m{};
            bp->receive(p, m, buffer.data());
            bp->name(p);
            bp->clock(p);
            if (p != BENCH) {
                bp->state(p);
                bp->last_access(p);
            }
        }
        // The condition holds from the start, so the wait can end even over zeros, where no breach
        // would end it.
        bp->wait_past(0, [] { return true; });
        bp->publish(1 * VT_MS);
        bp->publish_final(2 * VT_MS);
        if (self == BENCH)
            bp->send(SLAVE, record(bp_kind::switch_move, 2, BENCH, BENCH_LA, 0), PAYLOAD);
        // Judged once after all the reads, so it tells whether anything was found, not which read
        // found it.
        EXPECT_EQ(bp->breach() != nullptr, c.breach_found)
            << "participant " << self << (bp->breach() ? " found: " + bp->breach()->what : " found nothing");
    }
}

INSTANTIATE_TEST_SUITE_P(contents, backplane_over_bytes,
                         testing::Values(bytes_case{"zeros", 0, false}, bytes_case{"ones", 0xFF, true},
                                         bytes_case{"noise", -1, true}),
                         [](const testing::TestParamInfo<bytes_case>& i) { return std::string(i.param.name); });

TEST(backplane_over_bytes, refuses_too_few_or_misaligned_bytes) {
    const std::size_t size = backplane_size(2);
    // The 64 spare bytes keep the misaligned try, 8 bytes in, within the allocation, so that
    // alignment is the only thing wrong with it.
    std::unique_ptr<std::uint8_t, decltype(&std::free)> bytes(
        static_cast<std::uint8_t*>(std::aligned_alloc(64, size + 64)), &std::free);
    ASSERT_NE(bytes, nullptr);
    std::string why;
    // One byte short is enough to be refused.
    EXPECT_FALSE(backplane::over(bytes.get(), size - 1, 2, BENCH, STATION_LA, BENCH_LA, why)) << "too few bytes";
    EXPECT_NE(why.find("bytes aligned to 64"), std::string::npos) << why;
    EXPECT_FALSE(backplane::over(bytes.get() + 8, size, 2, BENCH, STATION_LA, BENCH_LA, why)) << "misaligned";
    // Two stations and the bench are participants 0 to 2, so 3 is the first number that does not
    // exist.
    EXPECT_FALSE(backplane::over(bytes.get(), size, 2, 3, STATION_LA, BENCH_LA, why)) << "a participant not there";
}

} // namespace
