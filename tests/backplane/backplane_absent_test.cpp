// A station program started by hand, not by the bench, finds no backplane:
// it says so in one line on standard error, writes nothing on its console
// and ends with status 2.
#include <gtest/gtest.h>

#include "tests/support/bounded_wait.h"

#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct absent_case {
    const char* name;
    const char* program;
    bool descriptor_3_open; // something else than a backplane sits at descriptor 3
};

void PrintTo(const absent_case& c, std::ostream* os) { *os << c.name; }

// Reads until the end of the stream or an error; on a pipe the end comes only once every copy of
// its write end is closed.
std::string read_all(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

class station_without_bench : public testing::TestWithParam<absent_case> {};

TEST_P(station_without_bench, says_where_it_runs_and_ends_with_status_2) {
    const absent_case& c = GetParam();
    const std::string path = std::string(KIT_STATION_DIR) + "/" + c.program;
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(3);
        if (c.descriptor_3_open) {
            int fd = open("/dev/null", O_RDWR);
            if (fd != 3) {
                dup2(fd, 3);
                close(fd);
            }
        }
        execl(path.c_str(), c.program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    // What it says fits the pipes: it can end before they are read, and once
    // it has ended every read comes to the end of its pipe.
    const int status = bounded_wait::wait_child(pid, bounded_wait::WAIT_SECONDS, c.program);
    const std::string console = read_all(out[0]);
    const std::string said = read_all(err[0]);
    close(out[0]);
    close(err[0]);
    ASSERT_TRUE(WIFEXITED(status)) << c.program << " did not exit";
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(said, std::string(c.program) +
                        ": this program runs on the virtual test bench (start it with testbench): no backplane at "
                        "descriptor 3\n");
    EXPECT_EQ(console, "") << c.program << " wrote on its console";
}

INSTANTIATE_TEST_SUITE_P(programs, station_without_bench,
                         testing::Values(absent_case{"slave_nothing_at_3", "slave_station", false},
                                         absent_case{"slave_a_file_at_3", "slave_station", true},
                                         absent_case{"master_nothing_at_3", "master_station", false},
                                         absent_case{"master_a_file_at_3", "master_station", true},
                                         absent_case{"card_only_nothing_at_3", "card_station", false}),
                         [](const testing::TestParamInfo<absent_case>& i) { return std::string(i.param.name); });

} // namespace
