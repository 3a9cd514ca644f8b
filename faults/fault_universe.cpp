// The universes of the fault kinds: which parameters span each, and member i
// made from i.
#include "faults/fault_universe.h"

#include <cstdio>
#include <cstdlib>

#include "faults/fault_text.h"
#include "faults/words.h"

namespace {

// ---- the table -----------------------------------------------------------------
//
// Per kind, the parameters that span its universe (one, or two as a pair of
// distinct values), and the values held for those that do not span it and
// have no catalog default. Every other parameter keeps its catalog default:
// the behavioural ones (a frame's index and probability and direction, a
// character's index and probability, a cable fault's direction, a text's
// number, length and fill) say when and how often a fault strikes, not what
// is broken, and are held; fixing them in the text runs the universe at
// another value.

struct span_decl {
    // Names a parameter by its catalog spelling. `param_of` turns it into an index and stops the
    // program if the kind has no such parameter.
    std::string_view param;
    std::string_view with = {};       // the pair's second parameter, or ""
    bool ordered = false;             // a pair whose two ways round are two faults
};
struct held_decl {
    std::string_view param;
    std::string_view value; // as a fault's text spells it
};
// The order of `spans` is the numbering: `rebuild` makes the axes in this order and `member`
// treats the last as the fastest to change, so reordering an entry gives its members other
// numbers.
struct universe_decl {
    std::string_view kind;
    std::vector<span_decl> spans;
    std::vector<held_decl> held = {};
};

span_decl one(std::string_view p) { return {p}; }
span_decl pair(std::string_view a, std::string_view b) { return {a, b, false}; }
span_decl ordered(std::string_view a, std::string_view b) { return {a, b, true}; }

const std::vector<universe_decl>& table() {
    // Built once, on the first call. The entries view string literals, so the references handed
    // out by `decl_of` stay good for the life of the program.
    static const std::vector<universe_decl> all = {
        {"buffer.stuck_bit", {one("address"), one("bit"), one("value")}},
        {"buffer.no_rise", {one("address"), one("bit")}},
        {"buffer.no_fall", {one("address"), one("bit")}},
        {"buffer.address_stuck", {one("line"), one("value")}},
        {"buffer.address_short", {pair("a", "b"), one("wire")}},
        {"buffer.data_short", {pair("a", "b"), one("wire")}},
        {"buffer.coupling", {ordered("aggressor", "victim"), one("bit"), one("trigger"), one("effect")}},
        {"cpu.stuck_bit", {one("address"), one("bit"), one("value")}},
        {"cpu.no_rise", {one("address"), one("bit")}},
        {"cpu.no_fall", {one("address"), one("bit")}},
        {"cpu.initial", {one("address"), one("value")}},
        {"cpu.version", {one("value")}},
        {"firmware.never_ready", {}},
        {"firmware.first_byte_only", {}},
        {"firmware.never_answers", {one("command")}},
        {"firmware.identity_stale", {}},
        {"firmware.transmit_status", {one("value")}},
        {"firmware.identity", {one("value")}},
        {"switches.stuck", {one("switch"), one("position")}},
        {"switches.high_bits", {one("bits")}},
        {"switches.read_fails", {}},
        {"switches.read_fails_once_down", {}},
        {"network.lose_frame", {one("kind")}},
        // The byte changed is held at the first: for a header field it means nothing.
        {"network.corrupt_frame", {one("kind"), one("field"), one("xor")}},
        {"network.shorten_frame", {one("kind"), one("keep")}},
        {"network.transmit_fails", {}},
        {"network.absent", {}},
        {"network.extra_station", {one("address")}},
        {"socket.open_fails", {one("id"), one("status")}},
        {"socket.never_delivers", {one("id")}},
        {"irq.dead", {}},
        {"link.absent", {}},
        // A cut's direction is what is broken, not when: it spans.
        {"link.cut", {one("direction")}},
        {"link.flip_bit", {one("bit")}},
        {"link.replace_byte", {one("value")}},
        {"link.drop", {}},
        // The request (the slave's second text), as long as the catalog's longest.
        {"link.lengthen", {}, {{"text", "2"}, {"length", "200"}}},
        {"machine.type", {one("value")}},
    };
    return all;
}

// For mistakes in the table itself, which no user input can cause, so it aborts where the text
// readers return an error. A `string_view` need not end in a NUL, hence the explicit lengths.
[[noreturn]] void mistable(std::string_view kind, std::string_view what) {
    std::fprintf(stderr, "universe table: %.*s %.*s\n", static_cast<int>(kind.size()), kind.data(), static_cast<int>(what.size()),
                 what.data());
    std::abort();
}

// The index found here is also the parameter's slot in `fault_value::param`, since both follow the
// catalog's order.
std::size_t param_of(const fault_info& info, std::string_view name) {
    for (std::size_t k = 0; k < info.params.size(); ++k)
        if (info.params[k].name == name)
            return k;
    mistable(info.name, "has no parameter " + std::string(name));
}

// Each kind that a universe is built for needs an entry, even one with no spans such as
// `irq.dead`: a kind left out aborts here as soon as `fault_universe_sizes` walks the catalog.
const universe_decl& decl_of(std::uint8_t kind) {
    const std::string_view name = fault_catalog()[kind].name;
    for (const universe_decl& d : table())
        if (d.kind == name)
            return d;
    mistable(name, "is not in the table");
}

// Lists "any" (-1) first, then min to max rising, so where a parameter takes "any", the first
// value of its axis is -1. The counter is wider than the stored type, so it can step past the
// largest 32-bit value and end the loop.
std::vector<std::int32_t> range_of(const fault_param_info& p) {
    std::vector<std::int32_t> v;
    if (p.any)
        v.push_back(-1);
    for (long long x = p.min; x <= p.max; ++x)
        v.push_back(static_cast<std::int32_t>(x));
    return v;
}

// The k-th unordered pair {a, b}, a < b, of n values: pairs (0,1) .. (0,n-1), (1,2), ...
void unordered_pair(std::uint64_t k, std::uint64_t n, std::uint64_t& a, std::uint64_t& b) {
    // Walks the rows of pairs that share `a`; row `a` holds n - 1 - a of them. With n = 4 and k =
    // 4, row 0 holds 3, which leaves k = 1 in row 1, and b = 1 + 1 + 1 = 3, giving (1,3). It needs
    // k < n(n-1)/2: past that the rows run out and the subtraction wraps.
    a = 0;
    while (k >= n - 1 - a) {
        k -= n - 1 - a;
        ++a;
    }
    b = a + 1 + k;
}

} // namespace

