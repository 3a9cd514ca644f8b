// The worker pool: fork, pipe, poll, wait. Results are filled in by index,
// so the order in which workers end never shows.
#include "testbench/campaign/worker_pool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testbench/campaign/judging.h"

namespace {

struct live_run {
    pid_t pid;
    int fd;
    std::size_t index;
    std::string said;
    std::chrono::steady_clock::time_point started;
};

bool write_all(int fd, const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// In the forked process: run, say what came, and leave without running any
// of the parent's exit handlers or flushing its buffers a second time.
[[noreturn]] void run_child(const campaign_item& item, const scenario_runner& runner, int fd) {
    observed_outcome o;
    try {
        o = runner(item.run);
    } catch (const std::exception& e) {
        o = observed_outcome{};
        o.error = std::string("the run threw: ") + e.what();
    } catch (...) {
        o = observed_outcome{};
        o.error = "the run threw";
    }
    const bool said = write_all(fd, observed_to_json(o));
    ::close(fd);
    ::_exit(said ? 0 : 3);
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

} // namespace

std::vector<campaign_result> run_campaign(const std::vector<campaign_item>& items, int jobs, const scenario_runner& runner,
                                          const progress_sink& progress) {
    std::vector<campaign_result> results;
    results.reserve(items.size());
    for (const campaign_item& item : items)
        results.push_back({item, {}, {}});

    const std::size_t slots = static_cast<std::size_t>(std::max(jobs, 1));
    std::vector<live_run> running;
    std::size_t next = 0;
    campaign_progress state;
    state.left = items.size();
    auto tell = [&] {
        if (progress)
            progress(state);
    };
    tell();

    auto finish = [&](live_run& r, const std::string& why) {
        campaign_result& result = results[r.index];
        observed_outcome o;
        if (why.empty() && observed_from_json(r.said, o)) {
            result.observed = std::move(o);
        } else {
            result.observed = observed_outcome{};
            result.observed.error = why.empty() ? "the run's process said nothing the campaign could read" : why;
        }
        result.observed.wall_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - r.started).count();
        result.differences = judge(result.item, result.observed);
        ++state.done;
        --state.running;
        if (!result.matches())
            ++state.mismatches;
        tell();
    };

    std::fflush(nullptr); // nothing buffered may be written twice
    while (next < items.size() || !running.empty()) {
        while (running.size() < slots && next < items.size()) {
            int pipe_fds[2];
            const std::size_t index = next++;
            --state.left;
            ++state.running;
            live_run r{-1, -1, index, {}, std::chrono::steady_clock::now()};
            if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
                finish(r, std::string("no pipe for the run: ") + std::strerror(errno));
                continue;
            }
            const pid_t pid = ::fork();
            if (pid < 0) {
                ::close(pipe_fds[0]);
                ::close(pipe_fds[1]);
                finish(r, std::string("no process for the run: ") + std::strerror(errno));
                continue;
            }
            if (pid == 0) {
                // A run does not outlive its campaign.
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
                if (::getppid() == 1)
                    ::_exit(4);
                ::close(pipe_fds[0]);
                for (const live_run& other : running)
                    ::close(other.fd);
                run_child(items[index], runner, pipe_fds[1]);
            }
            ::close(pipe_fds[1]);
            r.pid = pid;
            r.fd = pipe_fds[0];
            running.push_back(std::move(r));
            tell();
        }
        if (running.empty())
            continue;

        std::vector<pollfd> fds;
        for (const live_run& r : running)
            fds.push_back({r.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (std::size_t i = fds.size(); i-- > 0;) {
            if (fds[i].revents == 0)
                continue;
            live_run& r = running[i];
            char buffer[8192];
            const ssize_t n = ::read(r.fd, buffer, sizeof buffer);
            if (n > 0) {
                r.said.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            ::close(r.fd);
            int status = 0;
            while (::waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
            }
            const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            finish(r, clean ? std::string() : death_of(status));
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return results;
}
