#pragma once
// One station program running as a child process of the bench: on its own
// pseudo-terminal (its console), with its backplane descriptors from
// BACKPLANE_FD on and its
// standard error on a pipe of its own, so that nothing but console bytes
// reaches the terminal. The child dies with the bench (PR_SET_PDEATHSIG), and
// the destructor kills and reaps it on every path. Its terminal is what the
// bench's console stream of the station reads (console_stream.h).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>

#include "testbench/session/console_stream.h"

class station_process : public console_terminal {
public:
    station_process() = default;
    ~station_process() override { stop(); }
    station_process(const station_process&) = delete;
    station_process& operator=(const station_process&) = delete;

    // Starts path with argv[0] = name and descriptors[i] at BACKPLANE_FD + i
    // (each given at or above BACKPLANE_FD + descriptors.size(), so that none
    // lands on another). The child writes its pid into pid_slot before exec,
    // where the backplane attach looks for it. "" when started, else why not.
    std::string start(const std::string& path, const std::string& name, const std::vector<int>& descriptors,
                      std::atomic<std::int32_t>& pid_slot);

    pid_t pid() const { return child; }
    int terminal() const { return pty; }
    bool running() const { return child > 0 && !reaped; }

    // Appends what the terminal holds now, without waiting. False once the
    // terminal has closed (the child is gone) and everything has been read.
    bool read_terminal(std::string& into) override;
    // Waits up to timeout_ms for terminal bytes; true when some may be there.
    bool wait_terminal(int timeout_ms) const override;
    // Appends what the child has written on standard error (kept short).
    void read_errors(std::string& into);

    // True once the child has ended; then status() says how (waitpid's status).
    bool ended();
    int status() const { return wait_status; }
    // "exited with status 2", "was killed by signal 9 (Killed)".
    std::string how_it_ended() const;

    // Kills the child (SIGKILL) if it still runs, reaps it, closes everything.
    void stop();

private:
    pid_t child = 0;
    int pty = -1;
    int errors = -1;
    bool reaped = false;
    bool terminal_closed = false;
    int wait_status = 0;
};
