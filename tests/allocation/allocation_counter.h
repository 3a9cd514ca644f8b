#pragma once
// Counts the heap allocations that the kit's own code makes while it runs.
// Whatever runs beneath the program, the machine and its devices (test
// doubles included) and the console behind stdout, is the world's, not the
// program's: it runs inside an outside_program mark and is not counted.
#include <cstdint>

#include "platform/machine.h"
#include "platform/console_sink.h"
#include "sim/console_model.h"

struct outside_program {
    outside_program();
    ~outside_program();
    outside_program(const outside_program&) = delete;
    outside_program& operator=(const outside_program&) = delete;
};

void start_counting();
void stop_counting();
long program_allocations();

// Puts every primitive of an inner machine inside an outside_program mark.
class counting_machine : public hw_machine {
public:
    explicit counting_machine(hw_machine& machine) : inner(machine) {}
    std::uint8_t port_in(std::uint16_t port) override;
    void port_out(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t memory_read(std::uint32_t linear) override;
    void memory_write(std::uint32_t linear, std::uint8_t value) override;
    void delay_step() override;
    [[noreturn]] void halt() override;

private:
    hw_machine& inner;
};

// The console behind stdout, fed inside an outside_program mark.
class counted_console {
public:
    counted_console() { console_sink_install(&counted_console::write, this); }
    ~counted_console() { console_sink_remove(); }
    counted_console(const counted_console&) = delete;
    counted_console& operator=(const counted_console&) = delete;
    const sim::console_model& screen() const { return model; }

private:
    static void write(void* self, const char* bytes, std::size_t count);
    sim::console_model model;
};
