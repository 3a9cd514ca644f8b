/*
 * Translates faults between text such as "cpu.version:value=0x12", a compact fault value, and
 * settings in a fault_set, all driven by the one table in specs(). Text goes through parse, which
 * finds the table entry, reads or defaults each parameter and checks the combination; fault_read
 * then stores the entry's index and the numbers. fault_apply goes the other way, handing the
 * numbers by name to the entry's apply function. A fault_draft builds the same value from code and
 * aborts where text would give an error. A value from elsewhere must pass fault_problem before the
 * other functions take it, since they index the table with its kind unchecked.
 */
#include "faults/fault_text.h"

#include "faults/fault_value.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "faults/number_text.h"
#include "faults/words.h"

using namespace sim;

namespace {

// ---- parameter kinds -----------------------------------------------------

enum class pkind : std::uint8_t { number, word, probability };

// One parameter of a fault kind. Whatever its kind, its value travels as a long long: a plain
// number, the index of a word, or a probability in parts per million. min and max are inclusive
// and in that same unit. The string_views own nothing, so the texts must outlive the table, as
// literals do.
struct param_spec {
    std::string_view name;
    pkind kind;
    long long min;
    long long max;
    bool hex;                        // shown as 0x.. in the canonical text
    bool any;                        // a number that also takes the word "any" (-1)
    std::vector<std::string_view> words; // pkind::word: value = index
    std::string_view fallback;       // "" = must be given
    std::string_view meaning;
};

// Lies below the ranges of the parameters that take "any", which start at 0, so it cannot be
// confused with a number given.
constexpr long long ANY_VALUE = -1;

// The values of one fault's parameters, as given or filled in from their
// defaults, by name: a fault kind's entry reads the parameters it declares.
// Reading one it does not declare, or asking a word parameter for a word it
// does not take, is a mistake in the table below and stops the program.
class fault_params {
public:
    // Keeps a pointer to specs, which must outlive this object; the callers pass the parameter
    // list of a table entry. values must hold one number for each spec, in the same order.
    fault_params(const std::vector<param_spec>& specs, std::vector<long long> values)
        : spec(&specs), value(std::move(values)) {}

    long long get(std::string_view name) const { return value[index(name)]; }
    // The narrowing getters cut without checking; the ranges in the table have to keep the value
    // within the width. Test any() first where "any" is allowed, because -1 would come out of u8
    // as 0xFF, an ordinary number.
    std::uint8_t u8(std::string_view name) const { return static_cast<std::uint8_t>(get(name)); }
    std::uint16_t u16(std::string_view name) const { return static_cast<std::uint16_t>(get(name)); }
    std::uint32_t u32(std::string_view name) const { return static_cast<std::uint32_t>(get(name)); }
    // A number parameter given as "any".
    bool any(std::string_view name) const { return get(name) == ANY_VALUE; }
    // A word parameter given as this word.
    bool is(std::string_view name, std::string_view word) const {
        const std::size_t k = index(name);
        const param_spec& p = (*spec)[k];
        // The word is looked up among those the parameter takes even when the answer would be no.
        // Otherwise a misspelt word in the table would read as "not given" and choose the wrong
        // branch in silence.
        bool known = false;
        for (auto w : p.words)
            known = known || w == word;
        if (!known)
            misread(name, word);
        // The value is used as an index, so it must have been range-checked before: with the words
        // up and down, 0 is up and 1 is down.
        return p.words[static_cast<std::size_t>(value[k])] == word;
    }

private:
    // A search by name, so an entry can list its parameters in whatever order reads best. Nothing
    // follows misread because it does not return.
    std::size_t index(std::string_view name) const {
        for (std::size_t k = 0; k < spec->size(); ++k)
            if ((*spec)[k].name == name)
                return k;
        misread(name, {});
    }
    [[noreturn]] static void misread(std::string_view name, std::string_view word) {
        // The %.*s form takes the length beside the pointer, since a string_view need not end in a
        // NUL.
        std::fprintf(stderr, "fault table: no parameter %.*s%s%.*s\n", static_cast<int>(name.size()), name.data(),
                     word.empty() ? "" : " taking the word ", static_cast<int>(word.size()), word.data());
        std::abort();
    }

    const std::vector<param_spec>* spec;
    std::vector<long long> value;
};

// One kind of fault. check may be null when all values within their ranges go together; apply is
// called without a test and must be set. Both receive values that have passed their ranges, with
// the defaults filled in.
struct fault_spec {
    std::string_view name;
    std::vector<param_spec> params;
    std::string_view description;
    std::function<std::string(const fault_params&)> check; // "" when the values go together
    std::function<void(fault_set&, const fault_params&)> apply;
};

constexpr long long PPM = 1'000'000;
// switches.read_fails puts this code in the firmware's silent list, the same entry that
// firmware.never_answers:command=0x20 makes.
constexpr std::uint16_t SWITCH_COMMAND = 0x20; // the firmware's switch-reading command

// With no fallback given the parameter becomes mandatory: an empty fallback makes parse report it
// missing.
param_spec number(std::string_view name, long long min, long long max, bool hex, std::string_view meaning,
                  std::string_view fallback = "") {
    return {name, pkind::number, min, max, hex, false, {}, fallback, meaning};
}
// Shown in hex and defaulting to "any", so a fault written without this parameter covers all
// values.
param_spec number_or_any(std::string_view name, long long min, long long max, std::string_view meaning) {
    return {name, pkind::number, min, max, true, true, {}, "any", meaning};
}
param_spec word(std::string_view name, std::vector<std::string_view> words, std::string_view meaning,
                std::string_view fallback = "") {
    // The members of a braced list are initialised left to right, so words.size() is read before
    // the vector is moved away. Two words give the range 0 to 1.
    return {name, pkind::word, 0, static_cast<long long>(words.size()) - 1, false, false, std::move(words), fallback,
            meaning};
}
param_spec probability() {
    return {"probability", pkind::probability, 0, PPM, false, false, {}, "1",
            "chance that a frame the index lets through is hit"};
}

// In as many digits as the largest value allowed: 0x005 for a buffer address, 0x01 for a byte.
std::string hex(long long v, long long max) {
    // Counts the hex digits of max by shifting it down four bits at a time: 0xFFF goes to 0xFF and
    // then 0xF, which makes three digits, so 5 is shown as 0x005.
    int digits = 1;
    for (long long m = max; m > 0xF; m >>= 4)
        ++digits;
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, v);
    return text;
}

