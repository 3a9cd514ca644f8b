#pragma once
// Bounds for a test's waits on what it does not step itself: a child
// process, a thread, a condition that another thread makes true. A bound is
// a hang detector, far beyond what the wait takes on any machine and never a
// verdict on speed: a wait that reaches it fails the test and says what it
// waited for, where without it the test run would never end.
//
// - wait_child: waits for a child process for at most so many seconds; one
//   that outlives them fails the test, is stopped (SIGTERM to its process
//   group when it leads one, so that what it started goes too, then
//   SIGKILL) and reaped.
// - run_shell: std::system with that bound; the command runs in a process
//   group of its own.
// - wait_bound: a scope that must be left in time (threads joined, a spin on
//   another thread's progress). If it is not, the process writes what it
//   waited for on standard error and ends with status 1: nothing else can
//   take a thread out of a wait (CTest runs each test in a process of its own).
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bounded_wait {

// In wall seconds. A testbench run takes well under one, a campaign of the
// tests a few; under the sanitizers some ten times that. CTest's own limit
// on a test is 300 s.
inline constexpr int WAIT_SECONDS = 200;
inline constexpr int STOP_SECONDS = 10; // for a stopped child to go after SIGTERM

namespace detail {

inline char message[320];
inline std::size_t message_length = 0;

inline void on_alarm(int) {
    ssize_t ignored = write(STDERR_FILENO, message, message_length);
    (void)ignored;
    _exit(1);
}

// Waits until the child has ended (without reaping it) or `seconds` have
// passed; false when they passed, or when the kernel cannot tell (no pidfd).
inline bool ended_within(pid_t pid, int seconds, bool& could_tell) {
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    could_tell = fd >= 0;
    if (!could_tell)
        return false;
    pollfd p{static_cast<int>(fd), POLLIN, 0};
    int r;
    do
        r = poll(&p, 1, seconds * 1000);
    while (r < 0 && errno == EINTR);
    close(static_cast<int>(fd));
    return r > 0;
}

inline int reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}

} // namespace detail

// A scope that must be left within `seconds`, or the process ends saying
// that `what` did not happen. One at a time.
class wait_bound {
public:
    wait_bound(unsigned seconds, const std::string& what) {
        detail::message_length = static_cast<std::size_t>(
            std::snprintf(detail::message, sizeof detail::message, "\nbounded wait: %s within %u s; the test ends here\n",
                          what.c_str(), seconds));
        if (detail::message_length >= sizeof detail::message)
            detail::message_length = sizeof detail::message - 1;
        previous = std::signal(SIGALRM, detail::on_alarm);
        alarm(seconds);
    }
    ~wait_bound() {
        alarm(0);
        std::signal(SIGALRM, previous);
    }
    wait_bound(const wait_bound&) = delete;
    wait_bound& operator=(const wait_bound&) = delete;

private:
    void (*previous)(int) = SIG_DFL;
};

// The wait status of child pid, or -1 when it did not end within `seconds`
// (the test has failed, saying so with `what`, and the child is gone).
inline int wait_child(pid_t pid, int seconds, const std::string& what) {
    bool could_tell = false;
    if (detail::ended_within(pid, seconds, could_tell))
        return detail::reap(pid);
    if (!could_tell) {
        const wait_bound bound(static_cast<unsigned>(seconds), what + " did not end");
        return detail::reap(pid);
    }
    ADD_FAILURE() << what << " did not end within " << seconds << " s: stopped";
    const pid_t target = getpgid(pid) == pid ? -pid : pid;
    kill(target, SIGTERM);
    if (!detail::ended_within(pid, STOP_SECONDS, could_tell))
        kill(target, SIGKILL);
    detail::reap(pid);
    if (target < 0)
        kill(target, SIGKILL); // what it started and left behind
    return -1;
}

// std::system(command), bounded: the wait status, or -1 when the command
// could not start or did not end within `seconds` (the test has failed).
inline int run_shell(const std::string& command, int seconds = WAIT_SECONDS) {
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid); // the child's own call may come later: either makes the group
    return wait_child(pid, seconds, "the command `" + command + "`");
}

} // namespace bounded_wait
