#pragma once
// A child process of the bench that runs stations: one station program on a
// pseudo-terminal (its console), or station_host with every station of the
// run, each on a pseudo-terminal of its own. Its backplane descriptors go
// from BACKPLANE_FD on, a host's consoles from HOST_CONSOLE_FD on, and its
// standard error on a pipe of its own, so that nothing but console bytes
// reaches a terminal. The child dies with the bench (PR_SET_PDEATHSIG), and
// the destructor kills and reaps it on every path. Each terminal is what the
// bench's console stream of its station reads (console_stream.h).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

#include "testbench/session/console_stream.h"

// The bench's end of a station's pseudo-terminal.
class station_terminal final : public console_terminal {
public:
    explicit station_terminal(int fd) : pty(fd) {}
    ~station_terminal() override { close(); }
    station_terminal(const station_terminal&) = delete;
    station_terminal& operator=(const station_terminal&) = delete;

    // Appends what the terminal holds now, without waiting. False once the
    // terminal has closed (the child is gone) and everything has been read.
    bool read_terminal(std::string& into) override;
    // Waits up to timeout_ms for terminal bytes; true when some may be there.
    bool wait_terminal(int timeout_ms) const override;
    void close();

private:
    int pty;
    bool closed = false;
};

class station_process {
public:
    station_process() = default;
    ~station_process() { stop(); }
    station_process(const station_process&) = delete;
    station_process& operator=(const station_process&) = delete;

    // Starts path with argv[0] = name, descriptors[i] at BACKPLANE_FD + i
    // and, for each pid slot, a terminal: with one slot the process's own
    // (standard input and output), with several station s's at
    // HOST_CONSOLE_FD + s - 1, where stations[i] is the station of
    // pid_slots[i]. The child writes its pid into every slot before exec,
    // where the backplane attach looks for it. "" when started, else why not.
    std::string start(const std::string& path, const std::string& name, const std::vector<int>& descriptors,
                      const std::vector<std::uint32_t>& stations,
                      const std::vector<std::atomic<std::int32_t>*>& pid_slots);

    pid_t pid() const { return child; }
    bool running() const { return child > 0 && !reaped; }
    // The terminal of the i-th station started.
    station_terminal& terminal(std::size_t i) { return *terminals[i]; }

    // What the child has written on standard error (kept short), read so far.
    const std::string& errors() const { return error_text; }
    void read_errors();

    // True once the child has ended; then status() says how (waitpid's status).
    bool ended();
    int status() const { return wait_status; }
    // "exited with status 2", "was killed by signal 9 (Killed)".
    std::string how_it_ended() const;

    // Kills the child (SIGKILL) if it still runs, reaps it, closes everything.
    void stop();

private:
    pid_t child = 0;
    std::vector<std::unique_ptr<station_terminal>> terminals;
    int error_pipe = -1;
    std::string error_text;
    bool reaped = false;
    int wait_status = 0;
};
