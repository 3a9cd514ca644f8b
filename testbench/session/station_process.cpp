#include "testbench/session/station_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "sim/console_model.h"
#include "backplane/backplane.h"

using namespace sim;

namespace {

constexpr std::size_t ERROR_TEXT_LIMIT = 16 * 1024;
// The most one look at a terminal or an error pipe takes, so that a child
// that writes without end cannot keep the bench reading.
constexpr std::size_t READ_LIMIT = 256 * 1024;
constexpr int EXEC_FAILED_STATUS = 127;

void set_flag(int fd, int flag) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | flag);
}

void say(const char* text) {
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

} // namespace

std::string station_process::start(const std::string& path, const std::string& name,
                                   const std::vector<int>& descriptors, std::atomic<std::int32_t>& pid_slot) {
    if (access(path.c_str(), X_OK) != 0)
        return "cannot start " + path + ": " + std::strerror(errno);
    const int first_free = BACKPLANE_FD + static_cast<int>(descriptors.size());
    for (int fd : descriptors)
        if (fd < first_free)
            return "a backplane descriptor lies where the station's descriptors go";
    const int* fds = descriptors.data();
    const std::size_t fd_count = descriptors.size();
    int error_pipe[2];
    if (pipe2(error_pipe, O_CLOEXEC) != 0)
        return std::string("cannot make a pipe: ") + std::strerror(errno);

    // A raw terminal: the console bytes arrive exactly as the program wrote them.
    termios mode{};
    cfmakeraw(&mode);
    winsize size{};
    size.ws_row = CONSOLE_ROWS;
    size.ws_col = CONSOLE_COLUMNS;

    std::string argv0 = name;
    char* argv[] = {argv0.data(), nullptr};
    const pid_t parent = getpid();

    int master = -1;
    pid_t pid = forkpty(&master, nullptr, &mode, &size);
    if (pid < 0) {
        int e = errno;
        close(error_pipe[0]);
        close(error_pipe[1]);
        return std::string("cannot start a station on a terminal: ") + std::strerror(e);
    }
    if (pid == 0) {
        // The child: only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(EXEC_FAILED_STATUS);
        sigset_t all;
        sigemptyset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        dup2(error_pipe[1], STDERR_FILENO);
        // Each lies above every target, so no dup2 here replaces one still to come.
        for (std::size_t i = 0; i < fd_count; ++i)
            dup2(fds[i], BACKPLANE_FD + static_cast<int>(i));
        pid_slot.store(getpid(), std::memory_order_release);
        execv(path.c_str(), argv);
        say("testbench: cannot run ");
        say(path.c_str());
        say("\n");
        _exit(EXEC_FAILED_STATUS);
    }
    close(error_pipe[1]);
    child = pid;
    pty = master;
    errors = error_pipe[0];
    reaped = false;
    terminal_closed = false;
    // One station must not inherit another's terminal.
    fcntl(pty, F_SETFD, FD_CLOEXEC);
    set_flag(pty, O_NONBLOCK);
    set_flag(errors, O_NONBLOCK);
    return "";
}

bool station_process::read_terminal(std::string& into) {
    if (pty < 0 || terminal_closed)
        return false;
    char buffer[4096];
    for (std::size_t taken = 0; taken < READ_LIMIT;) {
        ssize_t n = read(pty, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            taken += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        // EIO: the child's side has closed, which is the terminal's end of file.
        terminal_closed = true;
        return false;
    }
    return true;
}

bool station_process::wait_terminal(int timeout_ms) const {
    if (pty < 0 || terminal_closed)
        return false;
    pollfd p{pty, POLLIN, 0};
    return poll(&p, 1, timeout_ms) > 0;
}

void station_process::read_errors(std::string& into) {
    if (errors < 0)
        return;
    char buffer[1024];
    for (std::size_t taken = 0; taken < READ_LIMIT;) {
        ssize_t n = read(errors, buffer, sizeof buffer);
        if (n > 0) {
            if (into.size() < ERROR_TEXT_LIMIT)
                into.append(buffer, static_cast<std::size_t>(n));
            taken += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            close(errors);
            errors = -1;
        }
        return;
    }
}

bool station_process::ended() {
    if (child <= 0)
        return true;
    if (reaped)
        return true;
    int st = 0;
    pid_t r = waitpid(child, &st, WNOHANG);
    if (r == child) {
        reaped = true;
        wait_status = st;
        return true;
    }
    if (r < 0 && errno == ECHILD) {
        reaped = true;
        return true;
    }
    return false;
}

std::string station_process::how_it_ended() const {
    if (WIFEXITED(wait_status))
        return "exited with status " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        int sig = WTERMSIG(wait_status);
        const char* what = strsignal(sig);
        return "was killed by signal " + std::to_string(sig) + " (" + (what != nullptr ? what : "?") + ")";
    }
    return "ended";
}

void station_process::stop() {
    if (child > 0 && !reaped) {
        kill(child, SIGKILL);
        int st = 0;
        while (waitpid(child, &st, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
        wait_status = st;
    }
    if (pty >= 0) {
        close(pty);
        pty = -1;
    }
    if (errors >= 0) {
        close(errors);
        errors = -1;
    }
}
