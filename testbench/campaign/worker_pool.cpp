// The worker pool: long-lived workers on sockets, poll, judge, hand on.
// Results go out by position, so the order in which runs end never shows.
#include "testbench/campaign/worker_pool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backplane/bp_parts.h"
#include "backplane/le_bytes.h"
#include "backplane/whole_io.h"
#include "testbench/campaign/judging.h"
#include "testbench/campaign/result_binary.h"
#include "testbench/session/host_templates.h"

namespace {

// The longest the campaign waits before telling its progress again.
constexpr int TICK_MS = 1000;
// A worker's answer is an observation of a few kilobytes; anything this long is not one.
constexpr std::uint64_t LONGEST_ANSWER = 64u << 20;

volatile std::sig_atomic_t caught_signal = 0;
int wake_write_fd = -1;

void on_stop_signal(int sig) {
    if (caught_signal == 0)
        caught_signal = sig;
    const int saved = errno;
    const char byte = 1;
    const ssize_t ignored = ::write(wake_write_fd, &byte, 1);
    (void)ignored;
    errno = saved;
}

bool send_all(int fd, const char* data, std::size_t size) {
    return whole_io(size, [&](std::size_t at) { return ::send(fd, data + at, size - at, MSG_NOSIGNAL); });
}

// Reads exactly size bytes; false at the end of the stream or on an error.
bool read_all(int fd, char* data, std::size_t size) {
    return whole_io(size, [&](std::size_t at) { return ::read(fd, data + at, size - at); });
}

observed_outcome run_one(const campaign_item& item, const scenario_runner& runner) {
    try {
        return runner(item.run);
    } catch (const std::exception& e) {
        observed_outcome o;
        o.error = std::string("the run threw: ") + e.what();
        return o;
    } catch (...) {
        observed_outcome o;
        o.error = "the run threw";
        return o;
    }
}

// The worker's life, in the forked process: positions in, observations out,
// until the campaign closes its end. It leaves without running any of the
// parent's exit handlers or flushing its buffers a second time.
[[noreturn]] void worker_main(int fd, item_source& items, const scenario_runner& runner) {
    for (;;) {
        char position_bytes[8];
        if (!read_all(fd, position_bytes, sizeof position_bytes)) {
            end_host_templates();
            ::_exit(0);
        }
        const std::uint64_t position = le64_get(position_bytes);
        if (position >= items.size())
            ::_exit(5);
        const campaign_item item = items.make(position);
        const std::string said = encode_observation(utf8_observation(run_one(item, runner)));
        std::string frame;
        frame.reserve(8 + said.size());
        le64_append(frame, said.size());
        frame += said;
        if (!send_all(fd, frame.data(), frame.size()))
            ::_exit(3);
    }
}

std::string death_of(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = strsignal(sig);
        return "the run's process was killed by signal " + std::to_string(sig) + (name != nullptr ? std::string(" (") + name + ")" : "");
    }
    if (WIFEXITED(status))
        return "the run's process ended with exit status " + std::to_string(WEXITSTATUS(status)) + " and no observation";
    return "the run's process ended without an observation";
}

struct worker {
    pid_t pid = -1;
    int fd = -1;
    bool busy = false; // it holds an item
    bool sent = false; // and has been told of it
    std::size_t position = 0;
    std::optional<campaign_item> item;
    std::string said;
};

class pool {
public:
    pool(item_source& items, int jobs, const scenario_runner& runner, const result_sink& sink, const progress_sink& progress,
         const stop_signals& stop)
        : items_(items), runner_(runner), sink_(sink), progress_(progress), stop_(stop),
          workers_(std::min(static_cast<std::size_t>(std::max(jobs, 1)), items.size())) {
        state_.left = items.size();
    }

    campaign_end run();

private:
    bool start_worker(worker& w, std::string& why);
    void end_worker(worker& w, bool kill_it);
    bool dispatch(worker& w);
    void send_item(worker& w);
    void finish(worker& w, observed_outcome o);
    void fail(worker& w, const std::string& why);
    void fail_the_rest(worker& w, const std::string& why);
    void take_answer(worker& w);
    void tell() const {
        if (progress_)
            progress_(state_);
    }
    bool stopping() const { return stop_.caught() != 0 || end_.sink_refused; }

