#pragma once
// The universe of a fault kind: every fault of that kind a campaign can run,
// numbered 0 .. size-1, so that member i is made from i alone and no list of
// the members is ever held.
//
// Each kind declares, in one table (fault_universe.cpp), which of its
// parameters span its universe; every other parameter is held at a stated
// value (its catalog default, or the value the table gives it). A spanning
// parameter takes every value of its catalog range ("any" included where the
// parameter takes it), except those the fault's own check refuses. Two
// parameters may span together as a pair of distinct values: unordered
// where the fault is the same either way round (two shorted lines: a=3,b=10
// is b=3,a=10, counted once), ordered where it is not (a coupling's
// aggressor and victim).
//
// Members are numbered in mixed radix over the spanning parameters, the
// first of the table the most significant: buffer.stuck_bit's member i is
// address i / 16, bit (i / 2) % 8, value i % 2.
//
// A universe may be narrowed by fixing parameters, as a text says it:
//
//     buffer.stuck_bit:value=1           the 32,768 stuck-at-1 bits
//     buffer.address_short:a=3           the 22 shorts of line 3 with another
//     network.lose_frame:index=2         a held parameter at another value
//     buffer.stuck_bit,buffer.no_rise    two kinds, one after the other
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "faults/fault_value.h"

// The most members a universe is run whole with; a larger one is sampled
// (buffer.coupling's 805,109,760 members are; buffer.stuck_bit's 65,536 are not).
inline constexpr std::uint64_t UNIVERSE_WHOLE_LIMIT = 100'000;

class fault_universe {
public:
    // How one dimension of the universe runs over its parameters' values.
    struct axis {
        enum class form : std::uint8_t { values, pair, ordered_pair } shape = form::values;
        std::size_t param = 0; // values: the parameter; a pair: its first
        std::size_t other = 0; // a pair: its second
        std::vector<std::int32_t> values; // what the parameter (each of a pair) takes
        std::uint64_t size() const;
    };

    // The whole universe of a kind (its place in fault_catalog()).
    explicit fault_universe(std::uint8_t kind);

    std::uint8_t kind() const { return base_.kind; }
    std::string_view name() const;
    std::uint64_t size() const { return size_; }
    // Member i, 0 <= i < size(): a fault fault_problem finds nothing wrong with.
    fault_value member(std::uint64_t i) const;
    // Whether param takes more than one value over the universe.
    bool spans(std::size_t param) const;
    const std::vector<axis>& axes() const { return axes_; }
    // The universe as a text reads it: its kind, then the parameters fixed ("buffer.stuck_bit:value=1").
    const std::string& text() const { return text_; }

    // Fixes param at value (a number as a fault value holds it). "" when
    // done, or why not: the value is out of range, or the fault's check
    // refuses it (then no member would be left).
    std::string fix(std::size_t param, std::int32_t value);

private:
    void rebuild();

    fault_value base_;                      // the held and fixed values; spanning ones overwritten per member
    std::vector<std::size_t> spanning_;     // the kind's declared spanning parameters still free
    std::vector<std::size_t> fixed_;        // in the order fixed
    std::vector<axis> axes_;
    std::uint64_t size_ = 0;
    std::string why_; // what the fault's check says when no member is left
    std::string text_;
};

// A universe as a text gives it, with the station it names before it
// ("master:network.lose_frame": "master"; "" when it names none). Which
// stations there are is the scenario's business, not the text's.
struct universe_given {
    std::string station;
    fault_universe universe;
};

// Reads a list of universes, [STATION:]KIND[:param=value,...][,...]: a
// comma item with "=" and no ":" fixes a parameter of the kind before it.
// "" and the universes, in the order given, or the error: an unknown kind or
// parameter (with the nearest name), a value the parameter does not take,
// a parameter or kind given twice, a fixed value that leaves no member.
std::string universe_read(std::string_view text, std::vector<universe_given>& out);

// Every kind's whole universe size, in catalog order, for `faults --json`.
struct universe_size {
    std::string_view name;
    std::uint64_t size;
    std::string spans; // the spanning parameters, "address, bit, value" ("" for a kind with one member)
};
std::vector<universe_size> fault_universe_sizes();