// The allowed values as error messages and the catalogue show them: "and|or" for words,
// "0x000-0xFFF" for a hex number, "0x00-0xFF|any" where any is taken too. Probabilities show 0-1,
// not the parts per million held inside.
std::string range_text(const param_spec& p) {
    switch (p.kind) {
    case pkind::word: {
        std::string out;
        for (auto w : p.words)
            out += (out.empty() ? "" : "|") + std::string(w);
        return out;
    }
    case pkind::probability:
        return "0-1";
    case pkind::number:
        break;
    }
    std::string out = p.hex ? hex(p.min, p.max) + "-" + hex(p.max, p.max) : std::to_string(p.min) + "-" + std::to_string(p.max);
    if (p.any)
        out += "|any";
    return out;
}

// "1", "0", "0.25", ".5": at most six digits after the point, in parts per
// million. "" and the value, or what is wrong with the text.
std::string parse_probability(std::string_view text, long long& ppm) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    const auto digits = [](std::string_view d) {
        return std::all_of(d.begin(), d.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    };
    // Turns away an empty text, a lone point, and a point with nothing after it, as in "1.". A
    // missing whole part is accepted, so ".5" passes; an empty part counts as all digits.
    if ((whole.empty() && fraction.empty()) || (point != std::string_view::npos && fraction.empty()) || !digits(whole) ||
        !digits(fraction))
        return "must be a number from 0 to 1 (as in 0.25)";
    if (fraction.size() > 6)
        return "takes at most six digits after the point (0.000001 is the finest step)";
    long long w = 0;
    for (char ch : whole) {
        // Stopping as soon as the whole part exceeds 1 also keeps a long row of digits from
        // overflowing w. Leading zeros do no harm.
        w = w * 10 + (ch - '0');
        if (w > 1)
            return "must be 0 to 1";
    }
    long long f = 0;
    long long scale = PPM;
    // Each digit is worth a tenth of the one before. For "0.25" the scale drops to 100000 and adds
    // 200000, then drops to 10000 and adds 50000, giving 250000.
    for (char ch : fraction) {
        scale /= 10;
        f += (ch - '0') * scale;
    }
    ppm = w * PPM + f;
    // Catches what the whole part alone cannot: "1.0" makes exactly 1000000 and passes, "1.5"
    // makes 1500000 and fails. ppm has been written in both cases, so callers must go by the
    // returned text.
    return ppm <= PPM ? "" : "must be 0 to 1";
}

std::string probability_text(long long ppm) {
    if (ppm >= PPM)
        return "1";
    // Zero needs its own answer, because stripping the zeros below would leave "0.".
    if (ppm == 0)
        return "0";
    char text[32];
    std::snprintf(text, sizeof text, "0.%06lld", ppm);
    std::string out = text;
    // Between 1 and 999999 at least one digit after the point is not zero, so the stripping stops
    // before it reaches the point: 250000 prints as 0.250000 and ends as 0.25.
    while (out.back() == '0')
        out.pop_back();
    return out;
}

// The reverse of parse_value. v must already be in range, because a word's value indexes its list
// unchecked.
std::string value_text(const param_spec& p, long long v) {
    switch (p.kind) {
    case pkind::word: return std::string(p.words[static_cast<std::size_t>(v)]);
    case pkind::probability: return probability_text(v);
    case pkind::number: break;
    }
    // Has to come before the hex branch, where -1 would be printed as a huge unsigned number.
    if (p.any && v == ANY_VALUE)
        return "any";
    return p.hex ? hex(v, p.max) : std::to_string(v);
}

// "" and the value, or the error.
std::string parse_value(const fault_spec& f, const param_spec& p, std::string_view text, long long& v) {
    // Every error opens with the fault and the parameter, for example "buffer.stuck_bit: bit must
    // be 0-7, not ...", so the callers return it as it is.
    const std::string head = std::string(f.name) + ": " + std::string(p.name) + " ";
    switch (p.kind) {
    case pkind::word:
        // The position of the matching word becomes the value, so the order of the list is part of
        // its meaning: for both, a_to_b, b_to_a, the text "a_to_b" gives 1. The match is exact,
        // with no folding of case.
        for (std::size_t i = 0; i < p.words.size(); ++i) {
            if (p.words[i] == text) {
                v = static_cast<long long>(i);
                return "";
            }
        }
        return head + "must be " + range_text(p) + ", not " + quote(text) + did_you_mean(text, p.words);
    case pkind::probability:
        if (std::string why = parse_probability(text, v); !why.empty())
            return head + why + ", not " + quote(text);
        return "";
    case pkind::number:
        if (p.any && text == "any") {
            v = ANY_VALUE;
            return "";
        }
        // A text that is no number and a number outside the range both leave the switch and share
        // the error below it, which names the allowed range.
        if (parse_number_text(text, v) && v >= p.min && v <= p.max)
            return "";
        break;
    }
    return head + "must be " + range_text(p) + ", not " + quote(text);
}

// A line shorted to itself would be no fault at all. The ranges look at a and b one by one and
// cannot see this, so the address and data shorts use it as their check.
std::string different_lines(const fault_params& p) {
    return p.get("a") == p.get("b") ? "a and b must be two different lines" : "";
}

