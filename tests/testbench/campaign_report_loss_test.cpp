// No report is ever lost, through the testbench executable: a campaign,
// a merge and a session write their reports whole or not at all, "-" is
// standard output, one path for two reports and a report over an input are
// refused before anything runs, a reader gone from standard output costs
// the printing and not the reports, and a file past ulimit -f is told with
// its path and leaves no temporary file. Each row is one way a report was
// lost before.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/bounded_wait.h"
#include "tests/support/case_name.h"
#include "tests/testbench/bench_files.h"

namespace {

namespace fs = std::filesystem;
using bench_files::slurp;

// How the executable is started: its standard output a file, or a pipe
// nobody reads any more; its file size limit in bytes (0: none), which its
// standard output and error files are held to too.
struct start {
    bool reader_gone = false;
    rlim_t file_limit = 0;
};

class report_loss : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/report_loss_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directory(path("run"));
    }
    void TearDown() override { fs::remove_all(dir); }

    // Paths under run/ hold the reports; the output files lie beside it.
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string at(std::string args) const {
        for (std::size_t a = args.find('@'); a != std::string::npos; a = args.find('@'))
            args.replace(a, 1, path("run"));
        return args;
    }

    struct outcome {
        int status = -1; // exit status, or 128 + the signal that ended it
        std::string out, err;
    };

    // testbench with the words of args (split at blanks), stdin from /dev/null.
    outcome testbench(const std::string& args, const start& how = {}) {
        std::vector<std::string> words{bench_files::testbench_path()};
        const std::string all = at(args);
        for (std::size_t from = 0; from < all.size();) {
            const std::size_t blank = all.find(' ', from);
            words.push_back(all.substr(from, blank - from));
            from = blank == std::string::npos ? all.size() : blank + 1;
        }
        int ends[2] = {-1, -1};
        if (how.reader_gone && pipe(ends) != 0)
            return {};
        const std::string out = path("out.txt"), err = path("err.txt");
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            const int in = open("/dev/null", O_RDONLY);
            const int o = how.reader_gone ? ends[1] : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            if (how.reader_gone)
                close(ends[0]);
            if (how.file_limit > 0) {
                const rlimit limit{how.file_limit, how.file_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::vector<char*> argv;
            for (std::string& w : words)
                argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (how.reader_gone) {
            close(ends[0]); // nobody reads: every write there fails
            close(ends[1]);
        }
        const int w = bounded_wait::wait_child(pid, bounded_wait::WAIT_SECONDS, "testbench " + args);
        outcome o;
        o.status = WIFEXITED(w) ? WEXITSTATUS(w) : WIFSIGNALED(w) ? 128 + WTERMSIG(w) : -1;
        o.out = how.reader_gone ? "" : slurp(out);
        o.err = slurp(err);
        return o;
    }

    void put(const std::string& name, const std::string& text) const { std::ofstream(path("run/" + name), std::ios::binary) << text; }
    std::string report(const std::string& name) const { return slurp(path("run/" + name)); }
    // Every file under run/, so that a temporary left behind shows.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(path("run")))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The two shards of a campaign of two catalog entries, as run/s1.json and run/s2.json.
    void make_shards() {
        for (const char* k : {"1", "2"})
            ASSERT_NE(testbench(std::string("campaign --only healthy --only irq-dead --shard ") + k + "/2 --json @/s" + k + ".json").status,
                      2);
    }

    std::string dir;
};

bool is_json(const std::string& text) { return !text.empty() && !nlohmann::json::parse(text, nullptr, false).is_discarded(); }

// What a report file must be after the command.
enum class after { kept, json, xml, absent };

struct loss_case {
    const char* name;
    bool shards;                    // make run/s1.json and run/s2.json first
    std::vector<std::string> old;   // files under run/ that hold "old" before the command
    const char* args;               // @ is run/
    start how;
    int status;                     // -1: any but 2
    const char* saying;             // in the standard error; "" for nothing asked
    std::map<std::string, after> reports;
    bool out_is_json = false;       // the standard output is one JSON document
};
void PrintTo(const loss_case& c, std::ostream* os) { *os << c.name; }

class losing_no_report : public report_loss, public testing::WithParamInterface<loss_case> {};

TEST_P(losing_no_report, in_any_of_the_ways_one_was_lost) {
    const loss_case& c = GetParam();
    if (c.shards)
        make_shards();
    std::map<std::string, std::string> before;
    for (const std::string& name : c.old)
        put(name, "old");
    for (const std::string& name : files())
        before[name] = report(name);
    const outcome o = testbench(c.args, c.how);
    if (c.status < 0) {
        EXPECT_NE(o.status, 2) << o.err;
    } else {
        EXPECT_EQ(o.status, c.status) << o.err;
    }
    std::string saying = at(c.saying);
    EXPECT_NE(o.err.find(saying), std::string::npos) << o.err;
    for (const auto& [name, want] : c.reports) {
        const std::string text = report(name);
        if (want == after::kept) {
            EXPECT_EQ(text, before.at(name)) << name;
        } else if (want == after::json) {
            EXPECT_TRUE(is_json(text)) << name << ": " << text.substr(0, 200);
        } else if (want == after::xml) {
            EXPECT_EQ(text.rfind("<?xml", 0), 0u) << name << ": " << text.substr(0, 200);
        } else {
            EXPECT_FALSE(fs::exists(path("run/" + name))) << name;
        }
    }
    if (c.out_is_json) {
        EXPECT_TRUE(is_json(o.out)) << o.out.substr(0, 300);
    }
    for (const std::string& name : files())
        EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
}

const loss_case LOSSES[] = {
    {"two_reports_to_one_path", false, {"x"}, "campaign --only healthy --json @/x --junit @/x", {}, 2,
     "--json and --junit both go to \"@/x\": give each report a file of its own", {{"x", after::kept}}},
    {"json_to_standard_output", false, {}, "campaign --only healthy --json -", {}, 0, "", {{"-", after::absent}}, true},
    {"merge_json_to_standard_output", true, {}, "campaign merge --json - @/s1.json @/s2.json", {}, -1, "", {{"-", after::absent}}, true},
    {"merge_over_its_shard", true, {}, "campaign merge --json @/s1.json @/s1.json @/s2.json", {}, 2,
     "the --json report would overwrite \"@/s1.json\"", {{"s1.json", after::kept}}},
    {"merge_two_reports_to_one_path", true, {"m"}, "campaign merge --json @/m --html @/m @/s1.json @/s2.json", {}, 2,
     "--json and --html both go to \"@/m\"", {{"m", after::kept}}},
    {"campaign_reader_gone", false, {}, "campaign --only healthy --only irq-dead --json @/r.json --junit @/r.xml", {true, 0}, -1, "",
     {{"r.json", after::json}, {"r.xml", after::xml}}},
    {"merge_reader_gone", true, {}, "campaign merge --json @/m.json @/s1.json @/s2.json", {true, 0}, -1, "", {{"m.json", after::json}}},
    {"session_reader_gone", false, {}, "--plain --json @/r.json", {true, 0}, 0, "", {{"r.json", after::json}}},
    {"session_past_the_file_limit", false, {"big.json"}, "--plain --json @/big.json --html @/p.html", {false, 1024}, 2,
     "cannot write the --json report to \"@/big.json\": File too large", {{"big.json", after::kept}, {"p.html", after::absent}}},
    {"campaign_past_the_file_limit", false, {"c.html"}, "campaign --only healthy --html @/c.html", {false, 1024}, 2,
     "cannot write the --html report to \"@/c.html\": File too large", {{"c.html", after::kept}}},
    {"a_report_over_a_file_of_proc", false, {}, "campaign --only healthy --html /proc/version", {}, 2,
     "cannot write the --html report to \"/proc/version\": a report is made beside its file and renamed over it, and the folder "
     "\"/proc\" takes no new file",
     {}},
};

INSTANTIATE_TEST_SUITE_P(cases, losing_no_report, testing::ValuesIn(LOSSES), case_name{});

// A campaign ended while it runs: killed, it leaves the report that was
// there; stopped by Ctrl-C with its reader gone (`| tail`, and Ctrl-C
// reaches both), it writes its reports of the runs it finished.
struct ending_case {
    const char* name;
    int signal;
    bool reader_gone;
    bool report_rewritten; // false: "old" stays
};
void PrintTo(const ending_case& c, std::ostream* os) { *os << c.name; }

class ended_while_running : public report_loss, public testing::WithParamInterface<ending_case> {};

TEST_P(ended_while_running, leaves_the_old_report_or_a_whole_new_one) {
    const ending_case& c = GetParam();
    put("c.json", "old");
    int err_pipe[2], out_pipe[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    ASSERT_EQ(pipe(out_pipe), 0);
    const std::string json = path("run/c.json");
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(err_pipe[1], 2);
        dup2(out_pipe[1], 1);
        close(err_pipe[0]);
        close(out_pipe[0]);
        const std::string tb = bench_files::testbench_path();
        execl(tb.c_str(), tb.c_str(), "campaign", "--random", "100000", "-j", "1", "--json", json.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err_pipe[1]);
    close(out_pipe[1]);
    if (c.reader_gone)
        close(out_pipe[0]);
    {
        // Its first line says it runs; then it is ended.
        const bounded_wait::wait_bound bound(bounded_wait::WAIT_SECONDS, "the campaign's first line of progress");
        std::string line;
        char ch;
        while (line.find('\n') == std::string::npos && read(err_pipe[0], &ch, 1) == 1)
            line += ch;
        ASSERT_EQ(line.rfind("campaign: 100000 runs", 0), 0u) << line;
    }
    kill(pid, c.signal);
    const int w = bounded_wait::wait_child(pid, bounded_wait::WAIT_SECONDS, "the campaign ended by a signal");
    close(err_pipe[0]);
    if (!c.reader_gone)
        close(out_pipe[0]);
    if (c.report_rewritten) {
        EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 2) << w;
        const nlohmann::json doc = nlohmann::json::parse(report("c.json"), nullptr, false);
        ASSERT_TRUE(doc.is_object()) << report("c.json").substr(0, 200);
        EXPECT_TRUE(doc.contains("stopped"));
    } else {
        EXPECT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == c.signal) << w;
        EXPECT_EQ(report("c.json"), "old");
    }
    EXPECT_EQ(files(), std::vector<std::string>{"c.json"}) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(signals, ended_while_running,
                         testing::Values(ending_case{"killed", SIGKILL, false, false},
                                         ending_case{"interrupted_with_its_reader_gone", SIGINT, true, true}),
                         case_name{});

} // namespace
