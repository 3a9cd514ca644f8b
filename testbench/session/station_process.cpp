#include "testbench/session/station_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "sim/console_model.h"
#include "backplane/backplane.h"
#include "testbench/session/host_templates.h"

using namespace sim;

namespace {

constexpr std::size_t ERROR_TEXT_LIMIT = 16 * 1024;
// The most one look at a terminal or an error pipe takes, so that a child
// that writes without end cannot keep the bench reading.
constexpr std::size_t READ_LIMIT = 256 * 1024;
// Also the exit status when the child gives up before exec, because its parent is gone or a
// descriptor could not be parked.
constexpr int EXEC_FAILED_STATUS = 127;
// Where the child parks its descriptors before it puts them in place, above
// every place they go to.
constexpr int PARKED_FD = 256;
constexpr std::size_t MAX_PLACED = 2 * BACKPLANE_MAX_PARTICIPANTS;

void set_flag(int fd, int flag) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | flag);
}

void say(const char* text) {
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// A raw terminal of the console's size: the console bytes arrive exactly as
// the program wrote them.
struct console_terminal_mode {
    termios mode{};
    winsize size{};
    console_terminal_mode() {
        cfmakeraw(&mode);
        size.ws_row = CONSOLE_ROWS;
        size.ws_col = CONSOLE_COLUMNS;
    }
};

bool open_terminal(int& bench_end, int& station_end) {
    console_terminal_mode m;
    return openpty(&bench_end, &station_end, nullptr, &m.mode, &m.size) == 0;
}

// A console nobody watches live (a campaign's run): a pipe carries the same
// bytes as a raw terminal, for a fraction of the kernel's work.
bool open_console_pipe(int& bench_end, int& station_end) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    bench_end = ends[0];
    station_end = ends[1];
    return true;
}

// What a station's child does between its fork and its exec, all made ready
// by the bench beforehand.
struct child_plan {
    bool host = false;     // a host's child: no terminal of its own
    pid_t parent = 0;
    int null_fd = -1;      // a host's standard input and output
    int error_fd = -1;     // its standard error
    const int* from_fds = nullptr; // placed at to_fds
    const int* to_fds = nullptr;
    std::size_t fd_count = 0;
    std::atomic<std::int32_t>* const* slots = nullptr; // told the child's pid
    std::size_t slot_count = 0;
    const char* path = nullptr;
    char** argv = nullptr;
};

// The child: only async-signal-safe calls until exec, and nothing written
// but its own descriptors and its own frame, for it may share the bench's
// memory (vfork). Every signal is blocked when it starts.
[[noreturn]] void become_station(const child_plan& plan) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != plan.parent)
        _exit(EXEC_FAILED_STATUS);
    // No handler of the bench may run here: each goes back to the default
    // before the signals are let in.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) != 0)
            continue;
        const bool caught = (now.sa_flags & SA_SIGINFO) != 0 || (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN);
        if (caught)
            signal(sig, SIG_DFL);
    }
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (plan.host) {
        // No terminal of its own: each station writes on its own.
        setsid();
        dup2(plan.null_fd, STDIN_FILENO);
        dup2(plan.null_fd, STDOUT_FILENO);
    }
    dup2(plan.error_fd, STDERR_FILENO);
    // Each parked above every target first, so that no dup2 replaces one still to come.
    int parked[MAX_PLACED];
    for (std::size_t i = 0; i < plan.fd_count; ++i)
        if ((parked[i] = fcntl(plan.from_fds[i], F_DUPFD_CLOEXEC, PARKED_FD)) < 0)
            _exit(EXEC_FAILED_STATUS);
    for (std::size_t i = 0; i < plan.fd_count; ++i)
        dup2(parked[i], plan.to_fds[i]);
    for (std::size_t i = 0; i < plan.slot_count; ++i)
        plan.slots[i]->store(getpid(), std::memory_order_release);
    execv(plan.path, plan.argv);
    say("testbench: cannot run ");
    say(plan.path);
    say("\n");
    _exit(EXEC_FAILED_STATUS);
}