// Counts positions, not values: 4 values make 4 members alone, 6 as an unordered pair and 12 as an
// ordered one. `member` divides by this number, so both must agree on how a shape is counted.
std::uint64_t fault_universe::axis::size() const {
    const std::uint64_t n = values.size();
    switch (shape) {
    case form::values: return n;
    case form::pair: return n < 2 ? 0 : n * (n - 1) / 2;
    case form::ordered_pair: return n < 2 ? 0 : n * (n - 1);
    }
    return 0;
}

// Fills `base_` with what all members share, then lets `rebuild` derive the rest. `kind` indexes
// the catalog unchecked, so the caller must pass a place that exists.
fault_universe::fault_universe(std::uint8_t kind) {
    const fault_info& info = fault_catalog()[kind];
    const universe_decl& d = decl_of(kind);
    base_.kind = kind;
    std::vector<bool> set(info.params.size(), false);
    for (const span_decl& s : d.spans) {
        set[param_of(info, s.param)] = true;
        if (!s.with.empty())
            set[param_of(info, s.with)] = true;
    }
    for (std::size_t k = 0; k < info.params.size(); ++k) {
        // A value held by the table wins over the catalog's default.
        std::string_view text = info.params[k].fallback;
        for (const held_decl& h : d.held)
            if (h.param == info.params[k].name)
                text = h.value;
        // A spanning parameter needs no default: its slot stays 0 in `base_` until `member` or the
        // probe in `rebuild` writes it.
        if (set[k])
            continue;
        if (text.empty())
            mistable(info.name, "holds " + std::string(info.params[k].name) + " at no value");
        long long v = 0;
        // Held values pass through the same reader as a user's text, so words and "any" get their
        // usual numbers and a bad table entry shows at construction.
        if (!fault_param_read(kind, k, text, v).empty())
            mistable(info.name, "holds " + std::string(info.params[k].name) + " at a value it does not take");
        base_.param[k] = static_cast<std::int32_t>(v);
    }
    rebuild();
}