// The table copies these lists when specs() first runs. That first call must therefore come after
// this file's globals are constructed, not from the static initialiser of another file.
const std::vector<std::string_view> FRAME_KINDS = {"any", "poll", "poll_answer", "message", "ack", "nak"};
const std::vector<std::string_view> FRAME_FIELDS = {"data", "from", "to", "socket_id", "source_field", "sequence"};
// Unlike the two lists above, this one is compared by word and not cast to an enum. Its order
// still decides which number a fault value stores for each direction.
const std::vector<std::string_view> DIRECTIONS = {"out", "in"};

// The words of kind and field are in the order of their enums.
frame_fault frame_fault_from(const fault_params& p, frame_action action) {
    frame_fault f;
    f.kind = static_cast<frame_kind_filter>(p.get("kind"));
    f.index = p.u32("index");
    f.probability_ppm = p.u32("probability");
    f.incoming = p.is("direction", "in");
    f.action = action;
    // These parameters are declared by network.corrupt_frame and not by the other frame faults;
    // reading them for a lost or shortened frame would reach misread and abort.
    if (action == frame_action::corrupt) {
        f.field = static_cast<frame_field>(p.get("field"));
        f.byte = p.u16("byte");
        f.xor_mask = p.u8("xor");
    }
    // Likewise declared by network.shorten_frame alone.
    if (action == frame_action::shorten)
        f.keep = p.u16("keep");
    return f;
}

