#pragma once
// The escapes of a universe campaign in groups, so that the kit's blind
// spots read as sentences: "every buffer.stuck_bit with value=1, address
// 0x000-0x007 escapes (64)".
//
// The grouping is given every run of the universe or the sample, caught or
// escaped, and splits the runs of each kind on the parameter that best
// separates escapes from catches: first the parameters of few values (a
// bit, a level, a wire, a trigger; a coupling's aggressor below or above
// its victim), the escapes of the values where everything escaped taken
// together; then, where escapes and catches still mix, along the
// parameters of many values (an address, a byte) in ascending order, each
// run of escapes with no catch between a group. Every member of a group
// escaped. A group is named by the values all its members share, and by
// the range each many-valued parameter takes in it; it is "every" one when
// no caught run has those values and lies in those ranges.
#include <cstdint>
#include <string>
#include <vector>

#include "faults/fault_value.h"

struct escape_group {
    std::uint8_t kind = 0;
    std::string name;          // "buffer.stuck_bit with value=1, address 0x000-0x007"
    std::uint64_t escapes = 0; // its members, every one escaped
    bool every = false;        // no caught run matches its name
    fault_value example;       // its first member
};

class escape_grouping {
public:
    // One run: its fault and whether it escaped the kit.
    void add(const fault_value& fault, bool escaped);
    // The groups, largest first (then in catalog order of their kinds, then by name).
    std::vector<escape_group> groups() const;

private:
    std::vector<fault_value> faults_; // 33 bytes a run, held until the groups are made
    std::vector<bool> escaped_;
};

// The group as a sentence: "every buffer.stuck_bit with value=1 escapes (64)",
// "64 of buffer.stuck_bit with value=1, address 0x000-0x0FF escape; others
// there are caught". Of a sample: "every one drawn of ..." and "64 drawn of ...".
std::string escape_sentence(const escape_group& g, bool sampled);
