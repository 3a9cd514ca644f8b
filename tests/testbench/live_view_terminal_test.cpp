// The live view only where it can draw: a terminal type that cannot put the
// cursor anywhere (TERM=dumb) or clear the screen gets the plain output and
// a one-line note, as an unknown type does. First the terminfo check alone,
// then testbench itself on a pseudo-terminal.
#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testbench/terminal_type.h"
#include "tests/support/bounded_wait.h"
#include "tests/support/case_name.h"
#include "tests/testbench/bench_files.h"

namespace {

// Types every Debian system has (ncurses-base), and one it has not.
struct type_case {
    const char* name;
    const char* term;
    const char* why;
};

void PrintTo(const type_case& c, std::ostream* os) { *os << c.name; }

class terminal_type : public testing::TestWithParam<type_case> {};

TEST_P(terminal_type, says_why_the_view_cannot_draw) {
    EXPECT_EQ(why_the_view_cannot_draw(GetParam().term), GetParam().why);
}

const type_case TYPES[] = {
    {"xterm", "xterm", ""},
    {"vt100", "vt100", ""},
    {"dumb", "dumb", "the terminal type \"dumb\" cannot move the cursor"},
    {"unknown", "no-such-terminal", "the terminal type \"no-such-terminal\" is unknown"},
    {"unset", nullptr, "TERM is not set"},
    {"empty", "", "TERM is not set"},
    {"not_shown_raw", "x\x1b[2J", "the terminal type \"x\\x1B[2J\" is unknown"},
};

INSTANTIATE_TEST_SUITE_P(live_view, terminal_type, testing::ValuesIn(TYPES), case_name{});

// testbench on a pseudo-terminal of 80x24 with TERM as given, unpaced and
// not waiting at the end: what came on the terminal and on standard error
// (a pipe of its own).
struct on_terminal {
    int status = -1;
    std::string screen;
    std::string err;
};

on_terminal run_on_terminal(const char* term) {
    on_terminal o;
    int err_pipe[2];
    if (pipe(err_pipe) != 0)
        return o;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    int master = -1;
    const std::string bench = bench_files::testbench_path();
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        return o;
    if (pid == 0) {
        dup2(err_pipe[1], STDERR_FILENO);
        close(err_pipe[0]);
        close(err_pipe[1]);
        setenv("TERM", term, 1);
        execl(bench.c_str(), "testbench", "--speed", "max", "--no-wait", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err_pipe[1]);
    {
        // Both ends close when testbench ends: a hang is the bound's to catch.
        const bounded_wait::wait_bound bound(bounded_wait::WAIT_SECONDS, std::string("testbench on a terminal of type ") + term);
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0)
                o.screen.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                break; // EIO: the terminal's other side is closed
        }
        for (;;) {
            const ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
            if (n > 0)
                o.err.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
    }
    close(master);
    close(err_pipe[0]);
    const int w = bounded_wait::wait_child(pid, bounded_wait::WAIT_SECONDS, "testbench");
    o.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return o;
}

struct view_case {
    const char* name;
    const char* term;
    bool view;        // the live view drew
    const char* note; // standard error
};

void PrintTo(const view_case& c, std::ostream* os) { *os << c.name; }

class testbench_on_a_terminal : public testing::TestWithParam<view_case> {};

TEST_P(testbench_on_a_terminal, shows_the_view_only_where_it_can_draw) {
    const view_case& c = GetParam();
    ASSERT_EQ(access(bench_files::testbench_path().c_str(), X_OK), 0) << "no testbench at " << bench_files::testbench_path();
    const on_terminal o = run_on_terminal(c.term);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, c.note);
    // The view's key hints, never in the plain output; a dumb terminal given
    // the view gets them with the rest of it in one run of text.
    EXPECT_EQ(o.screen.find("q quit") != std::string::npos, c.view) << (c.view ? "no view drew" : "the view drew") << ":\n" << o.screen;
    EXPECT_EQ(o.screen.find('\x1b') != std::string::npos, c.view) << "escape sequences on the terminal";
    // The plain output follows the view, or stands alone.
    EXPECT_NE(o.screen.find("==== slave ===="), std::string::npos) << o.screen;
    EXPECT_NE(o.screen.find("every check passed"), std::string::npos) << o.screen;
}

const view_case VIEWS[] = {
    {"xterm", "xterm", true, ""},
    {"dumb", "dumb", false, "testbench: no live view (the terminal type \"dumb\" cannot move the cursor); plain output\n"},
    {"unknown", "no-such-terminal", false, "testbench: no live view (the terminal type \"no-such-terminal\" is unknown); plain output\n"},
};

INSTANTIATE_TEST_SUITE_P(live_view, testbench_on_a_terminal, testing::ValuesIn(VIEWS), case_name{});

} // namespace
