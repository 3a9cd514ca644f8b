#pragma once
// What the tests of the testbench executable need around it: where the build
// put it, a file's bytes, and a campaign report less what tells how it was made.
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace bench_files {

// The tests live in <build>/tests and the programs in <build>/bin.
inline std::string testbench_path() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "testbench";
    std::string dir(self, static_cast<std::size_t>(n));
    dir = dir.substr(0, dir.find_last_of('/'));
    return dir + "/../bin/testbench";
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A campaign's JSON report as written, less its "provenance" member (the
// command line and the shards it was made from): what a merge of shards and
// the campaign made whole must agree on byte for byte. "" when the report
// has no provenance.
inline std::string without_provenance(const std::string& report) {
    const std::string key = "\n  \"provenance\": ";
    const std::size_t from = report.find(key);
    if (from == std::string::npos)
        return "";
    const std::size_t next = report.find("\n  \"", from + key.size()); // the next member of the document
    return report.substr(0, from) + (next == std::string::npos ? std::string() : report.substr(next));
}

} // namespace bench_files