    item_source& items_;
    const scenario_runner& runner_;
    const result_sink& sink_;
    const progress_sink& progress_;
    const stop_signals& stop_;
    std::vector<worker> workers_;
    std::size_t next_ = 0;
    campaign_progress state_;
    campaign_end end_;
};

namespace {

// The cores this process may run on, as taskset or a cgroup's cpuset leave them.
std::size_t usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<std::size_t>(CPU_COUNT(&set));
}

} // namespace

bool pool::start_worker(worker& w, std::string& why) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        why = std::string("no socket for a worker: ") + std::strerror(errno);
        return false;
    }
    std::fflush(nullptr); // nothing buffered may be written twice
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = std::string("no process for the run: ") + std::strerror(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(4);
        ::setpgid(0, 0);
        for (int sig : STOP_SIGNALS)
            std::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::close(ends[0]);
        ::close(stop_.wake_fd());
        bp_parts::crowd(workers_.size() >= usable_cores());
        for (const worker& other : workers_)
            if (other.fd >= 0)
                ::close(other.fd);
        worker_main(ends[1], items_, runner_);
    }
    ::close(ends[1]);
    w.pid = pid;
    w.fd = ends[0];
    w.said.clear();
    return true;
}

void pool::end_worker(worker& w, bool kill_it) {
    if (w.fd >= 0)
        ::close(w.fd);
    if (w.pid > 0) {
        if (kill_it)
            ::kill(w.pid, SIGKILL);
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    w = worker{};
}

// Gives an idle worker the next item; false when there is none to give.
bool pool::dispatch(worker& w) {
    if (next_ >= items_.size())
        return false;
    w.position = next_++;
    w.item = items_.make(w.position);
    w.busy = true;
    w.sent = false;
    --state_.left;
    ++state_.running;
    send_item(w);
    tell();
    return true;
}

// Tells a worker the position of the item it holds. A worker that died
// while idle is reaped; the item waits in its slot for the one started in
// its place.
void pool::send_item(worker& w) {
    w.said.clear();
    std::string position;
    le64_append(position, w.position);
    if (send_all(w.fd, position.data(), position.size())) {
        w.sent = true;
        return;
    }
    ::close(w.fd);
    w.fd = -1;
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    w.pid = -1;
}

void pool::finish(worker& w, observed_outcome o) {
    campaign_result result{std::move(*w.item), std::move(o), {}};
    result.differences = judge(result.item, result.observed);
    w.item.reset();
    w.busy = false;
    --state_.running;
    ++state_.done;
    if (!result.matches())
        ++state_.mismatches;
    if (sink_(w.position, std::move(result)))
        ++end_.finished;
    else
        end_.sink_refused = true;
    tell();
}

void pool::fail(worker& w, const std::string& why) {
    observed_outcome o;
    o.error = why;
    finish(w, std::move(o));
}

// Not one worker can be started: the run in w's slot and every run left
// fail for the same reason.
void pool::fail_the_rest(worker& w, const std::string& why) {
    if (w.busy)
        fail(w, why);
    while (next_ < items_.size() && !stopping()) {
        w.position = next_;
        w.item = items_.make(next_++);
        w.busy = true;
        --state_.left;
        ++state_.running;
        fail(w, why);
    }
}

// What the worker's socket holds: more of an answer, a whole one, or its end.
void pool::take_answer(worker& w) {
    char buffer[16384];
    const ssize_t n = ::read(w.fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n > 0) {
        if (!w.busy) {
            // Nothing was asked: a worker that talks out of turn is not one to trust.
            end_worker(w, true);
            return;
        }
        w.said.append(buffer, static_cast<std::size_t>(n));
        if (w.said.size() < 8)
            return;
        const std::uint64_t size = le64_get(w.said.data());
        if (size > LONGEST_ANSWER) {
            fail(w, "the run's process said something far longer than an observation");
            end_worker(w, true);
            return;
        }
        if (w.said.size() < 8 + size)
            return;
        observed_outcome o;
        const bool readable = w.said.size() == 8 + size && decode_observation(std::string_view(w.said).substr(8), o);
        w.said.clear();
        if (readable) {
            finish(w, std::move(o));
        } else {
            fail(w, "the run's process said nothing the campaign could read");
            end_worker(w, true);
        }
        return;
    }
    // The end of its stream: the worker is gone.
    int status = 0;
    ::close(w.fd);
    w.fd = -1;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    w.pid = -1;
    if (w.busy && w.sent)
        fail(w, death_of(status));
}

campaign_end pool::run() {
    tell();
    std::string why;
    for (worker& w : workers_)
        if (!start_worker(w, why))
            break;

    std::vector<pollfd> fds;
    std::vector<worker*> polled;
    while (!stopping()) {
        // Every worker that is gone and still wanted comes back; every idle one gets an item.
        bool any = false;
        for (worker& w : workers_) {
            if (w.fd < 0 && (w.busy || next_ < items_.size()) && !start_worker(w, why)) {
                if (std::none_of(workers_.begin(), workers_.end(), [](const worker& o) { return o.fd >= 0; }))
                    fail_the_rest(w, why);
                continue;
            }
            if (w.fd >= 0 && w.busy && !w.sent)
                send_item(w);
            else if (w.fd >= 0 && !w.busy)
                dispatch(w);
            any = any || w.busy;
        }
        if (!any || stopping())
            break;

        fds.clear();
        polled.clear();
        fds.push_back({stop_.wake_fd(), POLLIN, 0});
        for (worker& w : workers_) {
            if (w.fd >= 0) {
                fds.push_back({w.fd, POLLIN, 0});
                polled.push_back(&w);
            }
        }
        const int ready = ::poll(fds.data(), fds.size(), TICK_MS);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0) {
            tell();
            continue;
        }
        for (std::size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents != 0 && polled[i - 1]->fd >= 0)
                take_answer(*polled[i - 1]);
    }

    // Idle workers read the end of their socket and leave; busy ones (a
    // stopped campaign) are killed, their runs abandoned.
    end_.signal = stop_.caught();
    bool abandoned = false;
    for (worker& w : workers_) {
        if (w.busy) {
            --state_.running;
            abandoned = true;
        }
        end_worker(w, w.busy);
    }
    if (abandoned)
        tell();
    return end_;
}

} // namespace

