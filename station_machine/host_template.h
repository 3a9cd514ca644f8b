#pragma once
// A station_host that lives for many runs (host_template_wire.h): loaded
// once, forked for each run.
//
// What it has loaded: for each station number, the module of the program
// that station ran last. A run's process uses those of its stations whose
// program is on the shelf and loads any other itself, as a fresh host does,
// and tells the template so (a lesson), which then loads it for the runs to
// come. Loading runs a module's constructors, so a module that crashes there
// takes the template with it: the bench then starts that run's host anew,
// which crashes in the same place and names the station whose module was
// loading. Nothing of a run reaches the template: no backplane, no console.
#include <cstdint>
#include <string>
#include <vector>

#include "station_machine/program_module.h"

struct shelved_module {
    std::uint32_t station = 0;
    std::string program;
    program_module module;
};
using module_shelf = std::vector<shelved_module>;

// The template's life. Returns only in a process forked for a run, with the
// run's descriptors in place and the bench's go received; lesson_fd is then
// where that process tells the template of a module it loaded itself.
void host_template_serve(const std::string& dir, module_shelf& shelf, int& lesson_fd);

// What a run's process tells its template: station's program, which it loaded itself.
void host_template_lesson(int lesson_fd, std::uint32_t station, const std::string& program, const std::string& name);

// The module on the shelf for station's program, or null.
const program_module* shelved(const module_shelf& shelf, std::uint32_t station, const std::string& program);
