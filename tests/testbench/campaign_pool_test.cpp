// Where a campaign's items come from and the pool that runs them: items made
// one at a time from their source, shards that cut a campaign into disjoint
// slices, workers that live for many runs and are replaced when they die,
// and a campaign stopped by a signal that keeps every run it finished.
// Stand-in runners only: no station program is involved.
#include <csignal>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testbench/campaign/campaign_random.h"
#include "testbench/campaign/judging.h"
#include "testbench/campaign/worker_pool.h"
#include "testbench/reports/reports.h"
#include "tests/support/case_name.h"
#include "tests/testbench/campaign_support.h"

using namespace campaign_support;

namespace {

// Keeps the order given and allows a name more than once, so an item's position is the position of
// its name. The stopping tests rely on that.
std::vector<campaign_item> items_named(const std::vector<std::string>& names) {
    std::vector<campaign_item> items;
    for (const std::string& n : names)
        items.push_back(catalog_item(entry(n.c_str())));
    return items;
}

// Positions count here: "switch-stuck-down" is at 3 and "slave-q9" at 6, and tests below expect
// certain runs before and after them. Reordering the list means changing those numbers.
const std::vector<std::string> EIGHT = {"healthy",  "irq-dead", "master-absent", "switch-stuck-down",
                                        "cpu-stuck-0", "acks-lost", "slave-q9",      "buffer-no-fall-escapes"};

// ---- sources -----------------------------------------------------------------------

struct order_case {
    const char* name;
    std::vector<std::size_t> positions;
};

void PrintTo(const order_case& c, std::ostream* os) { *os << c.name; }

class random_source_order : public testing::TestWithParam<order_case> {};

// Both sides use the same count and seed, so item p has to come out the same whichever items were
// made before it.
TEST_P(random_source_order, makes_each_item_as_the_whole_draw_does) {
    const std::vector<campaign_item> whole = random_items(30, 11);
    std::unique_ptr<item_source> lazy = random_source(30, 11);
    // Fatal on a mismatch, because the positions below index the whole draw.
    ASSERT_EQ(lazy->size(), whole.size());
    for (std::size_t p : GetParam().positions) {
        const campaign_item item = lazy->make(p);
        EXPECT_EQ(item.name, whole[p].name);
        EXPECT_EQ(item.fault, whole[p].fault) << item.name;
        EXPECT_EQ(item.fault_class, whole[p].fault_class) << item.name;
        EXPECT_EQ(expected_summary(item), expected_summary(whole[p])) << item.name;
        EXPECT_EQ(item.run.description, whole[p].run.description) << item.name;
        EXPECT_EQ(item.run.seed, whole[p].run.seed) << item.name;
    }
}

// Besides the plain order, the cases skip ahead, go backwards and ask for the same position twice,
// which a source that merely drew the next item would get wrong.
const order_case ORDERS[] = {
    {"ascending", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"every_fourth_from_the_third", {2, 6, 10, 14, 18, 22, 26}},
    {"from_the_end", {29, 20, 11, 3, 0}},
    {"the_same_twice", {5, 5, 6, 6}},
};

INSTANTIATE_TEST_SUITE_P(positions, random_source_order, testing::ValuesIn(ORDERS), case_name{});

struct shard_case {
    const char* name;
    std::size_t items;
    std::size_t shards;
};

void PrintTo(const shard_case& c, std::ostream* os) { *os << c.name; }

class shards : public testing::TestWithParam<shard_case> {};

// Shards are numbered from 1. Counting how often each position turns up shows both faults of a
// cut: 0 is an item lost, 2 an item run by two shards.
TEST_P(shards, hold_every_item_of_the_campaign_once) {
    const shard_case& c = GetParam();
    const std::vector<campaign_item> whole = random_items(c.items, 3);
    std::vector<int> seen(c.items, 0);
    for (std::size_t k = 1; k <= c.shards; ++k) {
        shard_items shard(random_source(c.items, 3), k, c.shards);
        for (std::size_t i = 0; i < shard.size(); ++i) {
            const std::size_t p = shard.whole_position(i);
            // Fatal, because the position is used as an index on the next lines.
            ASSERT_LT(p, c.items) << "shard " << k << " item " << i;
            ++seen[p];
            EXPECT_EQ(shard.make(i).name, whole[p].name) << "shard " << k;
        }
    }
    for (std::size_t p = 0; p < c.items; ++p)
        EXPECT_EQ(seen[p], 1) << whole[p].name;
}

// 13 items over 4 shards cannot be cut evenly, and 3 items over 5 leave at least two shards empty,
// for which the inner loop does nothing.
const shard_case SHARD_CUTS[] = {
    {"one_shard", 10, 1},       {"even", 12, 4},         {"uneven", 13, 4},
    {"more_shards_than_items", 3, 5}, {"one_item_each", 7, 7},
};

INSTANTIATE_TEST_SUITE_P(cuts, shards, testing::ValuesIn(SHARD_CUTS), case_name{});

TEST(catalog_source, gives_the_entries_named_in_their_order_or_says_which_it_lacks) {
    catalog_pick all = catalog_source();
    ASSERT_EQ(all.error, "");
    EXPECT_EQ(all.items->size(), fault_catalog_entries().size());
    EXPECT_EQ(all.items->make(1).name, fault_catalog_entries()[1].name);

    // The names are given against a different order than EIGHT uses, to show that the request
    // decides the order of the items.
    catalog_pick two = catalog_source({"irq-dead", "healthy"});
    ASSERT_EQ(two.error, "");
    ASSERT_EQ(two.items->size(), 2u);
    EXPECT_EQ(two.items->make(0).name, "irq-dead");
    EXPECT_EQ(two.items->make(1).name, "healthy");

    // One unknown name refuses the whole pick: there are no items at all, although "healthy"
    // exists.
    catalog_pick none = catalog_source({"healthy", "no-such-entry"});
    EXPECT_EQ(none.items, nullptr);
    EXPECT_EQ(none.error, "no scenario \"no-such-entry\" in the catalog (testbench faults lists them)");
}

// ---- workers --------------------------------------------------------------------------

// Shows each scenario as its entry expects, and which process ran it (in
// the error text, which judging leaves alone for a run that halted).
observed_outcome told_by_its_process(const scenario& s) {
    observed_outcome o = as_expected(entry(s.name.c_str()).expect);
    o.error = std::to_string(getpid());
    return o;
}

TEST(workers, each_runs_many_scenarios_of_the_campaign) {
    std::vector<std::string> names;
    // Three rounds of eight names make 24 runs for 3 workers, so each process has to be used
    // again.
    for (int i = 0; i < 3; ++i)
        names.insert(names.end(), EIGHT.begin(), EIGHT.end());
    const std::vector<campaign_result> results = run_campaign(items_named(names), 3, told_by_its_process);
    ASSERT_EQ(results.size(), names.size());
    std::set<std::string> processes;
    for (const campaign_result& r : results) {
        EXPECT_TRUE(r.matches()) << r.item.name;
        processes.insert(r.observed.error);
    }
    // An upper bound and not an exact count, because a quick worker may take the runs another
    // would have had.
    EXPECT_LE(processes.size(), 3u) << "a worker per run, not per job";
    EXPECT_EQ(processes.count(std::to_string(getpid())), 0u) << "a run in the campaign's own process";
}

TEST(workers, one_that_dies_in_a_run_fails_that_run_only_and_another_takes_its_place) {
    const std::vector<campaign_result> results = run_campaign(items_named(EIGHT), 1, [](const scenario& s) {
        // SIGKILL cannot be caught, so the worker has no chance to report anything about this run.
        if (s.name == "switch-stuck-down")
            std::raise(SIGKILL);
        return told_by_its_process(s);
    });
    ASSERT_EQ(results.size(), EIGHT.size());
    std::set<std::string> processes;
    for (const campaign_result& r : results) {
        if (r.item.name == "switch-stuck-down") {
            EXPECT_FALSE(r.observed.ran);
            EXPECT_EQ(r.observed.error, "the run's process was killed by signal 9 (Killed)");
            continue;
        }
        EXPECT_TRUE(r.matches()) << r.item.name;
        processes.insert(r.observed.error);
    }
    // With one job the runs go one after another: the first worker makes the three before the
    // death, its replacement the four after it.
    EXPECT_EQ(processes.size(), 2u) << "the worker before the death and the one after it";
    EXPECT_EQ(campaign_exit_status(results), EXIT_BENCH_ERROR);
}

// What a worker sends up its pipe is what its run showed: the duration to the
// nanosecond, the texts as the reports print them (UTF-8).
TEST(workers, hand_on_the_observation_of_their_run) {
    const std::vector<campaign_result> results = run_campaign(items_named({"firmware-silent-transmit"}), 1, [](const scenario& s) {
        observed_outcome o = as_expected(entry(s.name.c_str()).expect);
        // More than 32 bits can hold (4,294,967,295) and not a round number, so both a narrowed
        // and a rounded duration would show.
        o.duration = 6'123'456'789;
        // The last byte opens a two-byte UTF-8 sequence that never finishes. It comes back as EF
        // BF BD, the replacement character U+FFFD, while the rest of the line is unchanged.
        o.master_screen = {"", "data error at 3 d - \xC3"};
        o.master_reverse = {"", "####"};
        return o;
    });
    ASSERT_EQ(results.size(), 1u);
    const observed_outcome& o = results[0].observed;
    const observed_outcome sent = as_expected(entry("firmware-silent-transmit").expect);
    EXPECT_TRUE(results[0].matches()) << testing::PrintToString(results[0].differences);
    EXPECT_EQ(o.duration, 6'123'456'789u);
    EXPECT_EQ(o.rows, sent.rows);
    EXPECT_EQ(o.cells, sent.cells);
    EXPECT_EQ(o.master_row20, sent.master_row20);
    EXPECT_EQ(o.master_screen, (std::vector<std::string>{"", "data error at 3 d - \xEF\xBF\xBD"}));
    EXPECT_EQ(o.master_reverse, (std::vector<std::string>{"", "####"}));
}

// ---- stopping ----------------------------------------------------------------------------

struct stop_case {
    const char* name;
    int signal;
    int jobs;
};

void PrintTo(const stop_case& c, std::ostream* os) { *os << c.name; }

class stopping : public testing::TestWithParam<stop_case> {};

// Read inside the worker process, so it has to be set before run_campaign starts its workers.
int stop_with = 0;

// The run of "slave-q9" signals the campaign and never ends by itself.
observed_outcome stops_the_campaign_at_slave_q9(const scenario& s) {
    // The parent of a worker is the campaign's process. pause returns after a handled signal,
    // hence the loop: the worker ends only when it is killed.
    if (s.name == "slave-q9") {
        ::kill(::getppid(), stop_with);
        for (;;)
            ::pause();
    }
    return as_expected(entry(s.name.c_str()).expect);
}

TEST_P(stopping, a_campaign_keeps_the_runs_it_finished_and_leaves_no_worker) {
    const stop_case& c = GetParam();
    stop_with = c.signal;
    const std::vector<campaign_item> items = items_named(EIGHT);
    listed_items source(items);
    std::vector<std::size_t> handed_on;
    // The sink is told each finished run's position in the source and returns true to let the
    // campaign go on.
    const campaign_end end = run_campaign(source, c.jobs, stops_the_campaign_at_slave_q9, [&](std::size_t position, campaign_result&& r) {
        EXPECT_TRUE(r.matches()) << r.item.name;
        handed_on.push_back(position);
        return true;
    });
    EXPECT_EQ(end.signal, c.signal);
    EXPECT_TRUE(end.stopped());
    EXPECT_EQ(end.finished, handed_on.size());
    const std::size_t q9 = 6;
    for (std::size_t p : handed_on)
        EXPECT_NE(p, q9) << "the run that was stopped is not a finished one";
    // With several jobs the runs beside "slave-q9" may or may not finish before the stop, so only
    // the single job allows an exact list.
    if (c.jobs == 1) {
        // One run at a time: exactly those before it.
        EXPECT_EQ(handed_on, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    }
    errno = 0;
    // With WNOHANG a child still running would give 0 and one that ended but was not collected its
    // process id; only -1 with ECHILD means that none is left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "a worker outlived its campaign";
    struct sigaction now{};
    // A null new action only reads the current one. The test expects the default because nothing
    // here installed a handler before the campaign.
    sigaction(c.signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the signal's handler before the campaign is not back";
}

const stop_case STOPS[] = {
    {"interrupt_one_job", SIGINT, 1},
    {"terminate_one_job", SIGTERM, 1},
    {"hang_up_one_job", SIGHUP, 1},
    {"terminate_three_jobs", SIGTERM, 3},
};

INSTANTIATE_TEST_SUITE_P(signals, stopping, testing::ValuesIn(STOPS), case_name{});

TEST(stopping, a_campaign_whose_sink_refuses_a_run_stops_there) {
    const std::vector<campaign_item> items = items_named(EIGHT);
    listed_items source(items);
    std::size_t taken = 0;
    // Accepts the first two runs and refuses the third. The refused run is counted in taken but
    // not in finished, hence 3 against 2.
    const campaign_end end = run_campaign(source, 1, told_by_its_process, [&](std::size_t, campaign_result&&) { return ++taken < 3; });
    EXPECT_TRUE(end.sink_refused);
    EXPECT_TRUE(end.stopped());
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.finished, 2u);
    EXPECT_EQ(taken, 3u) << "no run handed on after the refusal";
}

} // namespace
