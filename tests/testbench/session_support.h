#pragma once
// Helpers for tests that run scenarios through the real station programs:
// where the programs are, a directory of programs made for a test, a machine
// kept busy, and whether a process is gone.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testbench/reports/run_record.h"
#include "testbench/session/host_templates.h"
#include "testbench/session/session.h"

inline session_options bench_options() {
    session_options o;
    o.station_dir = KIT_STATION_DIR;
    o.stall_seconds = 60; // only a broken bench stalls; a loaded test machine must not look like one
    return o;
}

inline const char* run_end_name(run_end e) {
    switch (e) {
    case run_end::slave_halted: return "slave_halted";
    case run_end::virtual_bound: return "virtual_bound";
    case run_end::station_failed: return "station_failed";
    case run_end::interrupted: return "interrupted";
    case run_end::wall_timeout: return "wall_timeout";
    }
    return "?";
}

// While one lives, this process's station hosts are forked from templates
// (when asked for); afterwards every template is ended and reaped.
class templated_hosts {
public:
    explicit templated_hosts(bool on = true) { use_host_templates(on); }
    ~templated_hosts() {
        end_host_templates();
        use_host_templates(false);
    }
    templated_hosts(const templated_hosts&) = delete;
    templated_hosts& operator=(const templated_hosts&) = delete;
};

// A directory of station programs made for one test, removed after it.
class program_dir {
public:
    program_dir() {
        char name[] = "/tmp/bench-programs-XXXXXX";
        if (mkdtemp(name) != nullptr)
            path = name;
    }
    ~program_dir() {
        for (const auto& f : files)
            unlink((path + "/" + f).c_str());
        for (const auto& d : directories)
            rmdir((path + "/" + d).c_str());
        rmdir(path.c_str());
    }
    void script(const std::string& name, const std::string& body) {
        std::string file = path + "/" + name;
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        chmod(file.c_str(), 0755);
        files.push_back(name);
    }
    void link(const std::string& name, const std::string& target) {
        symlink(target.c_str(), (path + "/" + name).c_str());
        files.push_back(name);
    }
    void link_real(const std::string& name) { link(name, std::string(KIT_STATION_DIR) + "/" + name); }
    // The first 8 KiB of the real file of that name, as a copy cut short would
    // be: the headers whole, the loaded segments past the end.
    void truncated_real(const std::string& name) {
        const std::string real = std::string(KIT_STATION_DIR) + "/" + name;
        const std::string cut = path + "/" + name;
        std::filesystem::copy_file(real, cut);
        files.push_back(name);
        EXPECT_EQ(truncate(cut.c_str(), 8192), 0);
    }
    void directory(const std::string& name) {
        mkdir((path + "/" + name).c_str(), 0755);
        directories.push_back(name);
    }
    std::string path;

private:
    std::vector<std::string> files;
    std::vector<std::string> directories;
};

// A process that has been killed and reaped no longer exists.
inline bool process_gone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

// Busy child processes that keep every core of the machine loaded for as
// long as the object lives.
class machine_load {
public:
    explicit machine_load(int processes) {
        for (int i = 0; i < processes; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                children.push_back(pid);
        }
    }
    ~machine_load() {
        for (pid_t pid : children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    machine_load(const machine_load&) = delete;
    machine_load& operator=(const machine_load&) = delete;

private:
    std::vector<pid_t> children;
};

// An observer that only keeps the last progress instant.
class quiet_observer : public session_observer {
public:
    void progress(const run_record&, sim::vtime now, std::uint8_t) override { last = now; }
    void finished(const run_record&) override { done = true; }
    sim::vtime last = 0;
    bool done = false;
};
