#pragma once
// One fault as a typed value: its kind (its place in fault_catalog()) and the
// values of its parameters, in the catalog's order. This is what a fault is
// from the moment it is read at an edge (the command line, a scenario file,
// the campaign's catalog and random draws) to the station whose devices it
// breaks; its text is made from it for the reports, never read again.
//
// A value is a number, the number of a word in the parameter's list
// ("and|or": 0 or 1), a probability in millionths, or -1 for "any".
// Parameters a kind does not take hold 0.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/faults.h"

// The most parameters any fault takes (network.corrupt_frame).
inline constexpr std::size_t FAULT_MAX_PARAMS = 7;

struct fault_value {
    std::uint8_t kind = 0;
    std::array<std::int32_t, FAULT_MAX_PARAMS> param{};
    bool operator==(const fault_value&) const = default;
};

// Reads a fault's text. "" and the value, or the error text of fault_check.
std::string fault_read(std::string_view text, fault_value& out);

// The canonical text: every parameter given, in catalog order.
std::string fault_text(const fault_value& f);
// "buffer.stuck_bit".
std::string_view fault_name(const fault_value& f);
// A fault of the serial cable (link.*), not of a station.
bool fault_on_cable(const fault_value& f);

// "" when the value is one that reading a text could have given: a known
// kind, every value within its parameter's range, the unused ones 0, the
// values going together. Otherwise what is wrong with it, for whoever got
// the value from somewhere it could have been damaged.
std::string fault_problem(const fault_value& f);

// Adds a good fault (fault_problem says "") to set, its canonical text to set.texts.
void fault_apply(sim::fault_set& set, const fault_value& f);

// A fault made in code, as the catalog and the random campaign make theirs:
// the parameters set one by one, the others taking their defaults, and the
// text a person would have written for it (the name, then the parameters in
// the order set, each spelled as the canonical text spells it). Asking for
// a name or a parameter the catalog does not have, a word a parameter does
// not take, a value out of its range, or leaving out a parameter without a
// default is a mistake in the code that makes it, and stops the program.
class fault_draft {
public:
    explicit fault_draft(std::string_view name);
    fault_draft& set(std::string_view param, long long value); // a number; a probability in millionths
    fault_draft& decimal(std::string_view param, long long value); // a number, written in decimal whatever its canonical spelling
    fault_draft& word(std::string_view param, std::string_view word);
    fault_draft& any(std::string_view param);

    fault_value value() const;
    const std::string& text() const { return text_; }

private:
    fault_draft& put(std::string_view param, long long value, std::string spelled);

    fault_value value_;
    std::array<bool, FAULT_MAX_PARAMS> given_{};
    std::string text_;
};
