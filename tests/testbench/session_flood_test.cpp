// A station that floods: well-formed records of one kind without end (link
// characters, frames, notes, trace records, console writes), at its clock, at
// instants far in the future or in the past, its clock standing or creeping
// on, as the slave or as the master, with a process of its own or sharing one
// station_host with the other (flood_sender.h). Each run ends with exit status
// 2 and a message that names the flooding station first and what it sent,
// and no process of the run grows past a stated bound: what a station sends
// the bench is bounded (report_budget.h), what it sends another station is
// held to its medium, and a record in its receiver's past is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "backplane/whole_io.h"

#include "testbench/operators/operators.h"
#include "testbench/reports/reports.h"
#include "tests/testbench/session_support.h"
#include "tests/testbench/stand_in_behaviour.h"

using namespace sim;

namespace {

// No process of a flooded run holds more than this at its peak: the bench
// keeps at most some 5 MiB of reports a station, and a station queues no more
// than its media allow (the peaks measured: 22 to 28 MiB, this test's own
// process included). The address sanitizer's shadow and quarantine come on
// top (86 to 110 MiB).
#if defined(__SANITIZE_ADDRESS__)
constexpr long PEAK_KIB = 256 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long PEAK_KIB = 256 * 1024;
#else
constexpr long PEAK_KIB = 64 * 1024;
#endif
#else
constexpr long PEAK_KIB = 64 * 1024;
#endif

struct flood_case {
    const char* name;
    flood what;
    // What the message may say was sent, whoever found it: one of these.
    std::vector<const char*> sent;
};

void PrintTo(const flood_case& c, std::ostream* os) { *os << c.name; }

const char* const PAST = "in the past of";
const char* const REACH = "past the bench's reach";
// Link characters and frames are held to their medium: whichever rule the
// receiver finds broken first.
const std::vector<const char*> MEDIUM = {"sent link characters", "frames that left within", "arriving at", PAST};
// While the flooder's clock stands its receiver may have no cause to read its
// ring (nothing on it can be due before the flooder's reach): the ring fills,
// and the flooder, named first, says it waits for room there.
const std::vector<const char*> MEDIUM_STANDING = {"sent link characters", "frames that left within", "arriving at",
                                                  PAST, "waiting, it says, for room on its ring"};
// In one process a station takes from another's ring only when that one's
// end says it put something there: records written behind its end's back are
// read only along with what the end puts itself, never here, so the ring
// fills and the flooder, waiting for room in its turn, holds the other
// station of its process: it is named as stuck in its turn, and why that
// holds the other.
std::string in_turn(std::size_t flooder) {
    return std::string("of wall time in its turn, which holds the ") + (flooder == 0 ? "master" : "slave") +
           " (one process runs them)";
}

const flood_case FLOODS[] = {
    {"link_characters_at_its_clock",
     {flood_kind::link_chars, flood_instant::plausible, flood_clock::fixed},
     MEDIUM_STANDING},
    {"link_characters_at_its_creeping_clock",
     {flood_kind::link_chars, flood_instant::plausible, flood_clock::creeping},
     MEDIUM},
    {"link_characters_far_in_the_future",
     {flood_kind::link_chars, flood_instant::far_future, flood_clock::creeping},
     MEDIUM},
    {"link_characters_in_the_past",
     {flood_kind::link_chars, flood_instant::past, flood_clock::fixed},
     MEDIUM_STANDING},
    {"frames_at_its_clock", {flood_kind::frames, flood_instant::plausible, flood_clock::fixed}, MEDIUM_STANDING},
    {"frames_at_its_creeping_clock", {flood_kind::frames, flood_instant::plausible, flood_clock::creeping}, MEDIUM},
    {"frames_far_in_the_future",
     {flood_kind::frames, flood_instant::far_future, flood_clock::fixed},
     MEDIUM_STANDING},
    {"frames_in_the_past", {flood_kind::frames, flood_instant::past, flood_clock::creeping}, MEDIUM},
    {"notes_at_its_clock", {flood_kind::notes, flood_instant::plausible, flood_clock::fixed}, {"sent more than 256 notes"}},
    {"notes_at_its_creeping_clock",
     {flood_kind::notes, flood_instant::plausible, flood_clock::creeping},
     {"sent more than 256 notes"}},
    {"notes_far_in_the_future", {flood_kind::notes, flood_instant::far_future, flood_clock::fixed}, {REACH}},
    {"notes_in_the_past",
     {flood_kind::notes, flood_instant::past, flood_clock::creeping},
     {PAST, "sent more than 256 notes"}},
    {"trace_records_at_its_clock",
     {flood_kind::traces, flood_instant::plausible, flood_clock::fixed},
     {"trace records in one run (65536, "}},
    {"trace_records_at_its_creeping_clock",
     {flood_kind::traces, flood_instant::plausible, flood_clock::creeping},
     {"trace records in one run (65536, "}},
    {"trace_records_far_in_the_future", {flood_kind::traces, flood_instant::far_future, flood_clock::creeping}, {REACH}},
    {"trace_records_in_the_past",
     {flood_kind::traces, flood_instant::past, flood_clock::fixed},
     {PAST, "trace records in one run (65536, "}},
    {"console_at_its_clock",
     {flood_kind::console, flood_instant::plausible, flood_clock::fixed},
     {"console bytes, more than the 1048576"}},
    {"console_at_its_creeping_clock",
     {flood_kind::console, flood_instant::plausible, flood_clock::creeping},
     {"console bytes, more than the 1048576"}},
    {"console_far_in_the_future", {flood_kind::console, flood_instant::far_future, flood_clock::fixed}, {REACH}},
    {"console_in_the_past",
     {flood_kind::console, flood_instant::past, flood_clock::creeping},
     {PAST, "console bytes, more than the 1048576"}},
};

// What a run in a child of the test ended with, and the peak of the largest
// process of the run: the bench or any station (wait4 gives the child's own
// peak or its reaped children's, whichever is larger).
struct flood_outcome {
    int end = -1;
    int exit_status = -1;
    std::string error;
    long peak_kib = 0;
};

flood_outcome run_apart(const scenario& sc, const session_options& options) {
    flood_outcome out;
    int fds[2];
    if (pipe(fds) != 0)
        return out;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        auto op = make_operator(sc.op);
        const run_record r = run_session(sc, *op, nullptr, options);
        const std::string text =
            std::to_string(static_cast<int>(r.end)) + " " + std::to_string(exit_status_of(r)) + " " + r.error;
        const bool written =
            whole_io(text.size(), [&](std::size_t done) { return write(fds[1], text.data() + done, text.size() - done); });
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) // ends with the run: its timeout bounds it
        text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return out;
    out.peak_kib = usage.ru_maxrss;
    std::istringstream in(text);
    in >> out.end >> out.exit_status;
    std::getline(in >> std::ws, out.error);
    return out;
}

