// The members of the universes named, as campaign items.
#include "testbench/campaign/campaign_universe.h"

#include <algorithm>
#include <cstdio>

#include "faults/fault_text.h"
#include "sim/random.h"
#include "testbench/campaign/campaign_random.h"
#include "testbench/scenario/scenarios.h"

namespace {

// Turns a list of named fault universes into campaign items, each with one fault on a default
// scenario. universe_source reads the text into a plan whose parts lie end to end in one range of
// positions, and shares that plan between the item source and its caller. For a position asked
// for, the source applies the run order, universe_run_at finds the part and member, and
// universe_item builds the scenario, name, class and expectation. Items are made on request from
// the plan and its seed, so none are stored.
std::string number_text(std::uint64_t member, std::uint64_t size) {
    int digits = 1;
    // As many digits as the largest member number, size - 1, needs: 1000 members give three
    // ("007"), 1001 give four. Names of one universe then sort as text in the order of their
    // members.
    for (std::uint64_t m = size > 0 ? size - 1 : 0; m >= 10; m /= 10)
        ++digits;
    char text[32];
    std::snprintf(text, sizeof text, "%0*llu", digits, static_cast<unsigned long long>(member));
    return text;
}

// substr stops at the end of a shorter name, which then compares unequal.
bool starts(std::string_view name, std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; }

// The items of a plan in the shuffled order: position i runs the plan's run order(i).
class universe_items final : public item_source {
public:
    explicit universe_items(std::shared_ptr<const universe_plan> plan)
        : plan_(std::move(plan)), order_(plan_->runs(), plan_->seed) {}
    std::size_t size() const override { return plan_->runs(); }
    campaign_item make(std::size_t i) override {
        const universe_run r = universe_run_at(*plan_, order_(i));
        return universe_item(*r.part, r.member, plan_->seed);
    }

private:
    // Has to stay declared before order_: members are initialised in this order, and order_ reads
    // the plan through plan_.
    std::shared_ptr<const universe_plan> plan_;
    run_order order_;
};

} // namespace

std::string universe_fault_class(const fault_value& fault) {
    const std::string_view name = fault_name(fault);
    if (name == "buffer.stuck_bit")
        return "buffer stuck-at";
    if (name == "buffer.no_rise" || name == "buffer.no_fall")
        return "buffer transition";
    if (starts(name, "buffer.address_"))
        return "buffer address line";
    if (name == "buffer.data_short")
        return "buffer data line";
    if (name == "buffer.coupling")
        return "buffer coupling";
    // Has to come before the "cpu." and "switches." prefixes below, which would otherwise claim
    // cpu.version and switches.read_fails for their own classes.
    if (name == "cpu.version" || starts(name, "firmware.") || starts(name, "switches.read_fails"))
        return "firmware";
    if (starts(name, "cpu."))
        return "6801 RAM";
    if (starts(name, "switches."))
        return "switches";
    if (starts(name, "link."))
        return "link";
    if (starts(name, "machine."))
        return "machine";
    return "network"; // network.*, socket.*, irq.*
}

std::string universe_plan_read(std::string_view spec, std::uint64_t sample, std::uint64_t seed, universe_plan& out) {
    std::vector<universe_given> given;
    if (std::string e = universe_read(spec, given); !e.empty())
        return e;
    universe_plan plan;
    plan.seed = seed;
    const scenario bench = default_scenario();
    std::uint64_t first = 0;
    for (std::size_t n = 0; n < given.size(); ++n) {
        const fault_universe& u = given[n].universe;
        // The station as --fault takes it: its member 0 placed as --fault would place it.
        const std::string station = given[n].station.empty() ? "slave" : given[n].station;
        fault_placement probe;
        if (std::string e = read_fault_option(bench, station + ":" + fault_text(u.member(0)), probe); !e.empty())
            return e;
        // The stream number is the place in the list, counted from 1, so a universe moved to
        // another place draws from another stream.
        sim::sim_random r(sim::sim_random::derive(seed, n + 1));
        // A sample size given holds for each universe in the list, also for those small enough to
        // run whole.
        const std::uint64_t n_drawn = sample > 0 ? sample : (u.size() > UNIVERSE_WHOLE_LIMIT ? UNIVERSE_DEFAULT_SAMPLE : u.size());
        universe_pick picked = universe_pick::drawn(u.size(), n_drawn, r);
        // Counted from what was picked, not from n_drawn, since a sample size may be larger than
        // the universe.
        const std::uint64_t runs = picked.size();
        // The station is the one the placement came to, which need not be the one written: a link
        // fault goes to the cable. Parts with 100, 50 and 30 runs get first 0, 100 and 150.
        plan.parts.push_back({probe.where, u, std::move(picked), first});
        first += runs;
    }
    // Written only once the whole list has been read, so an error leaves out as it was.
    out = std::move(plan);
    return "";
}

universe_run universe_run_at(const universe_plan& plan, std::uint64_t position) {
    // The last part that starts at or before the position.
    auto it = std::upper_bound(plan.parts.begin(), plan.parts.end(), position,
                               [](std::uint64_t p, const universe_part& part) { return p < part.first; });
    // With parts starting at 0, 100 and 150, position 120 finds the third and steps back to the
    // second, pick 20 of it. The step back needs a position below runs(): the plan then has a
    // part, and the first one starts at 0.
    const universe_part& part = *(it - 1);
    return {&part, part.picked.member(position - part.first)};
}

const universe_part* universe_part_of(const universe_plan& plan, std::string_view given) {
    const std::size_t colon = given.find(':');
    if (colon == std::string_view::npos)
        return nullptr;
    const std::string_view station = given.substr(0, colon);
    std::string_view kind = given.substr(colon + 1);
    // Cuts off the parameters: "master:network.lose_frame:kind=poll" leaves station "master" and
    // kind "network.lose_frame". If two parts share both, the first is returned.
    kind = kind.substr(0, kind.find(':'));
    for (const universe_part& part : plan.parts)
        if (part.station == station && part.universe.name() == kind)
            return &part;
    return nullptr;
}

campaign_item universe_item(const universe_part& part, std::uint64_t member, std::uint64_t seed) {
    const fault_value f = part.universe.member(member);
    const std::string text = fault_text(f);
    fault_placement placed{part.station, f, part.station + ":" + text, text, text};
    std::string name = std::string(part.universe.name()) + "-" + number_text(member, part.universe.size());
    if (part.station != "slave")
        name = part.station + "-" + name;
    scenario s = default_scenario();
    s.name = name;
    // Each item gets the campaign's seed unchanged, so the runs differ in their fault and not in
    // their seed.
    s.seed = seed;
    s.description = "universe fault " + placed.given;
    place_fault(s, placed); // one fault on a default scenario: its station is there, its slot holds it
    campaign_item item;
    item.name = name;
    item.fault_class = universe_fault_class(f);
    item.fault = placed.given;
    item.run = std::move(s);
    item.expect = computed_expectation(f);
    return with_textbook(std::move(item), &placed);
}

universe_campaign universe_source(std::string_view spec, std::uint64_t sample, std::uint64_t seed) {
    universe_plan plan;
    if (std::string e = universe_plan_read(spec, sample, seed, plan); !e.empty())
        return {nullptr, nullptr, e};
    // The items and the returned plan hold the same const object, so pointers to its parts stay
    // good as long as either is kept.
    auto shared = std::make_shared<const universe_plan>(std::move(plan));
    return {std::make_unique<universe_items>(shared), shared, ""};
}
