// A delay loop's passes made several at once must be indistinguishable from
// the same passes made one by one: every event at its instant, an interrupt
// at the same pass finding the counter as it stood, the horizon waited for
// and the clock published at the same passes, the clock where it ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/hardware.h"
#include "sim/station_lines.h"
#include "sim/timing.h"
#include "sim/virtual_machine.h"
#include "tests/support/case_name.h"

using namespace sim;

namespace {

constexpr vtime D = timing::DELAY_STEP;
constexpr std::uint16_t CARD_VECTOR_OFFSET = 0x014C; // 0x53 * 4
constexpr std::uint16_t PIC_COMMAND = 0x00;          // type 0
constexpr std::uint16_t PIC_MASK = 0x02;

// What happened, in order: who, the clock, the loop's counter.
struct sighting {
    char who; // 'e' event, 'i' interrupt handler, 'w' wait for the horizon, 'p' published
    vtime at;
    std::int16_t counter;
    bool operator==(const sighting&) const = default;
};
void PrintTo(const sighting& s, std::ostream* os) { *os << s.who << '@' << s.at << " counter " << s.counter; }

volatile std::int16_t counter = 0;
std::vector<sighting> seen;
virtual_machine* running = nullptr;
std::int16_t handler_passes = 0;
bool batched = false;

// Runs a loop of count passes, one by one or as the machine batches them,
// publishing as a station's machine does when publish_step is not 0.
void delay_loop_of(std::int16_t count, volatile std::int16_t& c, vtime publish_step) {
    vtime publish_at = publish_step != 0 ? running->clock().now() + publish_step : VT_NEVER;
    c = count;
    while (c > 0) {
        if (!batched) {
            hw_delay_step();
            c = static_cast<std::int16_t>(c - 1);
        } else if (publish_step == 0) {
            hw_delay_passes(&c);
        } else {
            running->delay_passes(&c, publish_at);
        }
        if (running->clock().now() >= publish_at) {
            seen.push_back({'p', running->clock().now(), c});
            publish_at = running->clock().now() + publish_step;
        }
    }
}

void card_handler() {
    seen.push_back({'i', running->clock().now(), counter});
    if (handler_passes > 0) {
        volatile std::int16_t own = 0;
        delay_loop_of(handler_passes, own, 0);
    }
    hw_port_out(PIC_COMMAND, 0x20);
}

// Lets the clock go a span at a time, as a peer's promises would.
class stepping_gate final : public time_gate {
public:
    stepping_gate(vtime first, vtime step) : h(first), span(step) {}
    vtime horizon() const override { return h; }
    void wait_past(scheduler& s, vtime t) override {
        seen.push_back({'w', s.now(), counter});
        while (h <= t)
            h += span;
    }

private:
    vtime h;
    vtime span;
};

struct passes_case {
    const char* name;
    std::int16_t count;
    std::vector<vtime> events = {}; // after the start: each records itself
    vtime line_rises = VT_NEVER; // after the start: the card line goes high
    bool line_high_first = false;
    std::int16_t handler_passes = 0; // a delay loop of the handler's own
    vtime horizon = 0;               // after the start, then a span of it at a time; 0: no gate
    vtime publish_step = 0;
};
void PrintTo(const passes_case& c, std::ostream* os) { *os << c.name; }

struct outcome {
    std::vector<sighting> seen;
    vtime end;
    std::uint64_t steps;
};

outcome run(const passes_case& c, bool at_once) {
    virtual_machine vm{MACHINE_TYPE_0};
    irq_line card_irq{"card IRQ"};
    wire_station_lines(vm, card_irq);
    vm.install();
    running = &vm;
    seen.clear();
    batched = at_once;
    handler_passes = c.handler_passes;
    const far_address entry = hw_handler_address(card_handler);
    hw_memory_write(0, CARD_VECTOR_OFFSET, static_cast<std::uint8_t>(entry.offset & 0xFF));
    hw_memory_write(0, CARD_VECTOR_OFFSET + 1, static_cast<std::uint8_t>(entry.offset >> 8));
    hw_memory_write(0, CARD_VECTOR_OFFSET + 2, static_cast<std::uint8_t>(entry.segment & 0xFF));
    hw_memory_write(0, CARD_VECTOR_OFFSET + 3, static_cast<std::uint8_t>(entry.segment >> 8));
    hw_port_out(PIC_MASK, 0x00);
    const vtime start = vm.clock().now();
    stepping_gate gate(start + c.horizon, c.horizon);
    if (c.horizon != 0)
        vm.clock().set_gate(&gate);
    for (vtime e : c.events)
        vm.clock().at(start + e, [] { seen.push_back({'e', running->clock().now(), counter}); });
    if (c.line_rises != VT_NEVER)
        vm.clock().at(start + c.line_rises, [&card_irq] { card_irq.set(true); });
    if (c.line_high_first)
        card_irq.set(true);
    const std::uint64_t steps_before = vm.counters().delay_steps;
    delay_loop_of(c.count, counter, c.publish_step);
    outcome o{seen, vm.clock().now() - start, vm.counters().delay_steps - steps_before};
    vm.clock().set_gate(nullptr);
    vm.uninstall();
    running = nullptr;
    return o;
}

class delay_passes : public ::testing::TestWithParam<passes_case> {};

TEST_P(delay_passes, at_once_as_one_by_one) {
    const outcome one_by_one = run(GetParam(), false);
    const outcome at_once = run(GetParam(), true);
    EXPECT_EQ(at_once.seen, one_by_one.seen);
    EXPECT_EQ(at_once.end, one_by_one.end) << "the clock where the loop ends";
    EXPECT_EQ(at_once.steps, one_by_one.steps) << "the machine's count of delay steps";
    EXPECT_EQ(counter, 0);
}

INSTANTIATE_TEST_SUITE_P(
    sim, delay_passes,
    ::testing::Values(
        passes_case{.name = "nothing_due", .count = 5000},
        passes_case{.name = "event_inside_a_pass", .count = 5000, .events = {100 * D + 1}},
        passes_case{.name = "event_at_a_pass_end", .count = 5000, .events = {100 * D}},
        passes_case{.name = "events_in_the_first_and_last_pass", .count = 5000, .events = {1, 5000 * D}},
        passes_case{.name = "events_in_one_pass_and_after_the_loop", .count = 300,
                    .events = {7 * D + 1, 7 * D + 2, 301 * D}},
        passes_case{.name = "line_rises_mid_loop", .count = 2000, .events = {1500 * D}, .line_rises = 250 * D + 2},
        passes_case{.name = "line_high_before_the_loop", .count = 2000, .line_high_first = true},
        passes_case{.name = "handler_with_a_delay_loop_of_its_own", .count = 2000, .events = {260 * D + 1},
                    .line_rises = 250 * D + 2, .handler_passes = 40},
        passes_case{.name = "horizon_reached_inside_a_pass", .count = 5000, .horizon = 300 * D + 5},
        passes_case{.name = "horizon_at_a_pass_end", .count = 5000, .horizon = 300 * D},
        passes_case{.name = "published_every_so_often", .count = 5000, .events = {4000 * D + 1},
                    .publish_step = 700 * D + 1},
        passes_case{.name = "largest_count", .count = 32767, .events = {20000 * D + 2}, .line_rises = 30000 * D,
                    .horizon = 9000 * D + 1, .publish_step = 1234 * D}),
    case_name{});

TEST(delay_passes, nothing_due_takes_one_call) {
    virtual_machine vm{MACHINE_TYPE_0};
    vm.install();
    counter = 5000;
    hw_delay_passes(&counter);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(vm.clock().now(), 5000 * D);
    vm.uninstall();
}

} // namespace
