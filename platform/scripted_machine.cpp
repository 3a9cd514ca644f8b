/*
 * Keeps the memory, queued answers and log behind the hardware primitives. Port, memory and delay
 * calls first pass through boundary, which enforces the access limit and may run an interrupt
 * handler; only then are they carried out, so accesses made by a handler are logged before the one
 * it interrupted. A handler's own primitives pass through the same boundary. Halt and an exceeded
 * limit leave by exception.
 */
#include "platform/scripted_machine.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr std::size_t HOST_MEMORY_BYTES = 0x100000; // one megabyte, real mode
} // namespace

scripted_machine::scripted_machine() : host_memory(HOST_MEMORY_BYTES, 0) {}

scripted_machine::~scripted_machine() {
    // The flag stays true when another machine is installed later, so the second test keeps this
    // destructor from removing that one.
    if (installed && hw_installed() == this)
        hw_install(nullptr);
}

void scripted_machine::install() {
    hw_install(this);
    installed = true;
}

void scripted_machine::reset() {
    std::fill(host_memory.begin(), host_memory.end(), std::uint8_t{0});
    scripts.clear();
    devices.clear();
    accesses.clear();
    pending_vectors.clear();
    default_in = 0xFF;
    access_limit = DEFAULT_ACCESS_LIMIT;
    access_count = 0;
    delays = 0;
    taken = 0;
    log_delays = false;
    in_handler = false;
}

void scripted_machine::script_in(std::uint16_t port, std::initializer_list<std::uint8_t> values) {
    auto& q = scripts[port];
    q.insert(q.end(), values.begin(), values.end());
}

void scripted_machine::script_in_repeat(std::uint16_t port, std::uint8_t value, std::size_t times) {
    auto& q = scripts[port];
    q.insert(q.end(), times, value);
}

std::uint8_t& scripted_machine::memory(std::uint16_t segment, std::uint16_t offset) {
    // Wraps as the primitives do, so a test reaches the byte the program does: 0040:0010 and
    // 0000:0410 are both 0x410.
    std::uint32_t linear = ((static_cast<std::uint32_t>(segment) << 4) + offset) & 0xFFFFFu;
    return host_memory[linear];
}

void scripted_machine::raise_interrupt(std::uint8_t vector) { pending_vectors.push_back(vector); }

std::size_t scripted_machine::count(hw_access_kind kind, std::uint32_t address) const {
    std::size_t n = 0;
    for (const auto& a : accesses)
        if (a.kind == kind && a.address == address)
            ++n;
    return n;
}

std::vector<hw_access> scripted_machine::of_kind(hw_access_kind kind) const {
    std::vector<hw_access> out;
    for (const auto& a : accesses)
        if (a.kind == kind)
            out.push_back(a);
    return out;
}

void scripted_machine::record(hw_access_kind kind, std::uint32_t address, std::uint8_t value) {
    accesses.push_back({kind, address, value});
}

// An instruction boundary: count the access against the limit, then take a
// raised interrupt through the vector table, as the processor does.
void scripted_machine::boundary() {
    // With a limit of 3, three calls pass and the fourth throws before it has an effect. Delay
    // steps and a handler's accesses count too.
    if (++access_count > access_limit)
        throw hw_access_limit{};
    // A handler's own accesses arrive here as well; while it runs, raised vectors stay queued in
    // order instead of nesting.
    if (in_handler || pending_vectors.empty())
        return;
    std::uint8_t vector = pending_vectors.front();
    pending_vectors.pop_front();
    // An entry is four bytes, offset then segment, low byte first: vector 0x0A lies at 0x28 to
    // 0x2B. These reads bypass memory_read, so they are neither logged nor counted.
    std::uint32_t entry = static_cast<std::uint32_t>(vector) * 4u;
    far_address target{
        static_cast<std::uint16_t>(host_memory[entry] | (host_memory[entry + 1] << 8)),
        static_cast<std::uint16_t>(host_memory[entry + 2] | (host_memory[entry + 3] << 8)),
    };
    in_handler = true;
    ++taken;
    bool ran = hw_enter_handler(target);
    in_handler = false;
    if (!ran)
        std::fprintf(stderr, "scripted machine: vector 0x%02X points at %04X:%04X, where no handler lives\n",
                     vector, target.segment, target.offset);
}

std::uint8_t scripted_machine::port_in(std::uint16_t port) {
    boundary();
    std::uint8_t value = default_in;
    auto it = scripts.find(port);
    if (it != scripts.end() && !it->second.empty()) {
        value = it->second.front();
        it->second.pop_front();
    } else {
        // Devices are asked in the order attached, and the first to return true ends the search. A
        // queued answer keeps them from seeing the read at all.
        for (auto* d : devices)
            if (d->port_in(port, value))
                break;
    }
    record(hw_access_kind::port_in, port, value);
    return value;
}

void scripted_machine::port_out(std::uint16_t port, std::uint8_t value) {
    boundary();
    record(hw_access_kind::port_out, port, value);
    for (auto* d : devices)
        if (d->port_out(port, value))
            break;
}

std::uint8_t scripted_machine::memory_read(std::uint32_t linear) {
    boundary();
    std::uint8_t value = host_memory[linear & 0xFFFFFu];
    record(hw_access_kind::memory_read, linear, value);
    return value;
}

void scripted_machine::memory_write(std::uint32_t linear, std::uint8_t value) {
    boundary();
    host_memory[linear & 0xFFFFFu] = value;
    record(hw_access_kind::memory_write, linear, value);
}

void scripted_machine::delay_step() {
    boundary();
    ++delays;
    if (log_delays)
        record(hw_access_kind::delay, 0, 0);
    for (auto* d : devices)
        d->delay_step();
}

void scripted_machine::halt() {
    // There is no boundary here, so a waiting interrupt isn't taken and the limit can't fire in
    // place of the halt.
    record(hw_access_kind::halt, 0, 0);
    throw hw_halted{};
}