// ---- stop_signals -------------------------------------------------------------------

stop_signals::stop_signals() {
    caught_signal = 0;
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
    }
    wake_write_fd = wake_[1];
    catch_stop_signals(on_stop_signal, SA_RESTART, old_);
}

stop_signals::~stop_signals() {
    restore_stop_signals(old_);
    wake_write_fd = -1;
    for (int fd : wake_)
        if (fd >= 0)
            ::close(fd);
}

int stop_signals::caught() const { return caught_signal; }

// ---- the two ways in -------------------------------------------------------------------

campaign_end run_campaign(item_source& items, int jobs, const scenario_runner& runner, const result_sink& sink,
                          const progress_sink& progress, const stop_signals* stop) {
    std::optional<stop_signals> own;
    if (stop == nullptr)
        stop = &own.emplace();
    pool p(items, jobs, runner, sink, progress, *stop);
    return p.run();
}

std::vector<campaign_result> run_campaign(const std::vector<campaign_item>& items, int jobs, const scenario_runner& runner,
                                          const progress_sink& progress) {
    listed_items source(items);
    std::vector<std::optional<campaign_result>> by_position(items.size());
    run_campaign(
        source, jobs, runner,
        [&](std::size_t position, campaign_result&& r) {
            by_position[position] = std::move(r);
            return true;
        },
        progress);
    std::vector<campaign_result> results;
    results.reserve(items.size());
    for (std::optional<campaign_result>& r : by_position)
        if (r)
            results.push_back(std::move(*r));
    return results;
}
