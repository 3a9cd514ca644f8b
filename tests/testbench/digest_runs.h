#pragma once
// Runs of the testbench executable as the digest tests make them, and what
// they compare: a run reduced to the lines of its golden under
// tests/golden/digests (exit status, end, virtual time, trace digest, and the
// digests of its JSON report and of its recording), with the trace as the
// bench's --trace file wrote it and the JSON report as text beside them, so
// that a digest that moved can be told by its line and its keys
// (digest_golden.h). A run may be pinned to some of the cores this process
// may use: the affinity is set in the child before it becomes testbench, so
// the bench and every station process it starts inherit it.
//
// KIT_UPDATE_GOLDENS=1 asks the tests to write their goldens instead of
// comparing with them. The report's digest leaves out its command_line,
// which names where the test ran.
//
// Needs libcrypto; digest_golden.h, which says where goldens lie, needs
// KIT_GOLDEN_DIR (the tests' golden directory).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/bounded_wait.h"
#include "tests/testbench/bench_files.h"

namespace digest_runs {

inline std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 15]);
    }
    return text;
}

inline bool updating_goldens() {
    const char* v = std::getenv("KIT_UPDATE_GOLDENS");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

// The cores this process may run on, lowest first; empty if it cannot tell.
inline std::vector<std::size_t> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<std::size_t> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (std::size_t c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            cpus.push_back(c);
    return cpus;
}

// n of them (all of them when there are fewer), from the slot-th on and
// round again: tests that run side by side, each with a slot of its own, are
// pinned to cores of their own where the machine has enough.
inline std::vector<std::size_t> some_allowed_cpus(std::size_t n, std::size_t slot) {
    const std::vector<std::size_t> all = allowed_cpus();
    std::vector<std::size_t> cpus;
    for (std::size_t i = 0; i < n && i < all.size(); ++i)
        cpus.push_back(all[(slot + i) % all.size()]);
    return cpus;
}

// A fresh directory under /tmp, removed with its contents when done with.
class temp_dir {
public:
    explicit temp_dir(const char* what) {
        std::string pattern = std::string("/tmp/") + what + "_XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~temp_dir() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    bool made() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The status a child that could not be pinned or started exits with, having
// said why on its standard error.
constexpr int CHILD_SETUP_FAILED = 125;

// Runs testbench with args, standard input from /dev/null, standard output
// to out_path and standard error to err_path; when cpus is not empty, on
// those cores only. Returns the wait status, or -1 when no process started
// or it did not end within bounded_wait's bound (the test has failed).
inline int run_testbench(const std::vector<std::string>& args, const std::vector<std::size_t>& cpus, const std::string& out_path,
                         const std::string& err_path) {
    const std::string program = bench_files::testbench_path();
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t c : cpus)
        CPU_SET(c, &set);
    static const char PIN_FAILED[] = "determinism test: sched_setaffinity failed\n";
    static const char EXEC_FAILED[] = "determinism test: exec of testbench failed\n";

    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        setpgid(0, 0);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(CHILD_SETUP_FAILED);
        if (!cpus.empty() && sched_setaffinity(0, sizeof set, &set) != 0) {
            ssize_t ignored = write(2, PIN_FAILED, sizeof PIN_FAILED - 1);
            (void)ignored;
            _exit(CHILD_SETUP_FAILED);
        }
        execv(program.c_str(), argv.data());
        ssize_t ignored = write(2, EXEC_FAILED, sizeof EXEC_FAILED - 1);
        (void)ignored;
        _exit(CHILD_SETUP_FAILED);
    }
    setpgid(pid, pid); // as the child does: what the bench starts goes with it if it must be stopped
    std::string what = "testbench";
    for (const std::string& a : args)
        what += " " + a;
    return bounded_wait::wait_child(pid, bounded_wait::WAIT_SECONDS, what);
}

struct digest_result {
    bool ok = false;     // the run exited and left a JSON report and a trace
    std::string lines;   // then: the lines its golden holds,
    std::string trace;   // the trace file, one JSON object a line,
    std::string report;  // and the JSON report without its command_line, a key a line
    std::string problem; // otherwise: what went wrong, with the bench's standard error
};

// The report as its golden holds it: every key sorted, two spaces a level,
// so that a diff of the goldens shows the keys that moved. Its digest is of
// the same report dumped compact, which reading this text back gives again.
inline std::string report_text(const nlohmann::json& report) { return report.dump(2) + "\n"; }
inline std::string report_digest(const nlohmann::json& report) { return sha256_hex(report.dump()); }

// Runs testbench --plain with args (which say what runs: --scenario NAME,
// --fault, --seed ...), on cpus when not empty, and reduces the run to the
// lines of its digest golden.
inline digest_result run_digest(const std::vector<std::string>& args, const std::vector<std::size_t>& cpus = {}) {
    digest_result result;
    const temp_dir dir("scenario_digest");
    if (!dir.made()) {
        result.problem = "no temporary directory";
        return result;
    }
    std::vector<std::string> all{"--plain"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--json", dir.file("r.json"), "--record", dir.file("r.cast"), "--trace", dir.file("r.trace")});
    const int w = run_testbench(all, cpus, "/dev/null", dir.file("err"));
    nlohmann::json report = nlohmann::json::parse(bench_files::slurp(dir.file("r.json")), nullptr, false);
    const std::string record = bench_files::slurp(dir.file("r.cast"));
    const std::string trace = bench_files::slurp(dir.file("r.trace"));
    const std::string err = bench_files::slurp(dir.file("err"));
    if (w == -1 || !WIFEXITED(w)) {
        result.problem = "testbench did not exit\n" + err;
        return result;
    }
    if (!report.is_object()) {
        result.problem = "no JSON report (exit status " + std::to_string(WEXITSTATUS(w)) + ")\n" + err;
        return result;
    }
    // The command line names this build's directory and a fresh temporary
    // one: the report's digest is of everything else.
    if (!report.contains("command_line")) {
        result.problem = "the JSON report has no command_line";
        return result;
    }
    report.erase("command_line");
    if (sha256_hex(trace) != report["trace_sha256"].get<std::string>()) {
        result.problem = "the trace file (" + std::to_string(trace.size()) + " bytes) does not hash to the report's trace_sha256";
        return result;
    }

    std::ostringstream seen;
    seen << "exit_status " << WEXITSTATUS(w) << "\n"
         << "end " << report["end"].get<std::string>() << "\n"
         << "virtual_time_us " << report["virtual_time_us"].get<std::uint64_t>() << "\n"
         << "trace_sha256 " << report["trace_sha256"].get<std::string>() << "\n"
         << "report_sha256 " << report_digest(report) << "\n"
         << "record_sha256 " << sha256_hex(record) << "\n";
    result.ok = true;
    result.lines = seen.str();
    result.trace = trace;
    result.report = report_text(report);
    return result;
}

} // namespace digest_runs
