// A universe campaign's figures: counted per universe and fault model in
// one pass over the runs, and the text matrix's section of them.
#include "testbench/campaign/universe_report.h"

#include <algorithm>
#include <charconv>

#include "testbench/campaign/judging.h"
#include "testbench/campaign/textbook_tests.h"
#include "testbench/reports/reports.h"

namespace {

// The member number a universe item's name ends with ("buffer.stuck_bit-012345").
bool member_of_name(const std::string& name, std::uint64_t& member) {
    // Searching from the end lets the part before the number contain dashes of its own.
    const std::size_t dash = name.rfind('-');
    if (dash == std::string::npos || dash + 1 >= name.size())
        return false;
    const char* first = name.data() + dash + 1;
    const char* last = name.data() + name.size();
    const auto [end, ec] = std::from_chars(first, last, member);
    // The whole tail has to be a decimal number that fits: "012345" gives 12345, while "12x" stops
    // early and a number past 64 bits sets ec.
    return ec == std::errc() && end == last;
}

std::size_t model_rank(const std::string& model) {
    // A model not in the list, the empty one included, ranks 9, one past the last index, and so
    // sorts behind all the others.
    return static_cast<std::size_t>(std::find(MEMORY_FAULT_MODELS.begin(), MEMORY_FAULT_MODELS.end(), model) -
                                    MEMORY_FAULT_MODELS.begin());
}

std::string spec_name(const universe_part& part) {
    const std::string text = part.universe.text();
    return part.station == "slave" ? text : part.station + ":" + text;
}

std::string p_text(double p) {
    char text[32];
    // Four decimals would show a smaller value as 0.0000; 0.0001 itself is still printed as a
    // figure.
    if (p < 0.0001)
        std::snprintf(text, sizeof text, "p < 0.0001");
    else
        std::snprintf(text, sizeof text, "p = %.4f", p);
    return text;
}

std::string figure(std::uint64_t caught, const universe_figures& u, const universe_row& row) {
    // The share is taken of the runs made in this row, not of the members planned, so runs the
    // bench could not make do not lower it.
    return coverage_text({caught, row.ran, u.whole});
}

} // namespace

bool universe_plan_of(const campaign_spec& spec, universe_plan& plan) {
    // universe_plan_read returns an error text, empty on success. The text is dropped here;
    // callers learn only that there is no plan.
    return !spec.universe.empty() && universe_plan_read(spec.universe, spec.sample, spec.seed, plan).empty();
}

std::vector<universe_figures> universe_report(const campaign_runs& runs, const universe_plan& plan) {
    std::vector<universe_figures> all(plan.parts.size());
    // Kept parallel to all and to plan.parts: one index means the same universe in the three of
    // them.
    std::vector<escape_grouping> groupings(plan.parts.size());
    for (std::size_t p = 0; p < plan.parts.size(); ++p) {
        const universe_part& part = plan.parts[p];
        all[p].universe = spec_name(part);
        all[p].size = part.universe.size();
        all[p].whole = part.picked.is_whole();
        all[p].planned = part.picked.size();
    }
    for (const campaign_result& r : runs) {
        const universe_part* part = universe_part_of(plan, r.item.fault);
        std::uint64_t member = 0;
        // The bound on member matters further down, where it is handed to universe.member().
        if (part == nullptr || !member_of_name(r.item.name, member) || member >= part->universe.size())
            continue; // not a run of this plan: the merge refuses such reports before they get here
        // The subtraction gives the part's index, which needs universe_part_of to return a pointer
        // into plan.parts itself.
        universe_figures& u = all[static_cast<std::size_t>(part - plan.parts.data())];
        // Counted before any row is looked up, so a universe with no run made ends up with no
        // rows.
        if (!r.observed.ran) {
            ++u.not_made;
            continue;
        }
        auto row = std::find_if(u.rows.begin(), u.rows.end(), [&](const universe_row& x) { return x.model == r.item.memory_model; });
        if (row == u.rows.end()) {
            u.rows.push_back({});
            u.rows.back().model = r.item.memory_model;
            // push_back may move the rows, so the iterator is taken anew from the end.
            row = u.rows.end() - 1;
        }
        // An observation without a kind compares unequal and counts as not caught.
        const bool caught = observed_kind(r.observed) == outcome_kind::caught;
        ++row->ran;
        row->caught += caught ? 1u : 0u;
        if (const std::optional<textbook_verdict>& t = r.item.textbook) {
            row->memory = true;
            row->march_c_minus += t->march_c_minus ? 1u : 0u;
            row->mats_plus += t->mats_plus ? 1u : 0u;
            // Each run adds one pair, the kit's result first and the March test's second;
            // paired_sentence reads first_only as the kit's.
            row->vs_march_c_minus.add(caught, t->march_c_minus);
            row->vs_mats_plus.add(caught, t->mats_plus);
        }
        // Every run made is passed on, caught or not, with kit_escape telling the grouping what
        // the run was.
        groupings[static_cast<std::size_t>(part - plan.parts.data())].add(part->universe.member(member), kit_escape(r));
    }
    for (std::size_t p = 0; p < all.size(); ++p) {
        // Rows were created in the order the runs came, so sorting by model makes the row order
        // independent of the run order.
        std::sort(all[p].rows.begin(), all[p].rows.end(),
                  [](const universe_row& a, const universe_row& b) { return model_rank(a.model) < model_rank(b.model); });
        all[p].escapes = groupings[p].groups();
    }
    return all;
}

