#pragma once
// A station program built as a module (slave_station.so beside the
// executables), so that one process can run several stations, each program
// with its own copy of its program-wide variables, of the card, console,
// link and machine layers under it, and of the primitives' machine.
//
// A module exports three entry points and nothing else:
//   station_program_install(hw_machine*)      the machine its primitives reach
//   station_program_enter_handler(entry)      runs the handler at a code address
//   station_program_main(argc, argv)          the program; it never returns
// The first load of a module maps the file itself; every further load of
// the same program maps a private copy (a sealed memory file), because the
// dynamic loader shares one mapping between loads of one file.
#include <string>

#include "platform/hardware.h"

class hw_machine;

struct program_module {
    void (*install)(hw_machine* machine) = nullptr;
    bool (*enter_handler)(far_address entry) = nullptr;
    void (*main)(int argc, char** argv) = nullptr;
};

// The module of `program` ("slave_station") in dir, for the station named
// `station` ("master"). False with the reason in why, which names both
// ("the master's module dir/master_station.so is not a station program: ...").
bool program_module_load(const std::string& dir, const std::string& program, const std::string& station,
                         program_module& module, std::string& why);

// Where a program's module lies in dir.
std::string program_module_path(const std::string& dir, const std::string& program);
