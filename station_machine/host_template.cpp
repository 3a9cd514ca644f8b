#include "station_machine/host_template.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "station_machine/host_template_wire.h"
#include "station_machine/station_machine.h"

namespace {

// Where the template keeps what it is passed and its own socket: above every
// place a run's descriptors go, so that putting them in place overwrites none.
constexpr int KEPT_FD = 256;

struct lesson {
    std::uint32_t station;
    char program[BP_NAME_BYTES];
    char name[BP_NAME_BYTES];
};

int keep_high(int fd) {
    const int kept = fcntl(fd, F_DUPFD_CLOEXEC, KEPT_FD);
    close(fd);
    return kept;
}

// Loads what the runs' processes had to load themselves. A module that
// will not load stays off the shelf: each run loads it and says why.
void take_lessons(int from, const std::string& dir, module_shelf& shelf, module_shelf& refused) {
    lesson l{};
    while (recv(from, &l, sizeof l, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof l)) {
        const std::string program(l.program, strnlen(l.program, sizeof l.program));
        const std::string name(l.name, strnlen(l.name, sizeof l.name));
        if (shelved(shelf, l.station, program) != nullptr || shelved(refused, l.station, program) != nullptr)
            continue;
        shelved_module m;
        m.station = l.station;
        m.program = program;
        std::string why;
        const bool loaded = program_module_load(dir, program, name, m.module, why);
        (loaded ? shelf : refused).push_back(std::move(m));
    }
}

// One request: its descriptors, each kept high. -1 at the end of the stream.
int receive(host_fork_request& request, int* fds) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * HOST_FORK_MAX_FDS)];
    iovec io{&request, sizeof request};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    while ((n = recvmsg(HOST_TEMPLATE_FD, &msg, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (n <= 0)
        return -1;
    int count = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t here = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < here && count < static_cast<int>(HOST_FORK_MAX_FDS); ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            fds[count++] = keep_high(fd);
        }
    }
    if (n != static_cast<ssize_t>(sizeof request) || request.count != static_cast<std::uint32_t>(count))
        request.count = 0; // not a request: nothing is forked for it
    return count;
}

// A fork whose process is the bench's child, not the template's: the bench
// waits for it as for a host it started. The template runs one thread and
// holds no lock, so the C library's state is whole in the copy; the thread
// id the library keeps is the template's, but getpid and raise ask the
// kernel.
pid_t fork_for_bench() {
    return static_cast<pid_t>(syscall(SYS_clone, CLONE_PARENT | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

// The run's process: its descriptors in place, then the bench's go.
void become_run(const host_fork_request& request, const int* fds, pid_t bench, int lessons_in) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != bench)
        _exit(STATION_NO_BENCH_STATUS);
    close(HOST_TEMPLATE_FD);
    close(lessons_in);
    // It stays in the template's session, which has no terminal: a session
    // of its own would make and tear down a scheduling group for every run.
    for (std::uint32_t i = 0; i < request.count; ++i) {
        dup2(fds[i], request.to[i]);
        close(fds[i]);
    }
    char go = 0;
    ssize_t n;
    while ((n = read(HOST_GO_FD, &go, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1)
        _exit(STATION_NO_BENCH_STATUS); // the bench gave the run up
    close(HOST_GO_FD);
}

} // namespace

const program_module* shelved(const module_shelf& shelf, std::uint32_t station, const std::string& program) {
    for (const shelved_module& m : shelf)
        if (m.station == station && m.program == program)
            return &m.module;
    return nullptr;
}

void host_template_lesson(int lesson_fd, std::uint32_t station, const std::string& program, const std::string& name) {
    if (lesson_fd < 0)
        return;
    lesson l{};
    l.station = station;
    std::strncpy(l.program, program.c_str(), sizeof l.program - 1);
    std::strncpy(l.name, name.c_str(), sizeof l.name - 1);
    const ssize_t ignored = send(lesson_fd, &l, sizeof l, MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
}

void host_template_serve(const std::string& dir, module_shelf& shelf, int& lesson_fd) {
    const pid_t bench = getppid();
    // A socket, so that a run's lesson to a template that has gone is no SIGPIPE.
    int lesson_ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, lesson_ends) != 0)
        _exit(STATION_NO_BENCH_STATUS);
    const int lessons_in = keep_high(lesson_ends[0]);
    const int lessons_out = keep_high(lesson_ends[1]);
    module_shelf refused;
    for (;;) {
        pollfd p[2] = {{HOST_TEMPLATE_FD, POLLIN, 0}, {lessons_in, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            _exit(STATION_NO_BENCH_STATUS);
        }
        if ((p[1].revents & POLLIN) != 0)
            take_lessons(lessons_in, dir, shelf, refused);
        if (p[0].revents == 0)
            continue;
        host_fork_request request;
        int fds[HOST_FORK_MAX_FDS];
        const int count = receive(request, fds);
        if (count < 0)
            _exit(0); // the bench is done with it
        host_fork_reply reply;
        if (request.count > 0) {
            reply.pid = fork_for_bench();
            if (reply.pid == 0) {
                become_run(request, fds, bench, lessons_in);
                lesson_fd = lessons_out;
                return;
            }
            reply.error = reply.pid < 0 ? errno : 0;
        } else {
            reply.error = EINVAL;
        }
        for (int i = 0; i < count; ++i)
            close(fds[i]);
        if (send(HOST_TEMPLATE_FD, &reply, sizeof reply, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof reply))
            _exit(0);
    }
}
