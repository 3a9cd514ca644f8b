// Every built-in and catalog scenario, run through the testbench executable,
// gives the trace digest, virtual time, exit status, report and recording it
// gave when its golden under tests/golden/digests was written. A change of
// the bench that moves any of them has changed what a run does.
//
// KIT_UPDATE_GOLDENS=1 rewrites the goldens; the diff then says which
// scenarios moved and in what. The report's digest leaves out its
// command_line, which names where the test ran.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testbench/campaign/catalog.h"
#include "testbench/scenario/scenarios.h"
#include "tests/testbench/bench_files.h"

using namespace sim;

namespace {

using bench_files::slurp;
using bench_files::testbench_path;

std::string sha256_hex(const std::string& bytes) {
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

bool updating() {
    const char* v = std::getenv("KIT_UPDATE_GOLDENS");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

std::vector<std::string> every_scenario() {
    std::vector<std::string> names;
    for (const scenario_info& s : builtin_scenarios())
        names.emplace_back(s.name);
    for (const catalog_entry& e : fault_catalog_entries())
        names.push_back(e.name);
    return names;
}

class scenario_digest : public testing::TestWithParam<std::string> {};

TEST_P(scenario_digest, is_as_recorded) {
    const std::string& name = GetParam();
    char pattern[] = "/tmp/scenario_digest_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string cmd = "'" + testbench_path() + "' --plain --scenario '" + name + "' --json '" + dir +
                            "/r.json' --record '" + dir + "/r.cast' </dev/null >/dev/null 2>'" + dir + "/err'";
    const int w = std::system(cmd.c_str());
    nlohmann::json report = nlohmann::json::parse(slurp(dir + "/r.json"), nullptr, false);
    const std::string record = slurp(dir + "/r.cast");
    const std::string err = slurp(dir + "/err");
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(w)) << name << " did not exit";
    ASSERT_TRUE(report.is_object()) << name << ": no JSON report\n" << err;
    // The command line names this build's directory and a fresh temporary
    // one: the report's digest is of everything else.
    ASSERT_TRUE(report.contains("command_line")) << name;
    report.erase("command_line");

    std::ostringstream seen;
    seen << "exit_status " << WEXITSTATUS(w) << "\n"
         << "end " << report["end"].get<std::string>() << "\n"
         << "virtual_time_us " << report["virtual_time_us"].get<std::uint64_t>() << "\n"
         << "trace_sha256 " << report["trace_sha256"].get<std::string>() << "\n"
         << "report_sha256 " << sha256_hex(report.dump()) << "\n"
         << "record_sha256 " << sha256_hex(record) << "\n";

    const std::string path = std::string(KIT_GOLDEN_DIR) + "/digests/" + name + ".txt";
    if (updating()) {
        std::filesystem::create_directories(std::string(KIT_GOLDEN_DIR) + "/digests");
        std::ofstream(path, std::ios::binary) << seen.str();
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << "no digest recorded for " << name << " (KIT_UPDATE_GOLDENS=1 writes it)";
    EXPECT_EQ(seen.str(), slurp(path)) << "scenario " << name << " no longer runs as recorded in " << path;
}

INSTANTIATE_TEST_SUITE_P(every, scenario_digest, testing::ValuesIn(every_scenario()),
                         [](const testing::TestParamInfo<std::string>& i) {
                             std::string n = i.param;
                             for (char& c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

} // namespace