std::string_view fault_universe::name() const { return fault_catalog()[base_.kind].name; }

// Derives the axes, the size, the refusal reason and the text afresh from `base_` and `fixed_`.
// Those two must be up to date before the call, and nothing else needs to be kept in step by hand.
void fault_universe::rebuild() {
    const fault_info& info = fault_catalog()[base_.kind];
    const universe_decl& d = decl_of(base_.kind);
    const auto is_fixed = [&](std::string_view p) {
        for (std::size_t k : fixed_)
            if (info.params[k].name == p)
                return true;
        return false;
    };
    axes_.clear();
    why_.clear();
    for (const span_decl& s : d.spans) {
        const bool first_free = !is_fixed(s.param);
        const bool second_free = !s.with.empty() && !is_fixed(s.with);
        // Only a pair with both sides free keeps its pair shape. Both sides draw on the first
        // parameter's range, so the two parameters must have the same range in the catalog.
        if (!s.with.empty() && first_free && second_free) {
            axis a;
            a.shape = s.ordered ? axis::form::ordered_pair : axis::form::pair;
            a.param = param_of(info, s.param);
            a.other = param_of(info, s.with);
            a.values = range_of(info.params[a.param]);
            axes_.push_back(std::move(a));
            continue;
        }
        // A pair with one side fixed spans the other side alone.
        for (auto [name, free] : {std::pair{s.param, first_free}, std::pair{s.with, second_free}}) {
            // Skips the empty second name of a single parameter, and a fixed parameter, whose
            // value already stands in `base_`.
            if (name.empty() || !free)
                continue;
            axis a;
            a.param = param_of(info, name);
            a.values = range_of(info.params[a.param]);
            axes_.push_back(std::move(a));
        }
    }
    // The members the fault's own check refuses are left out: each single
    // parameter's values tried with the others at their first. The catalog's
    // checks look at one parameter, or ask two to differ, which a pair's
    // shape keeps; the tests hold every small universe against the check.
    fault_value probe = base_;
    for (const axis& a : axes_) {
        if (a.values.size() < 2 && a.shape != axis::form::values)
            continue;
        // Sets a starting point for every axis before any is tested. A pair starts at its first
        // two values, because equal ones would make the check refuse every value tried on the
        // other axes.
        probe.param[a.param] = a.values.empty() ? 0 : a.values[0];
        if (a.shape != axis::form::values)
            probe.param[a.other] = a.values[1];
    }
    for (axis& a : axes_) {
        if (a.shape != axis::form::values)
            continue;
        std::vector<std::int32_t> kept;
        // This also removes the equal value when one side of a pair is fixed: with
        // `buffer.address_short:a=3`, the probe with b = 3 is refused, and b keeps the other 22
        // lines.
        for (std::int32_t v : a.values) {
            probe.param[a.param] = v;
            if (fault_problem(probe).empty())
                kept.push_back(v);
        }
        // Nothing survived, which is how a bad fixed value usually shows, since it spoils each
        // probe. The check is asked once more at the first value to have its reason for `fix`.
        if (kept.empty()) {
            probe.param[a.param] = a.values[0];
            why_ = fault_problem(probe);
        }
        a.values = std::move(kept);
        // Moves the probe on to a value that was kept, so later axes are tested against a good
        // one. With a = 0 fixed, b starts at 0 and is refused there; without this step `wire`
        // would be tested with the two lines equal.
        probe.param[a.param] = a.values.empty() ? 0 : a.values[0];
    }
    // Catches what no axis tested: a kind without axes, or one whose parameters are all fixed,
    // such as a pair fixed at two equal values.
    if (why_.empty())
        why_ = fault_problem(probe);
    // Starting from 1 gives a kind without axes, such as `irq.dead`, its single member. A refusal
    // makes the whole product 0.
    size_ = why_.empty() ? 1 : 0;
    for (const axis& a : axes_)
        size_ *= a.size();

    // Lists the fixed parameters in the order they were fixed, not the catalog's; held ones are
    // left out.
    text_ = std::string(info.name);
    for (std::size_t n = 0; n < fixed_.size(); ++n) {
        const std::size_t k = fixed_[n];
        text_ += (n == 0 ? ":" : ",") + std::string(info.params[k].name) + "=" +
                 fault_param_text(base_.kind, k, base_.param[k]);
    }
}

