#pragma once
// A machine for tests: it answers port reads from a script, from small device
// stubs or with a default byte, keeps a megabyte of host memory, can raise an
// interrupt, and records every access in order so that a test can state
// exactly which accesses a routine made.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <vector>

#include "platform/machine.h"

enum class hw_access_kind : std::uint8_t { port_in, port_out, memory_read, memory_write, delay, halt };

struct hw_access {
    hw_access_kind kind;
    std::uint32_t address; // port number or linear address; 0 for delay and halt
    std::uint8_t value;    // byte read or written; 0 for delay and halt
    bool operator==(const hw_access&) const = default;
};

// Thrown out of the program under test when it halts, and when it exceeds
// the machine's access limit (a routine that would wait for ever).
struct hw_halted {};
struct hw_access_limit {};

// A device stub plugged into the scripted machine: it answers the ports it
// knows and returns false for the others.
class scripted_device {
public:
    virtual ~scripted_device() = default;
    virtual bool port_in(std::uint16_t port, std::uint8_t& value) = 0;
    virtual bool port_out(std::uint16_t port, std::uint8_t value) = 0;
    virtual void delay_step() {}
};

class scripted_machine : public hw_machine {
public:
    scripted_machine();
    ~scripted_machine() override; // uninstalls itself if installed
    scripted_machine(const scripted_machine&) = delete;
    scripted_machine& operator=(const scripted_machine&) = delete;

    void install();

    // Back to the machine as it was built, so that one machine can run one
    // program after another (a fuzz target runs thousands): host memory
    // cleared, no script, no device, an empty log, no interrupt waiting and
    // none in progress (a program ended by a throw from inside a handler
    // leaves one), the open-bus byte, the access limit and the counters as
    // they start. An installed machine stays installed.
    void reset();

    // Queued answers for reads of port; they come before devices and the default.
    void script_in(std::uint16_t port, std::initializer_list<std::uint8_t> values);
    void script_in_repeat(std::uint16_t port, std::uint8_t value, std::size_t times);
    // What a read of a port with no script and no device gives (0xFF, an open bus).
    void set_default_in(std::uint8_t value) { default_in = value; }
    void attach(scripted_device& device) { devices.push_back(&device); }

    std::uint8_t& memory(std::uint16_t segment, std::uint16_t offset);

    // Taken at the start of the next primitive: the vector table entry is read
    // from host memory and the handler there runs. Further raises wait until
    // the handler has returned.
    void raise_interrupt(std::uint8_t vector);
    std::size_t interrupts_taken() const { return taken; }

    // After this many port and memory accesses, the next one throws hw_access_limit.
    void set_access_limit(std::size_t limit) { access_limit = limit; }
    // Delay steps are counted, and logged only when asked to.
    void set_log_delays(bool on) { log_delays = on; }
    std::uint64_t delay_steps() const { return delays; }

    const std::vector<hw_access>& log() const { return accesses; }
    void clear_log() { accesses.clear(); }
    std::size_t count(hw_access_kind kind, std::uint32_t address) const;
    // The accesses of one kind, in order, as (address, value) pairs.
    std::vector<hw_access> of_kind(hw_access_kind kind) const;

    std::uint8_t port_in(std::uint16_t port) override;
    void port_out(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t memory_read(std::uint32_t linear) override;
    void memory_write(std::uint32_t linear, std::uint8_t value) override;
    void delay_step() override;
    [[noreturn]] void halt() override;

private:
    void boundary();
    void record(hw_access_kind kind, std::uint32_t address, std::uint8_t value);

    std::vector<std::uint8_t> host_memory;
    std::map<std::uint16_t, std::deque<std::uint8_t>> scripts;
    std::vector<scripted_device*> devices;
    std::vector<hw_access> accesses;
    std::deque<std::uint8_t> pending_vectors;
    std::uint8_t default_in = 0xFF;
    static constexpr std::size_t DEFAULT_ACCESS_LIMIT = 50'000'000;
    std::size_t access_limit = DEFAULT_ACCESS_LIMIT;
    std::size_t access_count = 0;
    std::uint64_t delays = 0;
    std::size_t taken = 0;
    bool log_delays = false;
    bool in_handler = false;
    bool installed = false;
};