std::string kit_figure(const universe_figures& u, const universe_row& row) { return figure(row.caught, u, row); }
std::string march_c_minus_figure(const universe_figures& u, const universe_row& row) { return figure(row.march_c_minus, u, row); }
std::string mats_plus_figure(const universe_figures& u, const universe_row& row) { return figure(row.mats_plus, u, row); }

std::string paired_sentence(const paired_counts& pairs, const std::string& other) {
    const mcnemar_result m = mcnemar_test(pairs);
    // Pairs on which both agree say nothing about a difference; with no others there is nothing to
    // test, and the sentence needs no p-value.
    if (m.discordant == 0)
        return "the kit and " + other + " catch the same faults";
    const std::string counts = std::to_string(pairs.first_only) + " caught by the kit only, " + std::to_string(pairs.second_only) +
                               " by " + other + " only (McNemar " + p_text(m.p_value) + ")";
    return (m.differ() ? "they differ: " : "no difference shown: ") + counts;
}

std::string universe_heading(const universe_figures& u, std::uint64_t seed) {
    // A universe run whole has no draw, so the seed is left out.
    if (u.whole)
        return u.universe + ": " + std::to_string(u.size) + " faults, run whole";
    return u.universe + ": " + std::to_string(u.planned) + " drawn of " + std::to_string(u.size) + " (seed " + std::to_string(seed) + ")";
}

std::string not_made_sentence(std::uint64_t not_made) {
    return std::to_string(not_made) + (not_made == 1 ? " run" : " runs") + " the bench could not make, left out of the counts";
}

std::string universe_description(const campaign_spec& spec) {
    std::string text = "Universe campaign: every fault of " + spec.universe;
    // A sample of 0 means no size was asked for, and UNIVERSE_WHOLE_LIMIT then decides which
    // universes are sampled.
    if (spec.sample > 0)
        text += ", or " + std::to_string(spec.sample) + " drawn of each larger universe,";
    else
        text += " (a universe larger than " + std::to_string(UNIVERSE_WHOLE_LIMIT) + " sampled),";
    return text + " run order and samples from seed " + std::to_string(spec.seed) +
           "; buffer and 6801 faults have computed expectations, the others are observed only.";
}

void print_universe_report(std::FILE* out, const campaign_runs& runs, const campaign_spec& spec) {
    universe_plan plan;
    if (!universe_plan_of(spec, plan))
        return;
    put_text(out, "\n" + wrap_text("Per universe and fault model: the faults the kit caught (a row failed), and March C- and "
                                   "MATS+ on the same faults and reference memory; runs the bench could not make are left "
                                   "out of every count.",
                                   MATRIX_TEXT_WIDTH));
    for (const universe_figures& u : universe_report(runs, plan)) {
        put_text(out, "\n" + wrap_text(universe_heading(u, spec.seed), MATRIX_TEXT_WIDTH));
        for (const universe_row& row : u.rows) {
            put_text(out, "  " + (row.model.empty() ? std::string("faults") : row.model) + "\n");
            put_text(out, "    kit       " + kit_figure(u, row) + "\n");
            // Without a March verdict in the row its zero counts would read as faults missed, so
            // only the kit's line is printed.
            if (!row.memory)
                continue;
            put_text(out, "    March C-  " + march_c_minus_figure(u, row) + "\n");
            put_text(out, "    MATS+     " + mats_plus_figure(u, row) + "\n");
            for (const std::string& line : {paired_sentence(row.vs_march_c_minus, "March C-"), paired_sentence(row.vs_mats_plus, "MATS+")}) {
                // Wrapped six columns short to leave room for the indent added to each line below.
                const std::string wrapped = wrap_text(line, MATRIX_TEXT_WIDTH - 6);
                // Steps from newline to newline, so it needs wrap_text to end the last line with
                // one too. For "ab\ncd\n" it prints from 0 and from 3, then stops at 6, the size.
                for (std::size_t at = 0; at < wrapped.size();) {
                    const std::size_t end = wrapped.find('\n', at);
                    put_text(out, "      " + wrapped.substr(at, end - at + 1));
                    at = end + 1;
                }
            }
        }
        if (u.not_made > 0)
            put_text(out, "  " + not_made_sentence(u.not_made) + "\n");
        if (u.escapes.empty()) {
            // For a sample the line says "none drawn", since members that were not run may still
            // escape.
            put_text(out, std::string("  escapes: none") + (u.whole ? "\n" : " drawn\n"));
            continue;
        }
        put_text(out, "  escapes, in groups, largest first:\n");
        for (const escape_group& g : u.escapes) {
            const std::string wrapped = wrap_text(escape_sentence(g, !u.whole), MATRIX_TEXT_WIDTH - 6);
            for (std::size_t at = 0; at < wrapped.size();) {
                const std::size_t end = wrapped.find('\n', at);
                // A hanging indent: a group's first line has four spaces and its further lines
                // six, which is why the width is reduced by six.
                put_text(out, (at == 0 ? "    " : "      ") + wrapped.substr(at, end - at + 1));
                at = end + 1;
            }
        }
    }
}
