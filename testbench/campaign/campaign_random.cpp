// Drawing random faults, and their expectations from the replayed checks.
#include "testbench/campaign/campaign_random.h"

#include <cstdio>

#include "sim/random.h"
#include "testbench/campaign/outcome_form.h"
#include "testbench/scenario/scenarios.h"

using namespace sim;

namespace {

// Turns a seed into faults, one after the other: a class is drawn, then its parameters as the text
// of a fault, and last an expectation is computed from that text without using the generator. What
// a seed gives therefore depends on the number, order and bounds of the draws alone, and changing
// any of them changes the faults that follow. The faults are made into campaign items either all
// at once or on demand; the on-demand source passes over unwanted ones by making the same draws
// without the costlier expectation.
std::string hex(unsigned v, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, v);
    return text;
}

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

// One fault's text, drawn; the station prefix included.
std::string draw_spec(random_class c, sim_random& r) {
    switch (c) {
    case random_class::stuck: {
        // The draws are made in declarations, which run from left to right. Made inside the
        // concatenation below, their order would be up to the compiler, and one seed could give
        // different faults.
        const std::uint32_t address = r.below(BUFFER_CELLS), bit = r.below(8), value = r.below(2);
        return "slave:buffer.stuck_bit:address=" + hex(address, 3) + ",bit=" + std::to_string(bit) + ",value=" + std::to_string(value);
    }
    case random_class::transition: {
        const bool rise = r.below(2) == 0;
        const std::uint32_t address = r.below(BUFFER_CELLS), bit = r.below(8);
        return std::string("slave:buffer.") + (rise ? "no_rise" : "no_fall") + ":address=" + hex(address, 3) + ",bit=" + std::to_string(bit);
    }
    case random_class::address: {
        if (r.below(2) == 0) {
            const std::uint32_t line = r.below(12), value = r.below(2);
            return "slave:buffer.address_stuck:line=" + std::to_string(line) + ",value=" + std::to_string(value);
        }
        // a has to be drawn first, since b is drawn around it: a line is never shorted to itself.
        const std::uint32_t a = r.below(12), b = other_than(r, 12, a), wire = r.below(2);
        return "slave:buffer.address_short:a=" + std::to_string(a) + ",b=" + std::to_string(b) + ",wire=" + WIRES[wire];
    }
    case random_class::data: {
        const std::uint32_t a = r.below(8), b = other_than(r, 8, a), wire = r.below(2);
        return "slave:buffer.data_short:a=" + std::to_string(a) + ",b=" + std::to_string(b) + ",wire=" + WIRES[wire];
    }
    case random_class::coupling: {
        // The victim is drawn around the aggressor, so the two cells always differ.
        const std::uint32_t aggressor = r.below(BUFFER_CELLS), victim = other_than(r, BUFFER_CELLS, aggressor);
        const std::uint32_t bit = r.below(8), trigger = r.below(2), effect = r.below(3);
        return "slave:buffer.coupling:aggressor=" + hex(aggressor, 3) + ",victim=" + hex(victim, 3) + ",bit=" + std::to_string(bit) +
               ",trigger=" + TRIGGERS[trigger] + ",effect=" + EFFECTS[effect];
    }
    case random_class::cpu: {
        // Three times in four the cell is RAM_CHECK_CELL; otherwise one from 0x80 to 0xFF is
        // drawn, which takes a second draw. The number of draws thus depends on the values drawn,
        // which is why skip has to make them and cannot jump ahead by a fixed count.
        const std::uint32_t address = r.below(4) != 0 ? RAM_CHECK_CELL : 0x80 + r.below(0x80);
        // value is drawn for every kind though only stuck_bit uses it; drawing it only there would
        // shift all the faults after a no_rise or no_fall.
        const std::uint32_t kind = r.below(3), bit = r.below(8), value = r.below(2);
        const std::string where = "address=" + hex(address, 2) + ",bit=" + std::to_string(bit);
        if (kind == 0)
            return "slave:cpu.stuck_bit:" + where + ",value=" + std::to_string(value);
        return std::string("slave:cpu.") + (kind == 1 ? "no_rise" : "no_fall") + ":" + where;
    }
    case random_class::network: {
        const char* station = STATIONS[r.below(2)];
        const bool corrupt = r.below(2) == 0;
        if (corrupt) {
            // The mask has exactly one bit set, so one bit of the byte is flipped: bit 5 gives
            // xor=0x20.
            const std::uint32_t byte = r.below(26), bit = r.below(8), direction = r.below(2);
            return std::string(station) + ":network.corrupt_frame:kind=message,direction=" + DIRECTIONS[direction] +
                   ",byte=" + std::to_string(byte) + ",xor=" + hex(1u << bit, 2);
        }
        const std::uint32_t kind = r.below(4), index = r.between(1, 5), direction = r.below(2);
        return std::string(station) + ":network.lose_frame:kind=" + FRAME_KINDS[kind] + ",index=" + std::to_string(index) +
               ",direction=" + DIRECTIONS[direction];
    }
    case random_class::link: {
        // flip_bit and replace_byte each make one more draw inside their return expression. With a
        // single draw there, the order in which the operands are evaluated cannot matter.
        const std::uint32_t kind = r.below(3), direction = r.below(2), index = r.between(1, 30);
        const std::string where = std::string("direction=") + CABLE_DIRECTIONS[direction];
        if (kind == 0)
            return "cable:link.flip_bit:" + where + ",bit=" + std::to_string(r.below(8)) + ",index=" + std::to_string(index);
        if (kind == 1)
            return "cable:link.replace_byte:" + where + ",value=" + hex(r.below(256), 2) + ",index=" + std::to_string(index);
        return "cable:link.drop:" + where + ",index=" + std::to_string(index);
    }
    }
    return "";
}