const char* const ROLES[] = {"slave", "master"};
const char* const PROGRAMS[] = {"slave_station", "master_station"};

using flood_param = std::tuple<flood_case, std::size_t, bool>; // the flood, the flooder, one process

class session_flood : public testing::TestWithParam<flood_param> {};

TEST_P(session_flood, the_flooder_is_named_first_and_nothing_grows) {
    const auto& [c, flooder, one_process] = GetParam();
    program_dir dir;
    if (one_process)
        dir.link_real("station_host");
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string program = std::string(PROGRAMS[i]) + (one_process ? ".so" : "");
        if (i != flooder)
            dir.link_real(program);
        else
            dir.link(program, one_process ? KIT_FLOODING_PROGRAM : KIT_HOSTILE);
    }
    scenario sc = default_scenario();
    sc.stations[flooder].machine_type = machine_type_for(c.what);
    session_options options = bench_options();
    options.station_dir = dir.path;
    options.stall_seconds = 2;    // a flood the rules miss shows as a stall at the latest
    options.timeout_seconds = 60; // or as a run that never ends
    const flood_outcome r = run_apart(sc, options);

    const std::string culprit = std::string("the ") + ROLES[flooder] + " ";
    EXPECT_EQ(r.end, static_cast<int>(run_end::station_failed)) << r.error;
    EXPECT_EQ(r.exit_status, EXIT_BENCH_ERROR);
    EXPECT_EQ(r.error.rfind(culprit, 0), 0u) << "expected the " << ROLES[flooder] << " to be named first: \""
                                             << r.error << "\"";
    if (one_process && (c.what.kind == flood_kind::link_chars || c.what.kind == flood_kind::frames)) {
        EXPECT_NE(r.error.find(in_turn(flooder)), std::string::npos)
            << "the message does not say the flooder held its turn: \"" << r.error << "\"";
    } else {
        bool told = false;
        for (const char* s : c.sent)
            told = told || r.error.find(s) != std::string::npos;
        EXPECT_TRUE(told) << "the message does not say what it sent: \"" << r.error << "\"";
    }
    EXPECT_GT(r.peak_kib, 0) << "no peak measured";
    EXPECT_LT(r.peak_kib, PEAK_KIB) << "KiB at the peak of the run's largest process";
}

INSTANTIATE_TEST_SUITE_P(
    floods, session_flood,
    testing::Combine(testing::ValuesIn(FLOODS), testing::Values(std::size_t{0}, std::size_t{1}),
                     testing::Values(false, true)),
    [](const testing::TestParamInfo<flood_param>& i) {
        return std::string(std::get<0>(i.param).name) + "_by_the_" + ROLES[std::get<1>(i.param)] +
               (std::get<2>(i.param) ? "_in_one_process" : "_in_its_own_process");
    });

} // namespace