// A host's child shares the bench's memory until its exec (vfork): no copy
// of the bench's page tables, and no copy-on-write faults in the bench
// afterwards. A station of its own gets its terminal from forkpty.
pid_t start_child(const child_plan& plan, int& own_terminal) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    pid_t pid = -1;
    if (plan.host) {
        pid = vfork();
    } else {
        console_terminal_mode m;
        pid = forkpty(&own_terminal, nullptr, &m.mode, &m.size);
    }
    if (pid == 0)
        become_station(plan);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return pid;
}

// A host from this process's template of path, when it has one
// (host_templates.h): the descriptors go to the places the exec'd host gets
// them at, and standard error to the error pipe; the template's process has
// no terminal of its own either. Its id goes into the slots before it may
// attach, and only then may it go.
bool forked_host(const std::string& path, const std::vector<int>& from, const std::vector<int>& to, int error_fd,
                 const std::vector<std::atomic<std::int32_t>*>& pid_slots, pid_t& pid) {
    if (!host_templates_on())
        return false;
    std::vector<int> fds(from);
    std::vector<int> places(to);
    fds.push_back(error_fd);
    places.push_back(STDERR_FILENO);
    int go = -1;
    if (!host_template_fork(path, fds, places, pid, go))
        return false;
    for (std::atomic<std::int32_t>* slot : pid_slots)
        slot->store(pid, std::memory_order_release);
    const char byte = 1;
    const ssize_t ignored = send(go, &byte, 1, MSG_NOSIGNAL); // a process gone already is reaped as any other
    (void)ignored;
    ::close(go);
    return true;
}

} // namespace

// Returning true means only that the terminal is still open: it may have yielded nothing, or have
// more left after the read limit. Bytes already appended stay in the string even when the result
// is false.
bool station_terminal::read_terminal(std::string& into) {
    if (pty < 0 || closed)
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
        closed = true;
        return false;
    }
    return true;
}

bool station_terminal::wait_terminal(int timeout_ms) const {
    if (pty < 0 || closed)
        return false;
    pollfd p{pty, POLLIN, 0};
    // A hang-up also makes poll return a positive count, so true does not promise bytes; the next
    // read tells which it was.
    return poll(&p, 1, timeout_ms) > 0;
}

void station_terminal::close() {
    if (pty >= 0) {
        ::close(pty);
        pty = -1;
    }
}

