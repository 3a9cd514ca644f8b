// Escapes split on the parameters that tell them from the catches.
#include "testbench/campaign/escape_groups.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "faults/fault_text.h"
#include "faults/fault_universe.h"

namespace {

// A parameter of few values is split on value by value; one of more is cut in ranges.
constexpr std::size_t FEW_VALUES = 16;
// Groups of the same ranges are tried for joining only this many at a time:
// each try goes over every catch of the kind.
constexpr std::size_t MOST_JOINED = 64;

// One way the runs of a kind can differ: a spanning parameter, one of an
// unordered pair (its lower or its upper value: the same fault either way
// round), or whether an ordered pair's first lies below its second.
struct slot {
    enum class reads : std::uint8_t { value, lower, upper, below } what = reads::value;
    std::size_t param = 0;
    std::size_t other = 0;
    bool few = true;
    std::size_t span = 0; // the values it takes over the kind's universe
};

std::int32_t value_at(const slot& s, const fault_value& f) {
    const std::int32_t a = f.param[s.param], b = f.param[s.other];
    switch (s.what) {
    case slot::reads::value: return a;
    case slot::reads::lower: return std::min(a, b);
    case slot::reads::upper: return std::max(a, b);
    case slot::reads::below: return a < b ? 1 : 0;
    }
    return a;
}

std::vector<slot> slots_of(std::uint8_t kind) {
    std::vector<slot> out, relations;
    const fault_universe whole(kind);
    for (const fault_universe::axis& a : whole.axes()) {
        const std::size_t n = a.values.size();
        const bool few = n <= FEW_VALUES;
        switch (a.shape) {
        case fault_universe::axis::form::values:
            if (n > 1)
                out.push_back({slot::reads::value, a.param, 0, few, n});
            break;
        case fault_universe::axis::form::pair:
            out.push_back({slot::reads::lower, a.param, a.other, few, n});
            out.push_back({slot::reads::upper, a.other, a.param, few, n});
            break;
        case fault_universe::axis::form::ordered_pair:
            out.push_back({slot::reads::value, a.param, 0, few, n});
            out.push_back({slot::reads::value, a.other, 0, few, n});
            relations.push_back({slot::reads::below, a.param, a.other, true, 2});
            break;
        }
    }
    out.insert(out.end(), relations.begin(), relations.end());
    return out;
}

// The runs of one kind, by their places among all the runs.
struct kind_runs {
    std::uint8_t kind = 0;
    std::vector<slot> slots;
    std::vector<std::size_t> rows;
    const std::vector<fault_value>* faults = nullptr;
    const std::vector<bool>* escaped = nullptr;
};

class grouper {
public:
    explicit grouper(const kind_runs& k) : k_(k) {}

    std::int32_t value(std::size_t r, std::size_t s) const { return value_at(k_.slots[s], (*k_.faults)[r]); }
    bool escaped_at(std::size_t r) const { return (*k_.escaped)[r]; }

    void split(const std::vector<std::size_t>& rows, std::vector<bool> used) {
        std::size_t escaped = 0;
        for (std::size_t r : rows)
            escaped += escaped_at(r) ? 1U : 0U;
        if (escaped == 0)
            return;
        if (escaped == rows.size()) {
            emit(rows);
            return;
        }
        // The parameter of few values that tells escapes from catches best
        // (the most information gained); then the one that puts the most
        // escapes in values where everything escaped; then the fewest values.
        const auto entropy = [](double escapes, double all) {
            const double p = escapes / all;
            return p <= 0 || p >= 1 ? 0.0 : -(p * std::log2(p) + (1 - p) * std::log2(1 - p));
        };
        const auto count = static_cast<double>(rows.size());
        const double before = entropy(static_cast<double>(escaped), count);
        std::size_t best = k_.slots.size();
        std::tuple<double, std::size_t, std::size_t> best_score{1e-9, 0, 0};
        for (std::size_t s = 0; s < k_.slots.size(); ++s) {
            if (used[s] || !k_.slots[s].few)
                continue;
            std::map<std::int32_t, std::pair<std::size_t, std::size_t>> by_value; // escaped, caught
            for (std::size_t r : rows)
                ++(escaped_at(r) ? by_value[value(r, s)].first : by_value[value(r, s)].second);
            if (by_value.size() < 2)
                continue;
            double after = 0;
            std::size_t pure_escapes = 0;
            for (const auto& [v, n] : by_value) {
                const auto all = static_cast<double>(n.first + n.second);
                after += all / count * entropy(static_cast<double>(n.first), all);
                if (n.second == 0)
                    pure_escapes += n.first;
            }
            // Gains that differ by rounding only are the same gain.
            const double gain = std::round((before - after) * 1e9) / 1e9;
            const std::tuple<double, std::size_t, std::size_t> score{gain, pure_escapes, SIZE_MAX - by_value.size()};
            if (score > best_score) {
                best = s;
                best_score = score;
            }
        }
        if (best == k_.slots.size()) {
            cut_in_ranges(rows, used);
            return;
        }
        used[best] = true;
        std::map<std::int32_t, std::vector<std::size_t>> by_value;
        for (std::size_t r : rows)
            by_value[value(r, best)].push_back(r);
        std::vector<std::size_t> all_escaped;
        for (const auto& [v, part] : by_value) {
            const bool pure = std::all_of(part.begin(), part.end(), [&](std::size_t r) { return escaped_at(r); });
            if (pure)
                all_escaped.insert(all_escaped.end(), part.begin(), part.end());
            else
                split(part, used);
        }
        if (!all_escaped.empty())
            emit(all_escaped);
    }

