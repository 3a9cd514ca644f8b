#pragma once
// One station's virtual world, built from its slot of the bench's backplane:
// the host with its controller and serial channel, the card on the bus at
// 0x120-0x127 with its line to the controller, the card's network and the
// serial cable through the backplane, and the machine the program's
// primitives reach, which publishes the station's clock after each of them.
//
// A station process builds one (station_run); a process that runs several
// stations builds one for each (station_host). The world does not own the
// thread it runs on: when the station halts, crashes or finds a rule broken
// it calls park, which never returns.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "backplane/backplane.h"
#include "backplane/backplane_station.h"
#include "backplane/station_gate.h"
#include "platform/machine.h"

namespace sim {
class virtual_machine;
class card;
class network_medium;
class filtered_wire;
} // namespace sim
class backplane_far_network;
class host_gate;
class hosted_gate;
class backplane_serial_wire;

class station_world {
public:
    // Builds the station of bp from its slot. The console's bytes go to
    // console_fd; park ends the station's run for good. Its gate is host's
    // when it takes turns with the other stations of a station_host, else
    // its own (station_alone). On failure (a damaged list of faults, extra
    // cards that do not fit) failed() says why.
    station_world(std::unique_ptr<backplane> bp, std::string program_name, int console_fd,
                  std::function<void()> park, host_gate* host = nullptr);
    ~station_world();
    station_world(const station_world&) = delete;
    station_world& operator=(const station_world&) = delete;

    const std::string& failed() const { return failure; }
    // The failure is the bench's to hear: the station has told it (a crash).
    // Otherwise the station could not begin, and says so on standard error.
    bool failure_reported() const { return reported; }
    std::uint32_t station() const { return bp->self(); }
    const std::string& program_name() const { return program; }
    backplane_station& port() { return *end; }
    // Its gate in a station_host; nullptr for a station alone.
    hosted_gate* turn_gate() const { return hosted; }
    // What the primitives reach: to install for the program.
    hw_machine& machine() { return *primitives; }
    // How the processor enters the program's handlers, when its program has
    // a handler table of its own (a module).
    void set_handler_entry(bool (*enter)(far_address entry));
    // The console: a line-buffered stream that hands what it writes out to
    // the console descriptor and announces it to the bench.
    FILE* console() const { return console_file; }
    // The station runs: it says so to the bench. Before the program starts.
    void running();
    // A machine with no program: lets time pass for ever.
    [[noreturn]] void idle();
    // The program came back from its entry, which no program of the kit does.
    [[noreturn]] void returned();
    // Ends the station for good (park).
    [[noreturn]] void stop_here();

private:
    struct console_end {
        station_world* world;
        int fd;
        std::uint64_t total;
    };
    static void console_write(void* context, const char* bytes, std::size_t count);

    std::unique_ptr<backplane> bp;
    std::string program;
    std::string failure;
    bool reported = false;
    std::function<void()> park;
    std::unique_ptr<sim::virtual_machine> vm;
    std::unique_ptr<backplane_station> end;
    std::unique_ptr<station_gate> door;
    hosted_gate* hosted = nullptr; // door, when it is a station_host's
    std::unique_ptr<sim::card> board;
    std::unique_ptr<backplane_far_network> far_side;
    std::unique_ptr<sim::network_medium> network;
    std::unique_ptr<backplane_serial_wire> far_end;
    std::unique_ptr<sim::filtered_wire> out_wire;
    std::unique_ptr<hw_machine> primitives;
    console_end console_out{};
    FILE* console_file = nullptr;
};
