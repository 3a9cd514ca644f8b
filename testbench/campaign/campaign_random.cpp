// Drawing random faults, and their expectations from the replayed checks.
#include "testbench/campaign/campaign_random.h"

#include <cstdio>

#include "faults/fault_value.h"

#include "sim/random.h"
#include "testbench/campaign/outcome_form.h"
#include "testbench/scenario/scenarios.h"

using namespace sim;

namespace {

// These tables are indexed with numbers drawn below a literal bound in draw_spec, which must match
// their length. Reordering one changes the faults a seed gives.
const char* const WIRES[] = {"and", "or"};
const char* const TRIGGERS[] = {"write", "change"};
const char* const EFFECTS[] = {"invert", "set", "clear"};
const char* const FRAME_KINDS[] = {"poll", "poll_answer", "message", "ack"};
const char* const DIRECTIONS[] = {"out", "in"};
const char* const CABLE_DIRECTIONS[] = {"a_to_b", "b_to_a"};
const char* const STATIONS[] = {"slave", "master"};

// The drawn number is cast straight to this type, so the order of the names belongs to what a seed
// means, and RANDOM_CLASSES must equal their count.
enum class random_class : std::uint8_t { stuck, transition, address, data, coupling, cpu, network, link };
constexpr std::uint32_t RANDOM_CLASSES = 8;

const char* class_name(random_class c) {
    switch (c) {
    case random_class::stuck:
        return "buffer stuck-at";
    case random_class::transition:
        return "buffer transition";
    case random_class::address:
        return "buffer address line";
    case random_class::data:
        return "buffer data line";
    case random_class::coupling:
        return "buffer coupling";
    case random_class::cpu:
        return "6801 RAM";
    case random_class::network:
        return "network";
    case random_class::link:
        return "link";
    }
    // Reached only for a value outside the enumeration.
    return "network";
}

// Draws a value below bound other than taken, in a single draw: the range is one shorter, and
// values from taken up move by one. With bound 8 and taken 3, 0 to 2 stay and 3 to 6 become 4 to
// 7. Drawing again on a clash would make the number of draws vary. bound must be at least 2.
std::uint32_t other_than(sim_random& r, std::uint32_t bound, std::uint32_t taken) {
    const std::uint32_t v = r.below(bound - 1);
    return v >= taken ? v + 1 : v;
}

// One fault, drawn and placed, its parameters in the order drawn.
fault_placement draw_fault(random_class c, sim_random& r) {
    switch (c) {
    case random_class::stuck: {
        const std::uint32_t address = r.below(BUFFER_CELLS), bit = r.below(8), value = r.below(2);
        return placed_fault("slave", fault_draft("buffer.stuck_bit").set("address", address).set("bit", bit).set("value", value));
    }
    case random_class::transition: {
        const bool rise = r.below(2) == 0;
        const std::uint32_t address = r.below(BUFFER_CELLS), bit = r.below(8);
        return placed_fault("slave", fault_draft(rise ? "buffer.no_rise" : "buffer.no_fall").set("address", address).set("bit", bit));
    }
    case random_class::address: {
        if (r.below(2) == 0) {
            const std::uint32_t line = r.below(12), value = r.below(2);
            return placed_fault("slave", fault_draft("buffer.address_stuck").set("line", line).set("value", value));
        }
        const std::uint32_t a = r.below(12), b = other_than(r, 12, a), wire = r.below(2);
        return placed_fault("slave", fault_draft("buffer.address_short").set("a", a).set("b", b).word("wire", WIRES[wire]));
    }
    case random_class::data: {
        const std::uint32_t a = r.below(8), b = other_than(r, 8, a), wire = r.below(2);
        return placed_fault("slave", fault_draft("buffer.data_short").set("a", a).set("b", b).word("wire", WIRES[wire]));
    }
    case random_class::coupling: {
        const std::uint32_t aggressor = r.below(BUFFER_CELLS), victim = other_than(r, BUFFER_CELLS, aggressor);
        const std::uint32_t bit = r.below(8), trigger = r.below(2), effect = r.below(3);
        return placed_fault("slave", fault_draft("buffer.coupling")
                                         .set("aggressor", aggressor)
                                         .set("victim", victim)
                                         .set("bit", bit)
                                         .word("trigger", TRIGGERS[trigger])
                                         .word("effect", EFFECTS[effect]));
    }
    case random_class::cpu: {
        const std::uint32_t address = r.below(4) != 0 ? RAM_CHECK_CELL : 0x80 + r.below(0x80);
        const std::uint32_t kind = r.below(3), bit = r.below(8), value = r.below(2);
        if (kind == 0)
            return placed_fault("slave", fault_draft("cpu.stuck_bit").set("address", address).set("bit", bit).set("value", value));
        return placed_fault("slave", fault_draft(kind == 1 ? "cpu.no_rise" : "cpu.no_fall").set("address", address).set("bit", bit));
    }
    case random_class::network: {
        const char* station = STATIONS[r.below(2)];
        const bool corrupt = r.below(2) == 0;
        if (corrupt) {
            const std::uint32_t byte = r.below(26), bit = r.below(8), direction = r.below(2);
            return placed_fault(station, fault_draft("network.corrupt_frame")
                                             .word("kind", "message")
                                             .word("direction", DIRECTIONS[direction])
                                             .set("byte", byte)
                                             .set("xor", 1u << bit));
        }
        const std::uint32_t kind = r.below(4), index = r.between(1, 5), direction = r.below(2);
        return placed_fault(station, fault_draft("network.lose_frame")
                                         .word("kind", FRAME_KINDS[kind])
                                         .set("index", index)
                                         .word("direction", DIRECTIONS[direction]));
    }
    case random_class::link: {
        const std::uint32_t kind = r.below(3), direction = r.below(2), index = r.between(1, 30);
        if (kind == 0) {
            const std::uint32_t bit = r.below(8);
            return placed_fault("cable", fault_draft("link.flip_bit")
                                             .word("direction", CABLE_DIRECTIONS[direction])
                                             .set("bit", bit)
                                             .set("index", index));
        }
        if (kind == 1) {
            const std::uint32_t value = r.below(256);
            return placed_fault("cable", fault_draft("link.replace_byte")
                                             .word("direction", CABLE_DIRECTIONS[direction])
                                             .set("value", value)
                                             .set("index", index));
        }
        return placed_fault("cable", fault_draft("link.drop").word("direction", CABLE_DIRECTIONS[direction]).set("index", index));
    }
    }
    return placed_fault("slave", fault_draft("irq.dead")); // not reached: every class is drawn above
}

} // namespace