    // The groups found, those that differ only in parameters of few values
    // (the same ranges of the others) joined where the join still matches
    // no catch, each named.
    std::vector<escape_group> take() {
        std::map<std::vector<std::int32_t>, std::vector<std::vector<std::size_t>>> by_ranges;
        std::vector<std::vector<std::int32_t>> keys;
        for (std::vector<std::size_t>& rows : found_) {
            std::vector<std::int32_t> key;
            for (std::size_t s = 0; s < k_.slots.size(); ++s) {
                if (k_.slots[s].few)
                    continue;
                std::int32_t low = value(rows[0], s), high = low;
                for (std::size_t r : rows) {
                    low = std::min(low, value(r, s));
                    high = std::max(high, value(r, s));
                }
                key.push_back(low);
                key.push_back(high);
            }
            auto [it, fresh] = by_ranges.try_emplace(key);
            if (fresh)
                keys.push_back(key);
            it->second.push_back(std::move(rows));
        }
        std::vector<escape_group> out;
        for (const std::vector<std::int32_t>& key : keys) {
            std::vector<std::vector<std::size_t>>& groups = by_ranges[key];
            std::vector<std::vector<std::size_t>> joined;
            for (std::vector<std::size_t>& g : groups) {
                bool placed = false;
                for (std::size_t j = 0; j < joined.size() && !placed && groups.size() <= MOST_JOINED; ++j) {
                    std::vector<std::size_t> both = joined[j];
                    both.insert(both.end(), g.begin(), g.end());
                    if (describe(both).every) {
                        joined[j] = std::move(both);
                        placed = true;
                    }
                }
                if (!placed)
                    joined.push_back(std::move(g));
            }
            for (const std::vector<std::size_t>& g : joined)
                out.push_back(describe(g));
        }
        return out;
    }

private:
    // Escapes and catches mix whatever the parameters of few values: the
    // runs taken in the order of the parameters of many values, each stretch
    // of values where everything escaped a group, and within one value where
    // both mix, the parameters of few values split again.
    void cut_in_ranges(std::vector<std::size_t> rows, std::vector<bool> used) {
        std::vector<std::size_t> wide;
        for (std::size_t s = 0; s < k_.slots.size(); ++s)
            if (!k_.slots[s].few && !used[s])
                wide.push_back(s);
        if (wide.empty()) {
            // The same fault escaped and was caught (on two stations): its escapes together.
            std::vector<std::size_t> escaped;
            for (std::size_t r : rows)
                if (escaped_at(r))
                    escaped.push_back(r);
            emit(escaped);
            return;
        }
        const auto key_less = [&](std::size_t a, std::size_t b) {
            for (std::size_t s : wide)
                if (value(a, s) != value(b, s))
                    return value(a, s) < value(b, s);
            return false;
        };
        std::stable_sort(rows.begin(), rows.end(), key_less);
        std::vector<bool> within = used;
        for (std::size_t s : wide)
            within[s] = true;
        std::vector<std::size_t> stretch;
        for (std::size_t at = 0; at < rows.size();) {
            std::size_t end = at;
            std::size_t escaped = 0;
            while (end < rows.size() && !key_less(rows[at], rows[end]) && !key_less(rows[end], rows[at])) {
                escaped += escaped_at(rows[end]) ? 1U : 0U;
                ++end;
            }
            const std::vector<std::size_t> same(rows.begin() + static_cast<std::ptrdiff_t>(at),
                                                rows.begin() + static_cast<std::ptrdiff_t>(end));
            if (escaped == same.size()) {
                stretch.insert(stretch.end(), same.begin(), same.end());
            } else {
                if (!stretch.empty())
                    emit(stretch);
                stretch.clear();
                if (escaped > 0)
                    split(same, within);
            }
            at = end;
        }
        if (!stretch.empty())
            emit(stretch);
    }

    void emit(const std::vector<std::size_t>& rows) { found_.push_back(rows); }