fault_value fault_universe::member(std::uint64_t i) const {
    fault_value f = base_;
    // Peels off digits from the last axis, the least significant. For `buffer.stuck_bit`, i = 21
    // gives value 21 % 2 = 1, then bit 10 % 8 = 2, then address 1. The caller must keep i below
    // `size()`: what is left of a larger i is dropped, repeating an earlier member, and an empty
    // axis would divide by zero.
    for (auto a = axes_.rbegin(); a != axes_.rend(); ++a) {
        const std::uint64_t n = a->size();
        std::uint64_t k = i % n;
        i /= n;
        const std::uint64_t count = a->values.size();
        switch (a->shape) {
        case axis::form::values: f.param[a->param] = a->values[k]; break;
        case axis::form::pair: {
            std::uint64_t x = 0, y = 0;
            unordered_pair(k, count, x, y);
            f.param[a->param] = a->values[x];
            f.param[a->other] = a->values[y];
            break;
        }
        case axis::form::ordered_pair: {
            // Each first value x has count - 1 partners, and r steps over x itself. With 4 values,
            // k = 7 gives x = 2, r = 1 and the pair (2,1); k = 8 gives r = 2, which moves up to 3,
            // the pair (2,3).
            const std::uint64_t x = k / (count - 1), r = k % (count - 1);
            f.param[a->param] = a->values[x];
            f.param[a->other] = a->values[r < x ? r : r + 1];
            break;
        }
        }
    }
    return f;
}

bool fault_universe::spans(std::size_t param) const {
    for (const axis& a : axes_) {
        // An axis can be cut down to one value by the check, and then it does not count as
        // spanning. Held and fixed parameters have no axis and fall through to false.
        if (a.shape == axis::form::values && a.param == param)
            return a.values.size() > 1;
        if (a.shape != axis::form::values && (a.param == param || a.other == param))
            return true;
    }
    return false;
}

std::string fault_universe::fix(std::size_t param, std::int32_t value) {
    const fault_info& info = fault_catalog()[base_.kind];
    for (std::size_t k : fixed_)
        if (k == param)
            return std::string(info.name) + ": " + std::string(info.params[param].name) + " is given twice";
    // Keeps a whole copy, since `rebuild` replaces the axes, size and text together; a refused
    // value then leaves the universe just as it was. A held parameter can be fixed too: its value
    // changes in each member while the size stays the same.
    fault_universe before = *this;
    base_.param[param] = value;
    fixed_.push_back(param);
    rebuild();
    if (size_ > 0)
        return "";
    // The reason must be taken out first, because restoring the copy overwrites `why_`.
    std::string why = std::move(why_);
    *this = std::move(before);
    return why;
}

// ---- the text ------------------------------------------------------------------

