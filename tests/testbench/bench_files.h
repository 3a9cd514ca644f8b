#pragma once
// What the tests of the testbench executable need around it: where the build
// put it, and a file's bytes.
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

} // namespace bench_files