std::string station_process::start(const std::string& path, const std::string& name,
                                   const std::vector<int>& descriptors, const std::vector<std::uint32_t>& stations,
                                   const std::vector<std::atomic<std::int32_t>*>& pid_slots) {
    if (access(path.c_str(), X_OK) != 0)
        return "cannot start " + path + ": " + std::strerror(errno);
    if (pid_slots.empty() || stations.size() != pid_slots.size())
        return "no station to start";
    const bool host = pid_slots.size() > 1;

    // The descriptors the child puts in place: the backplane's, then a host's consoles.
    std::vector<int> from(descriptors);
    std::vector<int> to;
    for (std::size_t i = 0; i < descriptors.size(); ++i)
        to.push_back(BACKPLANE_FD + static_cast<int>(i));
    std::vector<int> bench_ends;
    std::vector<int> station_ends;
    const auto close_all = [&] {
        for (int fd : bench_ends)
            ::close(fd);
        for (int fd : station_ends)
            ::close(fd);
    };
    if (host) {
        for (std::uint32_t s : stations) {
            int bench_end = -1;
            int station_end = -1;
            const bool opened = host_templates_on() ? open_console_pipe(bench_end, station_end)
                                                    : open_terminal(bench_end, station_end);
            if (!opened) {
                int e = errno;
                close_all();
                return std::string("cannot open a terminal for a station: ") + std::strerror(e);
            }
            fcntl(bench_end, F_SETFD, FD_CLOEXEC);
            fcntl(station_end, F_SETFD, FD_CLOEXEC);
            bench_ends.push_back(bench_end);
            station_ends.push_back(station_end);
            from.push_back(station_end);
            to.push_back(HOST_CONSOLE_FD + static_cast<int>(s) - 1);
        }
    }
    if (from.size() > MAX_PLACED)
        return "too many descriptors for a station";
    int error_fds[2];
    if (pipe2(error_fds, O_CLOEXEC) != 0) {
        int e = errno;
        close_all();
        return std::string("cannot make a pipe: ") + std::strerror(e);
    }
    int null_fd = -1; // opened only for a host this process starts itself

    std::string argv0 = name;
    char* argv[] = {argv0.data(), nullptr};
    child_plan plan;
    plan.host = host;
    plan.parent = getpid();
    plan.error_fd = error_fds[1];
    plan.from_fds = from.data();
    plan.to_fds = to.data();
    plan.fd_count = from.size();
    plan.slots = pid_slots.data();
    plan.slot_count = pid_slots.size();
    plan.path = path.c_str();
    plan.argv = argv;

    int own_terminal = -1;
    pid_t pid = -1;
    if (!host || !forked_host(path, from, to, error_fds[1], pid_slots, pid)) {
        if (host)
            null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        plan.null_fd = null_fd;
        pid = start_child(plan, own_terminal);
    }
    if (pid < 0) {
        int e = errno;
        ::close(error_fds[0]);
        ::close(error_fds[1]);
        if (null_fd >= 0)
            ::close(null_fd);
        close_all();
        return std::string("cannot start a station on a terminal: ") + std::strerror(e);
    }
    ::close(error_fds[1]);
    if (null_fd >= 0)
        ::close(null_fd);
    for (int fd : station_ends)
        ::close(fd);
    child = pid;
    error_pipe = error_fds[0];
    reaped = false;
    terminals.clear();
    if (!host)
        bench_ends.push_back(own_terminal);
    for (int fd : bench_ends) {
        // One station must not inherit another's terminal.
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        set_flag(fd, O_NONBLOCK);
        terminals.push_back(std::make_unique<station_terminal>(fd));
    }
    set_flag(error_pipe, O_NONBLOCK);
    return "";
}

void station_process::read_errors() {
    if (error_pipe < 0)
        return;
    char buffer[1024];
    for (std::size_t taken = 0; taken < READ_LIMIT;) {
        ssize_t n = read(error_pipe, buffer, sizeof buffer);
        if (n > 0) {
            // The limit is tested before appending, so the text can pass it by less than one
            // buffer. Beyond it the pipe is still drained, which keeps a talkative child from
            // blocking on a full pipe.
            if (error_text.size() < ERROR_TEXT_LIMIT)
                error_text.append(buffer, static_cast<std::size_t>(n));
            taken += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // End of file comes once every writing end is closed; the descriptor is then given up and
        // later calls return at once.
        if (n == 0) {
            ::close(error_pipe);
            error_pipe = -1;
        }
        return;
    }
}

bool station_process::ended() {
    if (child <= 0)
        return true;
    // A reaped child must not be waited for again, as its id may by then belong to another
    // process.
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

// May be called repeatedly: a reaped child is not signalled again, and closed descriptors are
// marked with -1.
void station_process::stop() {
    if (child > 0 && !reaped) {
        kill(child, SIGKILL);
        int st = 0;
        // SIGKILL cannot be caught, so this wait is expected to be short; it is repeated only when
        // a signal interrupts it.
        while (waitpid(child, &st, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
        wait_status = st;
    }
    for (auto& t : terminals)
        t->close();
    if (error_pipe >= 0) {
        ::close(error_pipe);
        error_pipe = -1;
    }
}
