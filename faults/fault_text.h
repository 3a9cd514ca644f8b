#pragma once
// The fault text language: how a fault of sim/faults.h is written on the
// command line and in scenario files, read, checked and put in canonical form,
// and the catalog of every fault kind with its parameters. A fault read is
// a typed value (faults/fault_value.h); these are the text's own helpers.
//
// Text form, one fault per text (the bench's --fault option, scenario files):
//
//     family.name[:param=value[,param=value]...]
//     buffer.stuck_bit:address=0x123,bit=3,value=1
//     network.lose_frame:kind=message,index=2
//
// Numbers are decimal or 0x hex; probabilities are decimal fractions 0 to 1
// ("0.25", at most six digits after the point); some parameters take words
// (up/down, and/or, frame kinds, "any"). fault_catalog() lists every name
// with its parameters, their defaults and a one-line description.
#include <string>
#include <string_view>
#include <vector>

#include "sim/faults.h"

// The family of the serial cable's faults ("link.cut:direction=a_to_b"):
// they belong to the cable between two stations, not to a station.
inline constexpr std::string_view CABLE_FAULT_FAMILY = "link.";
inline bool is_cable_fault(std::string_view text) {
    return text.substr(0, CABLE_FAULT_FAMILY.size()) == CABLE_FAULT_FAMILY;
}

// Adds the fault given in text form to set. Returns "" when it was added, or
// an error text naming what is wrong ("unknown fault \"buffer.stuk_bit\"",
// "buffer.stuck_bit: bit must be 0 to 7, not \"9\""); set is then unchanged.
std::string fault_add(sim::fault_set& set, std::string_view text);
// The same check without keeping the fault.
std::string fault_check(std::string_view text);
// The canonical text of a fault: every parameter given, defaults filled in,
// in catalog order; "" when the text does not parse.
std::string fault_canonical(std::string_view text);

struct fault_param_info {
    std::string_view name;
    std::string values;        // "0x0-0xFFF", "0-7", "up|down", "0-1", ...
    std::string_view fallback; // the default, or "" when the parameter must be given
    std::string_view meaning;
    // The same values typed, for a machine: a number from min to max (any:
    // the word "any" too; hex: written in hex), a probability from min 0 to
    // max 1 (at most six digits after the point), or one of words.
    std::string_view kind;     // "number", "probability", "word"
    long long min = 0;         // a word: the number of the first word, 0
    long long max = 0;         // a word: the number of the last
    bool hex = false;
    bool any = false;
    std::vector<std::string_view> words;
};
struct fault_info {
    std::string_view name;
    std::vector<fault_param_info> params;
    std::string_view description;
};

// Every fault name, in families, with its parameters and a one-line description.
const std::vector<fault_info>& fault_catalog();
// One parameter of the kind at place kind of fault_catalog(), its place
// param among the kind's: a value read as a fault's text spells it ("0x123",
// "or", "0.25", "any"), "" and the value or the error a fault's text would
// get; and the value spelled as the canonical text spells it.
std::string fault_param_read(std::size_t kind, std::size_t param, std::string_view text, long long& value);
std::string fault_param_text(std::size_t kind, std::size_t param, long long value);
// The catalog as the bench prints it: one line per fault, its parameters indented below.
std::string fault_catalog_text();