// A cpu fault is judged by the RAM check's replay, a buffer fault by the
// buffer checks'; every other fault is observed only.
std::optional<expected_outcome> computed_expectation(const fault_value& fault) {
    if (const int fails = ram_check_verdict(fault); fails >= 0) {
        if (fails == 1)
            return spelled_out(caught_at(ROW_6801_RAM), "computed: the RAM check's replay reads back a value it did not write");
        return spelled_out(escapes(), "computed: the RAM check's replay reads back every value, and nothing later uses the cell");
    }
    const int row = buffer_checks_verdict(fault);
    if (row < 0)
        return std::nullopt;
    if (row > 0)
        return spelled_out(caught_at(row), "computed: the replay of the buffer checks fails there");
    if (!buffer_fault_out_of_traffic(fault))
        return std::nullopt;
    return spelled_out(escapes(), "computed: both buffer checks' replays pass, and no later command uses the cells it acts on");
}

random_drawing::random_drawing(std::uint64_t seed) : r_(seed) {}

random_fault random_drawing::next() {
    const auto c = static_cast<random_class>(r_.below(RANDOM_CLASSES));
    fault_placement placed = draw_fault(c, r_);
    std::optional<expected_outcome> expect = computed_expectation(placed.fault);
    return {class_name(c), std::move(placed), std::move(expect)};
}

void random_drawing::skip() {
    const auto c = static_cast<random_class>(r_.below(RANDOM_CLASSES));
    draw_fault(c, r_);
}

std::vector<random_fault> draw_random_faults(std::size_t n, std::uint64_t seed) {
    random_drawing drawing(seed);
    std::vector<random_fault> faults;
    faults.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        faults.push_back(drawing.next());
    return faults;
}

campaign_item random_item(std::size_t number, std::uint64_t seed, random_fault f) {
    char name[32];
    std::snprintf(name, sizeof name, "random-%03zu", number);
    scenario s = default_scenario();
    s.name = name;
    s.seed = seed;
    s.description = "random fault " + f.placed.given;
    place_fault(s, f.placed); // one fault on a default scenario: its station is there, its slot holds it
    campaign_item item;
    item.name = name;
    item.fault_class = f.fault_class;
    item.fault = f.placed.given;
    item.run = std::move(s);
    item.expect = std::move(f.expect);
    return with_textbook(std::move(item), &f.placed);
}

std::vector<campaign_item> random_items(std::size_t n, std::uint64_t seed) {
    std::vector<campaign_item> items;
    std::size_t number = 0;
    // The temporary vector lives until the loop ends, so its elements can be moved from. The
    // number is raised before use and so starts at 1.
    for (random_fault& f : draw_random_faults(n, seed))
        items.push_back(random_item(++number, seed, std::move(f)));
    return items;
}

namespace {

// The faults drawn as they are wanted: the ones passed over are drawn too
// (the generator goes through each), but get no expectation. A position
// below the last one drawn starts the drawing over.
class random_items_source final : public item_source {
public:
    random_items_source(std::size_t n, std::uint64_t seed) : n_(n), seed_(seed), drawing_(seed) {}
    std::size_t size() const override { return n_; }
    campaign_item make(std::size_t i) override {
        // After item 4, drawn_ is 5: asking for 7 skips 5 and 6 and draws 7, while asking for 2
        // starts again from the seed and skips 0 and 1. Rising positions cost one pass in all;
        // each step back costs a pass from the start.
        if (i < drawn_) {
            drawing_ = random_drawing(seed_);
            drawn_ = 0;
        }
        for (; drawn_ < i; ++drawn_)
            drawing_.skip();
        ++drawn_;
        return random_item(i + 1, seed_, drawing_.next());
    }

private:
    std::size_t n_;
    std::uint64_t seed_;
    random_drawing drawing_;
    // The position that drawing_.next() would give now. The two must change together, or an item
    // would get another position's fault.
    std::size_t drawn_ = 0;
};

} // namespace

std::unique_ptr<item_source> random_source(std::size_t n, std::uint64_t seed) {
    return std::make_unique<random_items_source>(n, seed);
}
