// A run's JSON: its expectation and observation in full, and back.
#include "testbench/campaign/run_json.h"

#include <array>

#include "testbench/campaign/judging.h"
#include "testbench/reports/reports.h"

using namespace sim;

namespace {

// Board label -> verdict; nlohmann::json keeps keys sorted.
nlohmann::json rows_json(const std::array<verdict, BOARD_ROW_COUNT>& rows) {
    // rows_field wants exactly BOARD_ROW_COUNT keys back, so the labels must differ: two rows with
    // one label would share a key, and the report could not be read again.
    nlohmann::json j = nlohmann::json::object();
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i)
        j[std::string(BOARD_ROWS[i].label)] = verdict_text(rows[i]);
    return j;
}

// The summary is derived from the other fields and written for the reader of the report.
// expected_from does not take it back; run_from_json makes it anew and compares.
nlohmann::json expected_json(const expected_outcome& e) {
    nlohmann::json j;
    j["kind"] = outcome_kind_text(e.kind);
    j["summary"] = expected_summary(e);
    j["rows"] = rows_json(e.rows);
    j["message_line"] = e.message;
    // The key's presence carries the flag: expected_from sets master_row20_matters from it, so an
    // empty row 20 that matters must still be written.
    if (e.master_row20_matters)
        j["master_row20"] = e.master_row20;
    j["reason"] = e.reason;
    return j;
}

// Stands where observed_kind gives no outcome. kind_field does not know it, so an expectation of
// this kind is refused on reading.
constexpr const char BENCH_ERROR_KIND[] = "bench error";

// Whether the run was made at all is not written here; run_from_json works it out from the
// differences. The duration goes out in units of VT_US, and observed_from multiplies by the same
// unit.
nlohmann::json observed_json(const observed_outcome& o) {
    nlohmann::json j;
    j["summary"] = observed_summary(o);
    const std::optional<outcome_kind> kind = observed_kind(o);
    j["kind"] = kind ? outcome_kind_text(*kind) : BENCH_ERROR_KIND;
    j["rows"] = rows_json(o.rows);
    j["message_line"] = o.message;
    j["master_row20"] = o.master_row20;
    j["end"] = run_end_name(o.end);
    j["virtual_time_us"] = o.duration / VT_US;
    j["error"] = o.error;
    return j;
}

// ---- reading back -------------------------------------------------------------------

// Reading fails with the field's name; the caller adds the run's.
struct bad_field {
    std::string what;
};

// The result refers into j, so j must outlive it. A key that holds null counts as present: callers
// that allow null test for it themselves, while a missing key throws.
const nlohmann::json& field(const nlohmann::json& j, const char* name) {
    if (!j.is_object() || !j.contains(name))
        throw bad_field{std::string("no \"") + name + "\""};
    return j.at(name);
}

// Nothing is converted: a number or null throws, an empty text passes.
std::string text_field(const nlohmann::json& j, const char* name) {
    const nlohmann::json& v = field(j, name);
    if (!v.is_string())
        throw bad_field{std::string("\"") + name + "\" is not a text"};
    return v.get<std::string>();
}

// The size check and the lookup of each label work together: with the right count and every label
// found, no unknown row can hide among them.
std::array<verdict, BOARD_ROW_COUNT> rows_field(const nlohmann::json& j) {
    const nlohmann::json& rows = field(j, "rows");
    if (!rows.is_object() || rows.size() != BOARD_ROW_COUNT)
        throw bad_field{"\"rows\" is not the board's rows"};
    std::array<verdict, BOARD_ROW_COUNT> out{};
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
        const std::string label(BOARD_ROWS[i].label);
        if (!rows.contains(label) || !rows.at(label).is_string() || !verdict_from_text(rows.at(label).get<std::string>(), out[i]))
            throw bad_field{"\"rows\" has no verdict for \"" + label + "\""};
    }
    return out;
}

// Compares with the texts outcome_kind_text gives, the ones expected_json writes, so writer and
// reader cannot drift apart in spelling. Only expectations are read this way; an observation's
// kind is computed again from its fields.
outcome_kind kind_field(const nlohmann::json& j) {
    const std::string text = text_field(j, "kind");
    for (outcome_kind k : {outcome_kind::passes, outcome_kind::caught, outcome_kind::hangs, outcome_kind::escapes})
        if (text == outcome_kind_text(k))
            return k;
    throw bad_field{"\"kind\" is no outcome: \"" + text + "\""};
}

expected_outcome expected_from(const nlohmann::json& j) {
    expected_outcome e;
    e.kind = kind_field(j);
    e.rows = rows_field(j);
    e.message = text_field(j, "message_line");
    e.master_row20_matters = j.contains("master_row20");
    if (e.master_row20_matters)
        e.master_row20 = text_field(j, "master_row20");
    e.reason = text_field(j, "reason");
    return e;
}