namespace {

std::string start_kind(std::string_view item, std::vector<universe_given>& out, std::string_view& params) {
    std::string station;
    std::size_t colon = item.find(':');
    // A kind's name has a dot and a station's does not, which tells the two uses of the colon
    // apart. In `master:network.lose_frame:index=2` the part before the first colon has no dot, so
    // it is the station, and the next colon is looked up again to split off `index=2`.
    if (colon != std::string_view::npos && item.substr(0, colon).find('.') == std::string_view::npos) {
        station = std::string(trim(item.substr(0, colon)));
        item.remove_prefix(colon + 1);
        colon = item.find(':');
    }
    const std::string_view name = trim(item.substr(0, colon));
    // Only the text up to the next comma is here; further parameters come to `universe_read` as
    // items of their own.
    params = colon == std::string_view::npos ? std::string_view{} : item.substr(colon + 1);
    std::vector<std::string_view> names;
    for (std::size_t k = 0; k < fault_catalog().size(); ++k) {
        names.push_back(fault_catalog()[k].name);
        if (fault_catalog()[k].name != name)
            continue;
        // The same kind may stand twice in a list if the stations differ, and naming no station
        // counts as a station of its own.
        for (const universe_given& g : out)
            if (g.universe.kind() == k && g.station == station)
                return "the universe " + quote(name) + " is given twice" +
                       (station.empty() ? std::string() : " for the " + station);
        out.push_back({station, fault_universe(static_cast<std::uint8_t>(k))});
        return "";
    }
    if (name.empty())
        return "a fault kind is missing in the universe";
    const std::string near = nearest_word(name, names);
    return "unknown fault " + quote(name) + (near.empty() ? " (" : " (did you mean " + quote(near) + "? ") +
           "'testbench faults' lists every fault)";
}

// Reads one `parameter=value` and narrows `u` by it. A value the parameter cannot take is reported
// by `fault_param_read`, a repeated parameter or a value that leaves no member by `fix`.
std::string fix_param(std::string_view item, fault_universe& u) {
    const fault_info& info = fault_catalog()[u.kind()];
    const std::string head = std::string(info.name) + ": ";
    if (info.params.empty())
        return std::string(info.name) + " takes no parameters";
    const std::size_t eq = item.find('=');
    const std::string_view key = trim(item.substr(0, eq));
    if (eq == std::string_view::npos || key.empty())
        return head + quote(trim(item)) + " is not parameter=value";
    std::vector<std::string_view> names;
    std::string known;
    for (std::size_t k = 0; k < info.params.size(); ++k) {
        if (info.params[k].name == key) {
            long long v = 0;
            if (std::string e = fault_param_read(u.kind(), k, item.substr(eq + 1), v); !e.empty())
                return e;
            return u.fix(k, static_cast<std::int32_t>(v));
        }
        // Gathered while searching, so both lists are complete only when no parameter matched, the
        // one case that uses them.
        names.push_back(info.params[k].name);
        known += (known.empty() ? "" : ", ") + std::string(info.params[k].name);
    }
    return head + "unknown parameter " + quote(key) + did_you_mean(key, names) + " (it takes " + known + ")";
}

} // namespace

// Works on a list of its own and hands it over at the end, so `out` is untouched on any error.
std::string universe_read(std::string_view text, std::vector<universe_given>& out) {
    std::vector<universe_given> read;
    if (trim(text).empty())
        return "the universe is empty: name a fault kind, as in buffer.stuck_bit";
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = trim(text.substr(0, comma));
        // In `buffer.stuck_bit:value=1,bit=3,buffer.no_rise`, the first item has a colon and
        // starts a kind, `bit=3` narrows that same universe, and the last starts a second one. An
        // empty item, as after a trailing comma, goes to `start_kind` and is refused there.
        const bool a_param = item.find('=') != std::string_view::npos && item.find(':') == std::string_view::npos;
        if (a_param && read.empty())
            return quote(item) + " fixes a parameter before any fault kind is named";
        std::string_view params;
        std::string e = a_param ? fix_param(item, read.back().universe) : start_kind(item, read, params);
        // Runs only after `start_kind` succeeded, as only then is the last universe in `read` the
        // one these parameters belong to.
        if (e.empty() && !a_param && !params.empty())
            e = fix_param(params, read.back().universe);
        if (!e.empty())
            return e;
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    out = std::move(read);
    return "";
}

// Builds every kind's universe without fixing anything, so it also puts the whole table through
// the constructor's checks. The names of the spanning parameters come out in catalog order, which
// need not be the order of the table's spans.
std::vector<universe_size> fault_universe_sizes() {
    std::vector<universe_size> out;
    for (std::size_t k = 0; k < fault_catalog().size(); ++k) {
        const fault_universe u(static_cast<std::uint8_t>(k));
        std::string spans;
        for (std::size_t p = 0; p < fault_catalog()[k].params.size(); ++p)
            if (u.spans(p))
                spans += (spans.empty() ? "" : ", ") + std::string(fault_catalog()[k].params[p].name);
        out.push_back({fault_catalog()[k].name, u.size(), spans});
    }
    return out;
}