    escape_group describe(const std::vector<std::size_t>& rows) const {
        const fault_info& info = fault_catalog()[k_.kind];
        std::vector<std::set<std::int32_t>> taken(k_.slots.size());
        for (std::size_t r : rows)
            for (std::size_t s = 0; s < k_.slots.size(); ++s)
                taken[s].insert(value(r, s));
        std::string parts;
        const auto put = [&](const std::string& part) { parts += (parts.empty() ? " with " : ", ") + part; };
        const auto text = [&](const slot& sl, std::int32_t v) { return fault_param_text(k_.kind, sl.param, v); };
        for (std::size_t s = 0; s < k_.slots.size(); ++s) {
            const slot& sl = k_.slots[s];
            const std::set<std::int32_t>& t = taken[s];
            const std::string name(info.params[sl.param].name);
            if (sl.what == slot::reads::below) {
                if (t.size() == 1)
                    put(name + (*t.begin() == 1 ? " below " : " above ") + std::string(info.params[sl.other].name));
            } else if (t.size() == 1) {
                put(name + "=" + text(sl, *t.begin()));
            } else if (t.size() == sl.span) {
                // Every value it takes: nothing to name.
            } else if (!sl.few) {
                put(name + " " + text(sl, *t.begin()) + "-" + text(sl, *t.rbegin()));
            } else {
                put(name + " " + listed(sl, t));
            }
        }
        // Every one when no caught run has the values named: the one value,
        // one of the values listed, or within the range.
        bool every = true;
        for (std::size_t r : k_.rows) {
            if (escaped_at(r))
                continue;
            bool matches = true;
            for (std::size_t s = 0; s < k_.slots.size() && matches; ++s) {
                const std::int32_t v = value(r, s);
                const std::set<std::int32_t>& t = taken[s];
                if (k_.slots[s].few)
                    matches = t.count(v) > 0 || (t.size() == k_.slots[s].span && k_.slots[s].what != slot::reads::below);
                else
                    matches = v >= *t.begin() && v <= *t.rbegin();
            }
            every = !matches;
            if (!every)
                break;
        }
        return {k_.kind, std::string(info.name) + parts, rows.size(), every, (*k_.faults)[rows[0]]};
    }

    // "0-3", "0, 2 or 5-7": runs of neighbouring numbers; words one by one ("invert or set").
    std::string listed(const slot& sl, const std::set<std::int32_t>& t) const {
        const bool words = fault_catalog()[k_.kind].params[sl.param].kind == "word";
        std::vector<std::string> runs;
        for (auto it = t.begin(); it != t.end();) {
            const std::int32_t first = *it;
            std::int32_t last = first;
            for (++it; !words && it != t.end() && *it == last + 1; ++it)
                last = *it;
            const std::string a = fault_param_text(k_.kind, sl.param, first);
            if (first == last)
                runs.push_back(a);
            else if (last == first + 1)
                runs.insert(runs.end(), {a, fault_param_text(k_.kind, sl.param, last)});
            else
                runs.push_back(a + "-" + fault_param_text(k_.kind, sl.param, last));
        }
        std::string out;
        for (std::size_t n = 0; n < runs.size(); ++n)
            out += (n == 0 ? "" : n + 1 == runs.size() ? " or " : ", ") + runs[n];
        return out;
    }

    const kind_runs& k_;
    std::vector<std::vector<std::size_t>> found_;
};

} // namespace

void escape_grouping::add(const fault_value& fault, bool escaped) {
    faults_.push_back(fault);
    escaped_.push_back(escaped);
}

std::vector<escape_group> escape_grouping::groups() const {
    std::map<std::uint8_t, kind_runs> kinds;
    for (std::size_t r = 0; r < faults_.size(); ++r) {
        auto [it, fresh] = kinds.try_emplace(faults_[r].kind);
        kind_runs& k = it->second;
        if (fresh) {
            k.kind = faults_[r].kind;
            k.slots = slots_of(k.kind);
            k.faults = &faults_;
            k.escaped = &escaped_;
        }
        k.rows.push_back(r);
    }
    std::vector<escape_group> out;
    for (const auto& [kind, k] : kinds) {
        grouper g(k);
        g.split(k.rows, std::vector<bool>(k.slots.size(), false));
        for (escape_group& e : g.take())
            out.push_back(std::move(e));
    }
    std::stable_sort(out.begin(), out.end(), [](const escape_group& a, const escape_group& b) {
        if (a.escapes != b.escapes)
            return a.escapes > b.escapes;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return a.name < b.name;
    });
    return out;
}

std::string escape_sentence(const escape_group& g, bool sampled) {
    const std::string n = std::to_string(g.escapes);
    if (g.every)
        return (sampled ? "every one drawn of " : "every ") + g.name + " escapes (" + n + ")";
    return n + (sampled ? " drawn" : "") + " of " + g.name + (g.escapes == 1 ? " escapes" : " escape") +
           "; others there are caught";
}