// Leaves the observation's ran to run_from_json, because it depends on the differences, which lie
// outside this object.
observed_outcome observed_from(const nlohmann::json& j) {
    observed_outcome o;
    o.rows = rows_field(j);
    o.message = text_field(j, "message_line");
    o.master_row20 = text_field(j, "master_row20");
    if (!run_end_from_text(text_field(j, "end"), o.end))
        throw bad_field{"\"end\" is no way for a run to end"};
    const nlohmann::json& us = field(j, "virtual_time_us");
    // The JSON parser types a whole number without a minus sign as unsigned, so -1, 1.5 and "12"
    // all stop here, before get could convert a number silently.
    if (!us.is_number_unsigned())
        throw bad_field{"\"virtual_time_us\" is not a count"};
    o.duration = us.get<vtime>() * VT_US;
    o.error = text_field(j, "error");
    return o;
}

} // namespace

// Expected, match and textbook are written as null when there is nothing to say, not left out:
// run_from_json throws when expected or match is missing. It also calls this function to compare
// the textbook part.
nlohmann::json run_to_json(const campaign_result& r) {
    nlohmann::json run;
    run["scenario"] = r.item.name;
    run["class"] = r.item.fault_class;
    run["fault"] = r.item.fault;
    run["expected"] = r.item.expect ? expected_json(*r.item.expect) : nlohmann::json(nullptr);
    run["observed"] = observed_json(r.observed);
    run["match"] = r.item.expect ? nlohmann::json(r.matches()) : nlohmann::json(nullptr);
    run["differences"] = r.differences;
    run["textbook"] = r.item.textbook ? nlohmann::json{{"model", r.item.memory_model},
                                                       {"march_c_minus", r.item.textbook->march_c_minus},
                                                       {"mats_plus", r.item.textbook->mats_plus}}
                                      : nlohmann::json(nullptr);
    return run;
}

// Everything is built in a local run and moved to out only after the last check, so on false out
// is as the caller left it and only error has changed.
bool run_from_json(const nlohmann::json& j, campaign_result& out, std::string& error) {
    // Worked out before the try and guarded by type checks, so that even a j that is no object
    // gets a message with a subject.
    const std::string name = j.is_object() && j.contains("scenario") && j.at("scenario").is_string()
                                 ? "run \"" + j.at("scenario").get<std::string>() + "\""
                                 : std::string("a run");
    try {
        campaign_result r;
        r.item.name = text_field(j, "scenario");
        r.item.fault_class = text_field(j, "class");
        r.item.fault = text_field(j, "fault");
        const nlohmann::json& expected = field(j, "expected");
        if (!expected.is_null())
            r.item.expect = expected_from(expected);
        const nlohmann::json& observed = field(j, "observed");
        r.observed = observed_from(observed);
        const nlohmann::json& differences = field(j, "differences");
        if (!differences.is_array())
            throw bad_field{"\"differences\" is not a list"};
        for (const nlohmann::json& d : differences) {
            if (!d.is_string())
                throw bad_field{"\"differences\" holds something other than text"};
            r.differences.push_back(d.get<std::string>());
        }
        // Only a list of exactly this one difference means the run was not made; an empty list, or
        // this text beside a second one, gives ran = true. The checks below use the observation,
        // so it must be complete by here.
        r.observed.ran = r.differences != std::vector<std::string>{not_run_difference(r.observed.error)};

        // What the run says of itself must be what its fields make of it.
        if (r.item.expect && text_field(expected, "summary") != expected_summary(*r.item.expect))
            throw bad_field{"its expected \"summary\" is not what its expectation says"};
        const std::optional<outcome_kind> kind = observed_kind(r.observed);
        if (text_field(observed, "summary") != observed_summary(r.observed) ||
            text_field(observed, "kind") != (kind ? outcome_kind_text(*kind) : BENCH_ERROR_KIND))
            throw bad_field{"its observed \"summary\" or \"kind\" is not what its observation says"};
        // Compared as JSON values, so the type counts too: the text "true" does not equal true,
        // and a run without expectation must say null.
        if (field(j, "match") != (r.item.expect ? nlohmann::json(r.matches()) : nlohmann::json(nullptr)))
            throw bad_field{"its \"match\" is not what its differences say"};
        // The textbook part is not copied from j. It must be in the item before the next check,
        // which writes r out again and compares the two; a report without the key is accepted.
        r.item = with_textbook(std::move(r.item));
        if (j.contains("textbook") && field(j, "textbook") != run_to_json(r).at("textbook"))
            throw bad_field{"its \"textbook\" is not what its fault makes of it"};
        out = std::move(r);
        return true;
    } catch (const bad_field& b) {
        // Both handlers fall through to the return of false, so a wrong field and an error from
        // the JSON library reach the caller in the same form.
        error = name + ": " + b.what;
    } catch (const nlohmann::json::exception& e) {
        error = name + ": " + e.what();
    }
    return false;
}
