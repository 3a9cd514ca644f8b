#include "testbench/session/host_templates.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "station_machine/host_template_wire.h"

namespace {

// A template answers a request at once (it forks); one that does not in
// this long is stuck.
constexpr int ANSWER_MS = 10000;
constexpr int EXEC_FAILED_STATUS = 127;

struct host_template {
    std::string path;
    pid_t owner = -1;  // the process that started it: its forks are that one's children
    pid_t pid = -1;
    int fd = -1;       // the bench's end of its socket
    bool failed = false;
};

bool templates_on = false;
std::vector<host_template> templates;

void end_one(host_template& t) {
    if (t.fd >= 0)
        close(t.fd);
    t.fd = -1;
    if (t.pid > 0) {
        kill(t.pid, SIGKILL);
        int status = 0;
        while (waitpid(t.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    t.pid = -1;
}

// The template's process, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_template(const char* path, char* const* env, int socket_end, int null_fd, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(EXEC_FAILED_STATUS);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL)
            signal(sig, SIG_DFL);
    }
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    dup2(socket_end, HOST_TEMPLATE_FD);
    char* argv[] = {const_cast<char*>(path), const_cast<char*>(HOST_TEMPLATE_ARG), nullptr};
    execve(path, argv, env);
    _exit(EXEC_FAILED_STATUS);
}

// The template's environment: the bench's, and every symbol bound when it
// loads. Bound lazily, each run's process would look up again every function
// it calls first, and write the answer into a page it shares with the
// template, which the kernel then copies.
std::vector<char*> template_environment() {
    static char bind_now[] = "LD_BIND_NOW=1";
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "LD_BIND_NOW=", 12) != 0)
            env.push_back(*e);
    env.push_back(bind_now);
    env.push_back(nullptr);
    return env;
}

bool start(host_template& t) {
    const std::vector<char*> env = template_environment();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = getpid();
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const pid_t pid = null_fd < 0 ? -1 : fork();
    if (pid == 0)
        become_template(t.path.c_str(), env.data(), ends[1], null_fd, parent);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    close(ends[1]);
    if (null_fd >= 0)
        close(null_fd);
    if (pid < 0) {
        close(ends[0]);
        return false;
    }
    t.pid = pid;
    t.fd = ends[0];
    return true;
}

host_template* template_for(const std::string& path) {
    // A process forked from one that had templates (a worker) has its own:
    // the forks of the others' would be the others' children.
    if (!templates.empty() && templates.front().owner != getpid()) {
        for (host_template& t : templates)
            if (t.fd >= 0)
                close(t.fd);
        templates.clear();
    }
    for (host_template& t : templates)
        if (t.path == path)
            return t.failed ? nullptr : &t;
    host_template& t = templates.emplace_back();
    t.path = path;
    t.owner = getpid();
    if (!start(t)) {
        t.failed = true;
        return nullptr;
    }
    return &t;
}

bool ask(host_template& t, const std::vector<int>& fds, const std::vector<int>& places, pid_t& pid) {
    host_fork_request request;
    request.count = static_cast<std::uint32_t>(fds.size());
    for (std::size_t i = 0; i < fds.size(); ++i)
        request.to[i] = places[i];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * HOST_FORK_MAX_FDS)] = {};
    iovec io{&request, sizeof request};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    ssize_t n;
    while ((n = sendmsg(t.fd, &msg, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof request))
        return false;
    pollfd p{t.fd, POLLIN, 0};
    while ((n = poll(&p, 1, ANSWER_MS)) < 0 && errno == EINTR) {
    }
    if (n != 1 || (p.revents & POLLIN) == 0)
        return false;
    host_fork_reply reply;
    while ((n = recv(t.fd, &reply, sizeof reply, 0)) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof reply) || reply.pid <= 0)
        return false;
    pid = reply.pid;
    return true;
}

} // namespace

void use_host_templates(bool on) { templates_on = on; }

bool host_templates_on() { return templates_on; }

bool host_template_fork(const std::string& path, const std::vector<int>& fds, const std::vector<int>& places,
                        pid_t& pid, int& go) {
    if (!templates_on || fds.size() != places.size() || fds.size() + 1 > HOST_FORK_MAX_FDS)
        return false;
    host_template* t = template_for(path);
    if (t == nullptr)
        return false;
    // A socket, not a pipe: a process gone before its go is no SIGPIPE here.
    int go_ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go_ends) != 0)
        return false;
    std::vector<int> passed(fds);
    std::vector<int> to(places);
    passed.push_back(go_ends[0]);
    to.push_back(HOST_GO_FD);
    const bool forked = ask(*t, passed, to, pid);
    close(go_ends[0]);
    if (!forked) {
        close(go_ends[1]);
        t->failed = true;
        end_one(*t);
        return false;
    }
    go = go_ends[1];
    return true;
}

void end_host_templates() {
    for (host_template& t : templates) {
        if (t.owner == getpid())
            end_one(t);
        else if (t.fd >= 0)
            close(t.fd);
    }
    templates.clear();
}
