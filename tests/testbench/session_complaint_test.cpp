// A station's complaint that cites a record of another's is believed only as
// far as the accused's own part bears it out: the bench reads the cited
// record again there. Over one backplane in memory, the master puts a link
// character on its ring to the slave and the slave complains of it, citing it
// as it is, as it is not, or where the master never wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "backplane/backplane.h"
#include "backplane/bp_complaint.h"
#include "testbench/session/bench_station.h"
#include "testbench/session/station_failures.h"

using namespace sim;

namespace {

constexpr std::uint32_t SLAVE = 1;
constexpr std::uint32_t MASTER = 2;
constexpr vtime AT = 3 * VT_MS;
const char* const BREACH = "sent link characters 1 ns apart";

struct citing {
    const char* name;
    std::uint64_t at_byte;    // where the slave says the record begins
    std::uint8_t payload;     // the character it says it took
    const char* begins;       // how the verdict begins
    const char* also;         // and what else it must say
};

void PrintTo(const citing& c, std::ostream* os) { *os << c.name; }

const citing CASES[] = {
    {"the_record_is_there_as_cited", 32, 'y', "the master sent link characters 1 ns apart (as the slave found, in a "
                                               "link character for 0.003000 s numbered 8 at byte 32 of its ring to the "
                                               "slave)",
     ""},
    {"the_record_there_is_another", 32, 'z',
     "the slave complained that the master sent link characters 1 ns apart, citing a link character for 0.003000 s "
     "numbered 8 at byte 32 of the master's ring to it, which that part does not hold",
     "; and the master holds a link character for 0.003000 s numbered 8 at byte 32 of its ring to the slave"},
    {"the_master_never_wrote_there", 64, 'y', "the slave complained that the master",
     "; and the master has written 64 bytes on its ring to the slave, not a whole record at byte 64 that it still "
     "holds"},
};

class cited_complaint : public testing::TestWithParam<citing> {};

TEST_P(cited_complaint, names_the_accused_only_from_its_own_part) {
    const citing& c = GetParam();
    const std::size_t size = backplane_size(2);
    std::unique_ptr<std::uint8_t, decltype(&std::free)> bytes(
        static_cast<std::uint8_t*>(std::aligned_alloc(64, size)), &std::free);
    ASSERT_NE(bytes, nullptr);
    std::fill(bytes.get(), bytes.get() + size, std::uint8_t{0});
    std::string why;
    auto bench = backplane::over(bytes.get(), size, 2, BENCH, 100 * VT_US, 600 * VT_MS, why);
    auto master = backplane::over(bytes.get(), size, 2, MASTER, 100 * VT_US, 600 * VT_MS, why);
    ASSERT_TRUE(bench && master) << why;

    // Two characters on the master's ring to the slave, 32 bytes each.
    const std::uint8_t first = 'x';
    const std::uint8_t second = 'y';
    ASSERT_TRUE(master->send(SLAVE, bp_message{bp_kind::link_char, 1, MASTER, AT - 1, 7}, &first));
    ASSERT_TRUE(master->send(SLAVE, bp_message{bp_kind::link_char, 1, MASTER, AT, 8}, &second));

    bench_stations stations(2);
    stations[0].config.name = "slave";
    stations[0].number = SLAVE;
    stations[1].config.name = "master";
    stations[1].number = MASTER;
    for (bench_station& st : stations)
        st.started = true;
    bench_station& slave = stations[0];
    slave.complained = true;
    slave.complaint_about = MASTER;
    slave.complaint = BREACH;
    slave.complaint_cites = {true, c.at_byte, bp_message{bp_kind::link_char, 1, MASTER, AT, 8},
                             bp_payload_sum(&c.payload, 1)};

    const std::string verdict = broken_station(stations, *bench);
    EXPECT_EQ(verdict.rfind(c.begins, 0), 0u) << verdict;
    EXPECT_NE(verdict.find(c.also), std::string::npos) << verdict;
}

INSTANTIATE_TEST_SUITE_P(citings, cited_complaint, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<citing>& i) { return std::string(i.param.name); });

} // namespace