// The parameters shared by the frame faults, put first in each, so a given selector has the same
// position in all of them. The index stops at 1000000000 and so fits the signed 32-bit number a
// fault value stores.
std::vector<param_spec> frame_selector() {
    return {word("kind", FRAME_KINDS, "the kind of frame hit", "any"),
            number("index", 0, 1'000'000'000, false, "the n-th frame of that kind (from 1); 0: every one", "0"),
            probability(),
            word("direction", DIRECTIONS, "frames the card sends (out) or receives (in)", "out")};
}

// Appends b to a. The order is kept in the fault value and in the canonical text, so swapping the
// arguments would move parameters to other positions.
std::vector<param_spec> with(std::vector<param_spec> a, std::vector<param_spec> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string_view> CABLE_WAYS = {"both", "a_to_b", "b_to_a"};

// The word's index is cast to cable_direction by cable_fault_from, so the words and that enum must
// change together.
param_spec cable_way() {
    return word("direction", CABLE_WAYS, "both ways, slave to master (a_to_b) or master to slave (b_to_a)", "both");
}

// The index and probability of every character fault.
std::vector<param_spec> character_selector() {
    // The probability is spelled out here instead of taken from probability(), whose description
    // speaks of frames.
    return {number("index", 0, 1'000'000'000, false, "the n-th character sent that way (from 1); 0: every one", "0"),
            {"probability", pkind::probability, 0, PPM, false, false, {}, "1", "chance that a chosen character is hit"}};
}

// A cable fault from its direction and, for a fault of characters, their index and probability.
// The words of direction are in the order of cable_direction.
cable_fault cable_fault_from(cable_fault::kind kind, const fault_params& p, bool of_characters = false) {
    cable_fault f;
    f.what = kind;
    f.direction = static_cast<cable_direction>(p.get("direction"));
    // link.cut and link.lengthen declare no index or probability, so they leave of_characters
    // false; asking for either parameter would stop the program.
    if (of_characters) {
        // Index 0 stands for every character and is passed on as an empty list of positions. Index
        // 7 puts the single position 7 in the list.
        if (p.get("index") != 0)
            f.at.push_back(p.u32("index"));
        f.probability_ppm = p.u32("probability");
    }
    return f;
}

// The fault table, built at the first call and never changed afterwards, so pointers and
// string_views into it stay good. An entry's position is its kind number in a fault value.
// Inserting or moving an entry renumbers those behind it, so the writer and the reader of a slot
// must be built with the same table.
const std::vector<fault_spec>& specs() {
    static const std::vector<fault_spec> all = {
        // ---- buffer memory
        {"buffer.stuck_bit",
         {number("address", 0, 0xFFF, true, "buffer address of the cell"), number("bit", 0, 7, false, "bit of the cell"),
          number("value", 0, 1, false, "the level it is stuck at")},
         "a bit of a buffer memory cell is stuck at 0 or 1",
         nullptr,
         [](fault_set& s, const fault_params& p) {
             // Most faults append to a list, so the same kind can be applied several times with
             // different cells. An address of at most 0xFFF fits the 16 bits, bit and value fit 8.
             s.card.buffer.stuck_bits.push_back({p.u16("address"), p.u8("bit"), p.u8("value")});
         }},
        {"buffer.no_rise",
         {number("address", 0, 0xFFF, true, "buffer address of the cell"), number("bit", 0, 7, false, "bit of the cell")},
         "a bit of a buffer memory cell cannot go from 0 to 1",
         nullptr,
         [](fault_set& s, const fault_params& p) {
             // The last member tells the two directions apart: true blocks the rise from 0 to 1,
             // and buffer.no_fall passes false for the other way.
             s.card.buffer.transitions.push_back({p.u16("address"), p.u8("bit"), true});
         }},
        {"buffer.no_fall",
         {number("address", 0, 0xFFF, true, "buffer address of the cell"), number("bit", 0, 7, false, "bit of the cell")},
         "a bit of a buffer memory cell cannot go from 1 to 0",
         nullptr,
         [](fault_set& s, const fault_params& p) {
             s.card.buffer.transitions.push_back({p.u16("address"), p.u8("bit"), false});
         }},
        {"buffer.address_stuck",
         {number("line", 0, 11, false, "address line A0-A11"), number("value", 0, 1, false, "the level it is stuck at")},
         "a buffer memory address line is stuck at 0 or 1: two addresses reach each cell",
         nullptr,
         [](fault_set& s, const fault_params& p) {
             s.card.buffer.address_stuck.push_back({p.u8("line"), p.u8("value")});
         }},
        {"buffer.address_short",
         {number("a", 0, 11, false, "one address line"), number("b", 0, 11, false, "the other address line"),
          word("wire", {"and", "or"}, "both lines read the AND or the OR of the two", "and")},
         "two buffer memory address lines are shorted: cells alias",
         different_lines,
         [](fault_set& s, const fault_params& p) {
             // Compared by word and not cast, so the order of "and" and "or" need not follow the
             // enum. With no wire given the lines are joined as an AND.
             const wired kind = p.is("wire", "and") ? wired::and_ : wired::or_;
             s.card.buffer.address_shorts.push_back({p.u8("a"), p.u8("b"), kind});
         }},
        {"buffer.data_short",
         {number("a", 0, 7, false, "one data line"), number("b", 0, 7, false, "the other data line"),
          word("wire", {"and", "or"}, "both lines carry the AND or the OR of the two", "and")},
         "two buffer memory data lines are shorted, on writes and on reads",
         different_lines,
         [](fault_set& s, const fault_params& p) {
             const wired kind = p.is("wire", "and") ? wired::and_ : wired::or_;
             s.card.buffer.data_shorts.push_back({p.u8("a"), p.u8("b"), kind});
         }},
        {"buffer.coupling",
         {number("aggressor", 0, 0xFFF, true, "the cell whose writes disturb"),
          number("victim", 0, 0xFFF, true, "the cell disturbed"), number("bit", 0, 7, false, "the victim's bit"),
          word("trigger", {"write", "change"}, "any write to the aggressor, or one that changes it", "write"),
          word("effect", {"invert", "set", "clear"}, "what happens to the victim's bit", "invert")},
         "a write to one buffer memory cell inverts, sets or clears a bit of another",
         [](const fault_params& p) {
             // A cell disturbing itself is refused here, because each address alone is within its
             // range.
             if (p.get("aggressor") == p.get("victim"))
                 return std::string("aggressor and victim must be two different cells");
             return std::string();
         },
         // The words of trigger and effect are in the order of their enums.
         [](fault_set& s, const fault_params& p) {
             s.card.buffer.couplings.push_back({p.u16("aggressor"), p.u16("victim"), p.u8("bit"),
                                                static_cast<coupling_trigger>(p.get("trigger")),
                                                static_cast<coupling_effect>(p.get("effect"))});
         }},
        // ---- the card's 6801
        {"cpu.stuck_bit",
         {number("address", 0x80, 0xFF, true, "6801 RAM address", "0xE1"), number("bit", 0, 7, false, "bit of the cell"),
          number("value", 0, 1, false, "the level it is stuck at")},
         "a bit of a 6801 RAM cell is stuck at 0 or 1",
         nullptr,
         [](fault_set& s, const fault_params& p) {
             // The address may be left out: "cpu.stuck_bit:bit=3,value=1" concerns the cell at
             // 0xE1.
             s.card.cpu.stuck_bits.push_back({p.u16("address"), p.u8("bit"), p.u8("value")});
         }},
        {"cpu.no_rise",
         {number("address", 0x80, 0xFF, true, "6801 RAM address", "0xE1"), number("bit", 0, 7, false, "bit of the cell")},
         "a bit of a 6801 RAM cell cannot go from 0 to 1",
         nullptr,
         [](fault_set& s, const fault_params& p) {
             s.card.cpu.transitions.push_back({p.u16("address"), p.u8("bit"), true});
         }},
        {"cpu.no_fall",
         {number("address", 0x80, 0xFF, true, "6801 RAM address", "0xE1"), number("bit", 0, 7, false, "bit of the cell")},
         "a bit of a 6801 RAM cell cannot go from 1 to 0",
         nullptr,
         [](fault_set& s, const fault_params& p) {
             s.card.cpu.transitions.push_back({p.u16("address"), p.u8("bit"), false});
         }},
        {"cpu.initial",
         {number("address", 0x80, 0xFF, true, "6801 RAM address", "0xE1"),
          number("value", 0, 0xFF, true, "what the cell holds at power-on")},
         "a 6801 RAM cell holds a given value at power-on (0xFF cannot be read back)",
         nullptr,
         [](fault_set& s, const fault_params& p) { s.card.cpu.initial.push_back({p.u16("address"), p.u8("value")}); }},
        {"cpu.version",
         {number("value", 0, 0xFF, true, "the byte at 0xF800", "0xFF")},
         "the firmware's version byte at 0xF800 reads this value (0xFF cannot be read)",
         nullptr,
         [](fault_set& s, const fault_params& p) { s.card.cpu.version = p.u8("value"); }},
        // ---- firmware
        {"firmware.never_ready", {}, "the status port never shows ready: no doorbell byte is taken", nullptr,
         [](fault_set& s, const fault_params&) { s.card.firmware.never_ready = true; }},
        {"firmware.first_byte_only", {}, "the card takes the first doorbell byte after power-on, then is never ready",
         nullptr, [](fault_set& s, const fault_params&) { s.card.firmware.first_byte_only = true; }},
        {"firmware.never_answers",
         {number_or_any("command", 0, 0xFF, "the command code left unanswered")},
         "the firmware takes the doorbell and never writes a reply",
         nullptr,
         [](fault_set& s, const fault_params& p) {
             // "any" is translated to the firmware's own marker before narrowing; -1 put through
             // u16 would become 0xFFFF, a command code like another.
             s.card.firmware.silent.push_back(p.any("command") ? ANY_COMMAND : p.u16("command"));
         }},
        {"firmware.identity_stale", {}, "the identity keeps the switch setting of power-on instead of following the switches",
         nullptr, [](fault_set& s, const fault_params&) { s.card.firmware.identity_stale = true; }},
        {"firmware.transmit_status",
         {number("value", 0, 0xFF, true, "the status every transmission answers")},
         "every transmission answers this status, whatever came of it on the network (0x80 or more: retries "
         "exhausted; 0xFF cannot be told from a pending reply)",
         nullptr,
         [](fault_set& s, const fault_params& p) { s.card.firmware.transmit_status = p.u8("value"); }},
        {"firmware.identity",
         {number("value", 0, 0xFF, true, "the station address the identity answers")},
         "the identity answers a fixed address, whatever the switches say",
         nullptr,
         [](fault_set& s, const fault_params& p) { s.card.firmware.identity = p.u8("value"); }},
        // ---- switches
        {"switches.stuck",
         {number("switch", 1, 6, false, "the switch"),
          word("position", {"up", "down"}, "stuck up (on, reads 0) or down (off, reads 1)")},
         "a station-address switch stays in one position whatever the operator does",
         nullptr,
         [](fault_set& s, const fault_params& p) {
             // The second member is true for down, the position that reads 1.
             s.card.switches.stuck.push_back({p.u8("switch"), p.is("position", "down")});
         }},
        {"switches.high_bits",
         {number("bits", 0x40, 0xC0, true, "the bits above the six switches that read 1 (0x40, 0x80 or 0xC0)")},
         "the switch command answers bits above the six switches: a reading of 64 or more",
         [](const fault_params& p) {
             // The range 0x40 to 0xC0 still lets in values such as 0x41, whose low six bits belong
             // to the switches. Masking with 0x3F gives 1 for it and refuses it, leaving just
             // 0x40, 0x80 and 0xC0.
             return (p.get("bits") & 0x3F) != 0 ? std::string("bits must lie above the six switches (0x40, 0x80 or 0xC0)")
                                                : std::string();
         },
         [](fault_set& s, const fault_params& p) { s.card.firmware.switch_high_bits = p.u8("bits"); }},
        {"switches.read_fails", {}, "the firmware never answers the switch command", nullptr,
         [](fault_set& s, const fault_params&) { s.card.firmware.silent.push_back(SWITCH_COMMAND); }},
        {"switches.read_fails_once_down", {},
         "once the firmware has reported all six switches down, it answers no switch command until it has answered another command",
         nullptr, [](fault_set& s, const fault_params&) { s.card.firmware.switches_fail_once_down = true; }},
        // ---- network
        {"network.lose_frame", frame_selector(), "frames are lost on their way", nullptr,
         [](fault_set& s, const fault_params& p) { s.card.network.frames.push_back(frame_fault_from(p, frame_action::lose)); }},
        {"network.corrupt_frame",
         with(frame_selector(),
              {word("field", FRAME_FIELDS, "what is changed: a data byte or a header field", "data"),
               number("byte", 0, 1023, false, "the data byte changed (frames with fewer pass whole)", "0"),
               number("xor", 1, 0xFF, true, "the bits changed", "0x01")}),
         "a byte of a frame is changed on its way",
         nullptr,
         [](fault_set& s, const fault_params& p) { s.card.network.frames.push_back(frame_fault_from(p, frame_action::corrupt)); }},
        {"network.shorten_frame",
         with(frame_selector(), {number("keep", 0, 1023, false, "the data bytes that get through")}),
         "a frame loses the end of its data on its way: it arrives with fewer bytes than were sent",
         nullptr,
         [](fault_set& s, const fault_params& p) { s.card.network.frames.push_back(frame_fault_from(p, frame_action::shorten)); }},
        {"network.transmit_fails", {}, "no message frame leaves the card: every transmission exhausts its retries",
         nullptr, [](fault_set& s, const fault_params&) { s.card.network.transmit_fails = true; }},
        {"network.absent", {}, "the station's card is not on the network at all", nullptr,
         [](fault_set& s, const fault_params&) { s.medium.absent = true; }},
        {"network.extra_station",
         {number("address", 0, 63, false, "its station address")},
         "one more card on the network, with no program, answering polls at an address",
         nullptr,
         [](fault_set& s, const fault_params& p) { s.medium.extra_stations.push_back(p.u8("address")); }},
        // ---- receive sockets and the interrupt line
        {"socket.open_fails",
         {number_or_any("id", 0, 0xFF, "the socket id byte (0x80, 0x90, 0xA0, 0xB0)"),
          number("status", 0, 0xFF, true, "what the open answers instead of 0xFE", "0x01")},
         "opening a receive socket answers another status and leaves it closed",
         [](const fault_params& p) {
             // 0xFE is the answer of a successful open, so it would contradict the fault. The
             // other status bytes are accepted.
             return p.get("status") == 0xFE ? std::string("status 0xFE would open the socket") : std::string();
         },
         [](fault_set& s, const fault_params& p) {
             // Both socket faults turn "any" into ANY_SOCKET and keep a given id as an int,
             // unnarrowed.
             const int id = p.any("id") ? ANY_SOCKET : static_cast<int>(p.get("id"));
             s.card.firmware.open_fails.push_back({id, p.u8("status")});
         }},
        {"socket.never_delivers",
         {number_or_any("id", 0, 0xFF, "the socket id byte (0x80, 0x90, 0xA0, 0xB0)")},
         "a receive socket opens and acknowledges messages but never delivers one",
         nullptr,
         [](fault_set& s, const fault_params& p) {
             s.card.firmware.never_delivers.push_back(p.any("id") ? ANY_SOCKET : static_cast<int>(p.get("id")));
         }},
        {"irq.dead", {}, "the card's interrupt line never rises", nullptr,
         [](fault_set& s, const fault_params&) { s.card.irq.dead = true; }},
        // ---- the coordination link (the cable's end a is the slave's, b the master's)
        {"link.absent", {}, "no serial cable between the two stations: nothing arrives either way", nullptr,
         [](fault_set& s, const fault_params&) { s.cable.push_back(cable_fault{}); }},
        {"link.cut", {cable_way()}, "the cable carries nothing in one direction, or in both", nullptr,
         [](fault_set& s, const fault_params& p) { s.cable.push_back(cable_fault_from(cable_fault::kind::cut, p)); }},
        {"link.flip_bit", with({cable_way(), number("bit", 0, 7, false, "the bit inverted")}, character_selector()),
         "characters on the cable arrive with one bit inverted", nullptr,
         [](fault_set& s, const fault_params& p) {
             // The common part comes first, then the one member this kind adds. The argument true
             // asks for index and probability, which character_selector declared for it.
             cable_fault f = cable_fault_from(cable_fault::kind::flip_bit, p, true);
             f.bit = p.u8("bit");
             s.cable.push_back(f);
         }},
        {"link.replace_byte",
         with({cable_way(), number("value", 0, 0xFF, true, "the byte that arrives instead")}, character_selector()),
         "characters on the cable arrive as another byte", nullptr,
         [](fault_set& s, const fault_params& p) {
             cable_fault f = cable_fault_from(cable_fault::kind::replace_byte, p, true);
             f.value = p.u8("value");
             s.cable.push_back(f);
         }},
        {"link.drop", with({cable_way()}, character_selector()),
         "characters on the cable never arrive", nullptr,
         [](fault_set& s, const fault_params& p) {
             s.cable.push_back(cable_fault_from(cable_fault::kind::drop, p, true));
         }},
        {"link.lengthen",
         {cable_way(), number("text", 1, 1'000'000'000, false, "the n-th text sent that way (from 1)"),
          number("length", 1, 4096, false, "the characters it arrives with, its end aside"),
          number("fill", 1, 0xFF, true, "the character it gains", "0x2E")},
         "a text arrives longer than it was sent: the line carries characters in front of its end", nullptr,
         [](fault_set& s, const fault_params& p) {
             // Picks its target by the number of a text instead of a character, hence no character
             // selector. The fill character goes into value, the member that link.replace_byte
             // uses for its substitute.
             cable_fault f = cable_fault_from(cable_fault::kind::lengthen, p);
             f.text = p.u32("text");
             f.length = p.u16("length");
             f.value = p.u8("fill");
             s.cable.push_back(f);
         }},
        // ---- the machine
        {"machine.type",
         {number("value", 0, 0xFF, false, "the machine-type byte at 0040:0001")},
         "the station's machine is of another type (2: the model without card interrupt)",
         nullptr,
         [](fault_set& s, const fault_params& p) { s.machine_type = p.u8("value"); }},
    };
    // A fault value holds every kind's number in a byte and its parameters in FAULT_MAX_PARAMS.
    static const bool fits = [] {
        // The kind is stored in one byte, so 256 entries, numbered 0 to 255, are the most that can
        // be told apart. One more would be stored as 0 and read as the first kind.
        bool ok = all.size() <= 0x100;
        for (const fault_spec& f : all)
            ok = ok && f.params.size() <= FAULT_MAX_PARAMS;
        return ok;
    }();
    // The count is taken once, but a table that does not fit stops the program at the first use of
    // any fault, before a value can be cut short.
    if (!fits) {
        std::fprintf(stderr, "fault table: a kind or a parameter more than a fault value holds\n");
        std::abort();
    }
    return all;
}

// The result of parse: an entry of the static table, not owned, and one value for each of its
// parameters in table order.
struct parsed {
    const fault_spec* spec = nullptr;
    std::vector<long long> v;
};

// Writes all parameters in table order, defaults included, so differently written texts for one
// fault come out equal. "cpu.version" and "cpu.version:value=255" both give
// "cpu.version:value=0xFF". A kind without parameters is its bare name.
std::string canonical_of(const fault_spec& spec, const std::vector<long long>& v) {
    std::string out(spec.name);
    for (std::size_t k = 0; k < spec.params.size(); ++k)
        out += (k == 0 ? ":" : ",") + std::string(spec.params[k].name) + "=" + value_text(spec.params[k], v[k]);
    return out;
}

// Reads "name" or "name:param=value,param=value", the parameters in any order. out is written at
// the very end, so an error leaves it as it was.
std::string parse(std::string_view text, parsed& out) {
    text = trim(text);
    if (text.empty())
        return "the fault is empty";
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const std::string_view rest = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    const fault_spec* spec = nullptr;
    for (const auto& f : specs())
        if (f.name == name)
            spec = &f;
    if (spec == nullptr) {
        std::vector<std::string_view> names;
        for (const auto& f : specs())
            names.push_back(f.name);
        // nearest_word gives an empty text when it has no suggestion; the message then goes
        // straight to the hint about the list.
        const std::string near = nearest_word(name, names);
        return "unknown fault " + quote(name) + (near.empty() ? " (" : " (did you mean " + quote(near) + "? ") +
               "'testbench faults' lists every fault)";
    }
    // Even a bare colon is refused here, so "irq.dead:" is an error while "irq.dead" is not.
    if (spec->params.empty() && colon != std::string_view::npos)
        return std::string(spec->name) + " takes no parameters";

    std::vector<long long> v(spec->params.size(), 0);
    // Kept apart from the values, because 0 is a legitimate value and cannot mark a parameter as
    // missing.
    std::vector<bool> given(spec->params.size(), false);
    std::string_view list = rest;
    // Entered only when the text has a colon. Each pass takes the piece up to the next comma. An
    // empty piece, as after a trailing comma or a colon with nothing behind it, has no '=' and is
    // reported by the first test.
    while (colon != std::string_view::npos) {
        const std::size_t comma = list.find(',');
        const std::string_view item = trim(list.substr(0, comma));
        const std::size_t eq = item.find('=');
        const std::string_view key = trim(item.substr(0, eq));
        if (eq == std::string_view::npos || key.empty())
            return std::string(spec->name) + ": " + quote(item) + " is not parameter=value";
        std::size_t k = 0;
        while (k < spec->params.size() && spec->params[k].name != key)
            ++k;
        if (k == spec->params.size()) {
            std::string known;
            std::vector<std::string_view> names;
            for (const auto& p : spec->params) {
                known += (known.empty() ? "" : ", ") + std::string(p.name);
                names.push_back(p.name);
            }
            return std::string(spec->name) + ": unknown parameter " + quote(key) + did_you_mean(key, names) +
                   " (it takes " + known + ")";
        }
        // A repeated parameter is an error; neither the first nor the last one silently wins.
        if (given[k])
            return std::string(spec->name) + ": " + std::string(key) + " is given twice";
        if (std::string e = parse_value(*spec, spec->params[k], trim(item.substr(eq + 1)), v[k]); !e.empty())
            return e;
        given[k] = true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    for (std::size_t k = 0; k < spec->params.size(); ++k) {
        if (given[k])
            continue;
        const param_spec& p = spec->params[k];
        if (p.fallback.empty())
            return std::string(spec->name) + ": missing parameter " + quote(p.name);
        // The default goes through the same reader as a typed value, so "0xE1" becomes 225 and
        // "both" becomes 0. The result is not looked at, so each fallback in the table must be a
        // text its own parameter accepts.
        parse_value(*spec, p, p.fallback, v[k]);
    }
    // Runs last because it compares parameters with one another and needs them all, defaults
    // included.
    if (spec->check) {
        if (std::string e = spec->check(fault_params(spec->params, v)); !e.empty())
            return std::string(spec->name) + ": " + e;
    }
    out.spec = spec;
    out.v = std::move(v);
    return "";
}

// Indexes without a check. The value must come from fault_read or a fault_draft, or have passed
// the kind test in fault_problem.
const fault_spec& spec_of(const fault_value& f) { return specs()[f.kind]; }

// Widens the stored numbers back to what the table functions take, dropping the places the kind
// does not use.
std::vector<long long> values_of(const fault_value& f) {
    const fault_spec& spec = spec_of(f);
    std::vector<long long> v(spec.params.size());
    for (std::size_t k = 0; k < v.size(); ++k)
        v[k] = f.param[k];
    return v;
}

// The same test for values made in code and values read from a slot. -1 passes only where the
// parameter takes "any" or its own range includes it.
bool in_range(const param_spec& p, long long v) { return (p.any && v == ANY_VALUE) || (v >= p.min && v <= p.max); }

// For mistakes in the calling code, not in user input: a wrong name or value in a draft ends the
// program with a message instead of returning an error.
[[noreturn]] void misdrafted(std::string_view what, std::string_view name) {
    std::fprintf(stderr, "fault draft: %.*s %.*s\n", static_cast<int>(what.size()), what.data(), static_cast<int>(name.size()),
                 name.data());
    std::abort();
}

std::size_t param_index(const fault_spec& spec, std::string_view name) {
    for (std::size_t k = 0; k < spec.params.size(); ++k)
        if (spec.params[k].name == name)
            return k;
    misdrafted(std::string(spec.name) + " takes no parameter", name);
}

} // namespace

std::string fault_read(std::string_view text, fault_value& out) {
    parsed p;
    if (std::string e = parse(text, p); !e.empty())
        return e;
    fault_value f;
    // The distance from the start of the table is the entry's index. It fits the byte because
    // specs() has already refused a table of more than 256 kinds.
    f.kind = static_cast<std::uint8_t>(p.spec - specs().data());
    for (std::size_t k = 0; k < p.v.size(); ++k)
        f.param[k] = static_cast<std::int32_t>(p.v[k]);
    out = f;
    return "";
}

// The canonical text, which fault_read turns back into the same value. f must be valid, as for
// spec_of.
std::string fault_text(const fault_value& f) { return canonical_of(spec_of(f), values_of(f)); }

std::string_view fault_name(const fault_value& f) { return spec_of(f).name; }

bool fault_on_cable(const fault_value& f) { return is_cable_fault(fault_name(f)); }

// Checks a value that did not come from parse, such as one out of a slot. The order matters: the
// kind first, since spec_of indexes with it, then each number, and the combination last.
std::string fault_problem(const fault_value& f) {
    if (f.kind >= specs().size())
        return "fault kind " + std::to_string(f.kind) + " is not one the bench knows";
    const fault_spec& spec = spec_of(f);
    const std::string head = std::string(spec.name) + ": ";
    for (std::size_t k = 0; k < FAULT_MAX_PARAMS; ++k) {
        const long long v = f.param[k];
        if (k >= spec.params.size()) {
            // Places the kind does not use must be 0. An irq.dead holding 3 in its first place
            // gives "irq.dead: parameter 1 holds 3, but it takes 0".
            if (v != 0)
                return head + "parameter " + std::to_string(k + 1) + " holds " + std::to_string(v) + ", but it takes " +
                       std::to_string(spec.params.size());
            continue;
        }
        const param_spec& p = spec.params[k];
        // Must come before the entry's check, which may look up a word by its value. The number is
        // reported as stored, so a probability appears in parts per million beside the range 0-1.
        if (!in_range(p, v))
            return head + std::string(p.name) + " holds " + std::to_string(v) + ", not " + range_text(p);
    }
    if (spec.check) {
        if (std::string e = spec.check(fault_params(spec.params, values_of(f))); !e.empty())
            return head + e;
    }
    return "";
}

// Adds the fault to what set already holds. Faults kept in lists pile up, while one that sets a
// single member, such as cpu.version, replaces the value of an earlier one. The canonical text is
// recorded in the order of application. f must be valid beforehand; nothing is checked here.
void fault_apply(fault_set& set, const fault_value& f) {
    const fault_spec& spec = spec_of(f);
    spec.apply(set, fault_params(spec.params, values_of(f)));
    set.texts.push_back(fault_text(f));
}

// Reads the whole text before touching set, so a faulty text changes nothing.
std::string fault_add(fault_set& set, std::string_view text) {
    fault_value f;
    if (std::string e = fault_read(text, f); !e.empty())
        return e;
    fault_apply(set, f);
    return "";
}

std::string fault_check(std::string_view text) {
    fault_value f;
    return fault_read(text, f);
}

// Returns an empty text for a fault that cannot be read. No valid fault gives that, since its text
// starts with the name of its kind.
std::string fault_canonical(std::string_view text) {
    fault_value f;
    if (!fault_read(text, f).empty())
        return "";
    return fault_text(f);
}

// ---- faults made in code ---------------------------------------------------

fault_draft::fault_draft(std::string_view name) {
    // Finds the kind by its exact name and starts the draft's text with it; the parameters follow
    // as put receives them.
    for (std::size_t k = 0; k < specs().size(); ++k) {
        if (specs()[k].name == name) {
            value_.kind = static_cast<std::uint8_t>(k);
            text_ = std::string(name);
            return;
        }
    }
    misdrafted("no fault", name);
}

// The common end of set, decimal, word and any. value is what the fault stores, spelled is how the
// caller wants it to appear in the text.
fault_draft& fault_draft::put(std::string_view param, long long value, std::string spelled) {
    const fault_spec& spec = spec_of(value_);
    const std::size_t k = param_index(spec, param);
    if (given_[k])
        misdrafted(std::string(spec.name) + " is given twice the parameter", param);
    if (!in_range(spec.params[k], value))
        misdrafted(std::string(spec.name) + " takes another value for", param);
    value_.param[k] = static_cast<std::int32_t>(value);
    given_[k] = true;
    // The first parameter follows a colon and later ones a comma. This text keeps the caller's
    // order and spelling and omits defaults, unlike fault_text, which lists everything in table
    // order.
    text_ += (text_.find(':') == std::string::npos ? ":" : ",") + std::string(param) + "=" + spelled;
    return *this;
}

fault_draft& fault_draft::set(std::string_view param, long long value) {
    const fault_spec& spec = spec_of(value_);
    const param_spec& p = spec.params[param_index(spec, param)];
    if (p.kind == pkind::word)
        misdrafted(std::string(spec.name) + " takes a word for", param);
    // An out-of-range value is passed on with an empty spelling, because put aborts on it before
    // using the text. A probability is given in parts per million: 250000 is spelled 0.25.
    return put(param, value, in_range(p, value) ? value_text(p, value) : std::string());
}

fault_draft& fault_draft::decimal(std::string_view param, long long value) {
    const fault_spec& spec = spec_of(value_);
    if (spec.params[param_index(spec, param)].kind != pkind::number)
        misdrafted(std::string(spec.name) + " takes no number for", param);
    // Spells the number in base 10 even where the table prefers hex: for a buffer address, 5 is
    // written as 5, while set would write 0x005.
    return put(param, value, std::to_string(value));
}

fault_draft& fault_draft::word(std::string_view param, std::string_view w) {
    const fault_spec& spec = spec_of(value_);
    const param_spec& p = spec.params[param_index(spec, param)];
    // A parameter that is not a word has an empty list, so it too ends at misdrafted.
    for (std::size_t i = 0; i < p.words.size(); ++i)
        if (p.words[i] == w)
            return put(param, static_cast<long long>(i), std::string(w));
    misdrafted(std::string(spec.name) + " takes another word for", param);
}

fault_draft& fault_draft::any(std::string_view param) {
    const fault_spec& spec = spec_of(value_);
    if (!spec.params[param_index(spec, param)].any)
        misdrafted(std::string(spec.name) + " takes no \"any\" for", param);
    return put(param, ANY_VALUE, "any");
}

// Finishes the draft as parse finishes a text: missing parameters get their defaults and one
// without a default aborts. It works on a copy, so the draft can be extended and asked again.
fault_value fault_draft::value() const {
    fault_value f = value_;
    const fault_spec& spec = spec_of(f);
    for (std::size_t k = 0; k < spec.params.size(); ++k) {
        if (given_[k])
            continue;
        const param_spec& p = spec.params[k];
        long long v = 0;
        if (p.fallback.empty())
            misdrafted(std::string(spec.name) + " is not given the parameter", p.name);
        parse_value(spec, p, p.fallback, v);
        f.param[k] = static_cast<std::int32_t>(v);
    }
    // put has checked each number by itself; this catches what depends on several, such as a
    // buffer.coupling whose aggressor is its own victim.
    if (std::string e = fault_problem(f); !e.empty())
        misdrafted(e, "(the values do not go together)");
    return f;
}

std::string_view kind_name(pkind k) {
    switch (k) {
    case pkind::word:
        return "word";
    case pkind::probability:
        return "probability";
    case pkind::number:
        break;
    }
    return "number";
}

// A description of the table for display, built once. The entries keep the table's order, so a
// position in this list is also the kind number that fault_param_read and fault_param_text expect.
const std::vector<fault_info>& fault_catalog() {
    static const std::vector<fault_info> catalog = [] {
        std::vector<fault_info> out;
        for (const auto& f : specs()) {
            fault_info info{f.name, {}, f.description};
            // The limits of a probability are given as 0 and 1, the scale its text uses, and not
            // as the parts per million stored in the table.
            for (const auto& p : f.params)
                info.params.push_back({p.name, range_text(p), p.fallback, p.meaning, kind_name(p.kind),
                                       p.kind == pkind::probability ? 0 : p.min, p.kind == pkind::probability ? 1 : p.max, p.hex, p.any,
                                       p.words});
            out.push_back(std::move(info));
        }
        return out;
    }();
    return catalog;
}

// Reads one parameter on its own, without the check across parameters. kind and param are
// positions in the catalogue and are not tested here.
std::string fault_param_read(std::size_t kind, std::size_t param, std::string_view text, long long& value) {
    const fault_spec& spec = specs()[kind];
    return parse_value(spec, spec.params[param], trim(text), value);
}

// The counterpart for showing a value, which must be in range for its parameter; probabilities are
// expected in parts per million.
std::string fault_param_text(std::size_t kind, std::size_t param, long long value) {
    return value_text(specs()[kind].params[param], value);
}

std::string fault_catalog_text() {
    std::string out;
    for (const auto& f : specs()) {
        out += std::string(f.name) + "  " + std::string(f.description) + "\n";
        for (const auto& p : f.params) {
            out += "    " + std::string(p.name) + "=" + range_text(p);
            // A parameter listed without a default is one that has to be given.
            if (!p.fallback.empty())
                out += " (default " + std::string(p.fallback) + ")";
            out += "  " + std::string(p.meaning) + "\n";
        }
    }
    return out;
}