// Takes off a leading station only: "slave:cpu.no_rise:bit=1" becomes "cpu.no_rise:bit=1", while a
// text that starts with the fault itself has another word before its first colon and comes back
// whole.
std::string without_station(const std::string& spec) {
    const std::size_t colon = spec.find(':');
    const std::string prefix = spec.substr(0, colon);
    if (prefix == "slave" || prefix == "master" || prefix == "cable")
        return spec.substr(colon + 1);
    return spec;
}

// nullopt means the run is only observed. A negative verdict from either replay gives that;
// otherwise the verdict chooses between caught at a row and escapes.
std::optional<expected_outcome> expectation_of(random_class c, const std::string& spec) {
    const std::string fault = without_station(spec);
    if (c == random_class::cpu) {
        const int fails = ram_check_verdict(fault);
        if (fails < 0)
            return std::nullopt;
        if (fails == 1)
            return spelled_out(caught_at(ROW_6801_RAM), "computed: the RAM check's replay reads back a value it did not write");
        return spelled_out(escapes(), "computed: the RAM check's replay reads back every value, and nothing later uses the cell");
    }
    // Must return before the buffer replay below, which is meant for the five classes left after
    // this test.
    if (c == random_class::network || c == random_class::link)
        return std::nullopt;
    const int row = buffer_checks_verdict(fault);
    if (row < 0)
        return std::nullopt;
    if (row > 0)
        return spelled_out(caught_at(row), "computed: the replay of the buffer checks fails there");
    // Asked only when the row is 0, that is when both checks pass: a fault they catch has its
    // expectation whatever cells later commands use.
    if (!buffer_fault_out_of_traffic(fault))
        return std::nullopt;
    return spelled_out(escapes(), "computed: both buffer checks' replays pass, and no later command uses the cells it acts on");
}

} // namespace

random_drawing::random_drawing(std::uint64_t seed) : r_(seed) {}

random_fault random_drawing::next() {
    const auto c = static_cast<random_class>(r_.below(RANDOM_CLASSES));
    std::string spec = draw_spec(c, r_);
    std::optional<expected_outcome> expect = expectation_of(c, spec);
    return {class_name(c), std::move(spec), std::move(expect)};
}

// Has to make exactly the draws of next, so that the fault after it is the same either way.
// expectation_of never touches the generator and can be left out.
void random_drawing::skip() {
    const auto c = static_cast<random_class>(r_.below(RANDOM_CLASSES));
    draw_spec(c, r_);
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
    // Three digits are the least, not the most: 7 gives random-007 and 1234 gives random-1234.
    std::snprintf(name, sizeof name, "random-%03zu", number);
    scenario s = default_scenario();
    s.name = name;
    s.seed = seed;
    s.description = "random fault " + f.spec;
    add_fault(s, f.spec); // drawn within the catalog's ranges: it parses
    campaign_item item;
    item.name = name;
    item.fault_class = f.fault_class;
    item.fault = f.spec;
    item.run = std::move(s);
    item.expect = std::move(f.expect);
    return with_textbook(std::move(item));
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
