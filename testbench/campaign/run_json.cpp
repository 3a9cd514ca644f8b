// A run's JSON: the shown fields of its field list, and what the report
// makes of them; and back.
#include "testbench/campaign/run_json.h"

#include <array>
#include <limits>

#include "testbench/campaign/judging.h"
#include "testbench/campaign/result_fields.h"
#include "testbench/reports/reports.h"

using namespace sim;

namespace {

// Converts a campaign run to a JSON object and back by walking the same field list with two
// visitors: json_writer puts each shown field under its name, and json_reader fetches it by that
// name and checks its type. Writing then adds values derived from the fields, such as the
// summaries, the observed kind and "match". Reading fills the fields first, recomputes those
// derived values and refuses the run when the JSON disagrees. Failures travel as bad_field or
// nlohmann exceptions up to run_from_json, which turns them into an error text and leaves the
// caller's result untouched.
constexpr const char BENCH_ERROR_KIND[] = "bench error";

// The fields marked shown, into a JSON object under their names.
struct json_writer {
    nlohmann::json& j;

    // The tag type passed with a field picks the overload at compile time, so a kept_t field never
    // reaches the JSON.
    template <class V> void operator()(const char*, V&&, kept_t) {}
    template <class V> void operator()(const char* name, V&& value, shown_t) { put(name, value); }

    template <class V> void put(const char* name, const V& v) { j[name] = json_of(v); }
    // An absent text leaves its key out altogether instead of writing null; json_reader takes the
    // missing key to mean absent.
    template <class B, class T> void put(const char* name, text_when<B, T> t) {
        if (t.present)
            j[name] = t.text;
    }

    static nlohmann::json json_of(const std::string& s) { return s; }
    static nlohmann::json json_of(bool v) { return v; }
    template <class E>
        requires std::is_enum_v<E>
    static nlohmann::json json_of(E v) {
        return enum_names<E>::text(v);
    }
    // Board label -> verdict; nlohmann::json keeps keys sorted.
    static nlohmann::json json_of(const std::array<verdict, BOARD_ROW_COUNT>& rows) {
        nlohmann::json j = nlohmann::json::object();
        for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i)
            j[std::string(BOARD_ROWS[i].label)] = verdict_text(rows[i]);
        return j;
    }
    // The division drops what is below a microsecond: 1999 ns is written as 1 and read back as
    // 1000 ns.
    template <class T> static nlohmann::json json_of(in_microseconds<T> d) { return d.time / VT_US; }
    template <class T> static nlohmann::json json_of(const std::vector<T>& list) {
        // Made an array up front so that an empty list is written as [] and not as null, which the
        // reader refuses.
        nlohmann::json j = nlohmann::json::array();
        for (const T& v : list)
            j.push_back(json_of(v));
        return j;
    }
    // Unlike a text_when, an empty optional keeps its key and has the value null.
    template <class T> static nlohmann::json json_of(const std::optional<T>& v) { return v ? json_of(*v) : nlohmann::json(nullptr); }
    template <record T> static nlohmann::json json_of(const T& r) {
        nlohmann::json j;
        // A nested record is visited by a writer of its own, so records recurse into nested
        // objects until a plain json_of overload ends the descent.
        visit_fields(r, json_writer{j});
        return j;
    }
};

// Reading fails with the field's name; the caller adds the run's.
struct bad_field {
    std::string what;
};

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

// Testing for an object and for the key first lets the error carry the field's name. The reference
// returned points into j and is valid only as long as j is.
const nlohmann::json& field(const nlohmann::json& j, const char* name) {
    if (!j.is_object() || !j.contains(name))
        throw bad_field{"no " + quoted(name)};
    return j.at(name);
}

std::string text_field(const nlohmann::json& j, const char* name) {
    const nlohmann::json& v = field(j, name);
    if (!v.is_string())
        throw bad_field{quoted(name) + " is not a text"};
    return v.get<std::string>();
}

// The fields marked shown, out of a JSON object, each checked for its type.
struct json_reader {
    const nlohmann::json& j;

    // A kept_t field is not looked for in the JSON and keeps the value its new record started
    // with.
    template <class V> void operator()(const char*, V&&, kept_t) {}
    template <class V> void operator()(const char* name, V&& value, shown_t) { get(name, value); }

    template <class V> void get(const char* name, V& v) { read(field(j, name), name, v); }
    template <class B, class T> void get(const char* name, text_when<B, T> t) {
        t.present = j.contains(name);
        if (t.present)
            t.text = text_field(j, name);
    }
    template <class T> void get(const char* name, in_microseconds<T> d) {
        const nlohmann::json& us = field(j, name);
        // Non-negative whole numbers parse as unsigned, so -3, 1.5 and "7" are all refused here.
        if (!us.is_number_unsigned())
            throw bad_field{quoted(name) + " is not a count"};
        // Kept in nanoseconds: a count past what they hold would wrap.
        constexpr vtime MOST_US = std::numeric_limits<vtime>::max() / VT_US;
        if (us.get<vtime>() > MOST_US)
            throw bad_field{quoted(name) + " is " + std::to_string(us.get<vtime>()) + ", past the longest time a run can be told (" +
                            std::to_string(MOST_US) + " us)"};
        d.time = us.get<vtime>() * VT_US;
    }

    static void read(const nlohmann::json& v, const char* name, std::string& s) {
        if (!v.is_string())
            throw bad_field{quoted(name) + " is not a text"};
        s = v.get<std::string>();
    }
    static void read(const nlohmann::json& v, const char* name, bool& b) {
        if (!v.is_boolean())
            throw bad_field{quoted(name) + " is not true or false"};
        b = v.get<bool>();
    }
    template <class E>
        requires std::is_enum_v<E>
    static void read(const nlohmann::json& v, const char* name, E& e) {
        std::string text;
        read(v, name, text);
        if (!enum_from_text(text, e))
            throw bad_field{quoted(name) + " is no " + enum_names<E>::what + ": \"" + text + "\""};
    }
    static void read(const nlohmann::json& v, const char* name, std::array<verdict, BOARD_ROW_COUNT>& rows) {
        // The count here and the lookup of each label below together demand exactly the board's
        // labels: an extra key makes the count wrong, and an unknown one in place of a label
        // leaves that label missing.
        if (!v.is_object() || v.size() != BOARD_ROW_COUNT)
            throw bad_field{quoted(name) + " is not the board's rows"};
        for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
            const std::string label(BOARD_ROWS[i].label);
            if (!v.contains(label) || !v.at(label).is_string() || !enum_from_text(v.at(label).get<std::string>(), rows[i]))
                throw bad_field{quoted(name) + " has no verdict for \"" + label + "\""};
        }
    }
    static void read(const nlohmann::json& v, const char* name, std::vector<std::string>& list) {
        if (!v.is_array())
            throw bad_field{quoted(name) + " is not a list"};
        list.clear();
        for (const nlohmann::json& e : v) {
            if (!e.is_string())
                throw bad_field{quoted(name) + " holds something other than text"};
            list.push_back(e.get<std::string>());
        }
    }
    template <class T> static void read(const nlohmann::json& v, const char* name, std::optional<T>& o) {
        if (v.is_null())
            o.reset();
        else
            read(v, name, o.emplace());
    }
    // The outer name is dropped, so an error names only the innermost field. A value that is no
    // object fails at the first field that has to be there.
    template <record T> static void read(const nlohmann::json& v, const char*, T& r) { visit_fields(r, json_reader{v}); }
};

} // namespace

nlohmann::json run_to_json(const campaign_result& r) {
    nlohmann::json run;
    // Has to run before the additions below, which extend the "expected" and "observed" objects it
    // makes. Without an expectation "expected" must stay null: indexing it would turn it into an
    // object, and the reader would no longer see an absent expectation.
    visit_fields(r, json_writer{run});
    // What the report says of the run besides its fields, made from them.
    if (r.item.expect)
        run["expected"]["summary"] = expected_summary(*r.item.expect);
    run["observed"]["summary"] = observed_summary(r.observed);
    const std::optional<outcome_kind> kind = observed_kind(r.observed);
    // The reader demands a text here, so an observation without a kind still gets one.
    run["observed"]["kind"] = kind ? outcome_kind_text(*kind) : BENCH_ERROR_KIND;
    // Three states: true or false for a judged run, null for a run that had no expectation to
    // match.
    run["match"] = r.item.expect ? nlohmann::json(r.matches()) : nlohmann::json(nullptr);
    run["textbook"] = r.item.textbook ? nlohmann::json{{"model", r.item.memory_model},
                                                       {"march_c_minus", r.item.textbook->march_c_minus},
                                                       {"mats_plus", r.item.textbook->mats_plus}}
                                      : nlohmann::json(nullptr);
    return run;
}

nlohmann::json expectation_to_json(const expected_outcome& e) {
    nlohmann::json j = json_writer::json_of(e);
    j["summary"] = expected_summary(e);
    return j;
}

bool run_from_json(const nlohmann::json& j, campaign_result& out, std::string& error) {
    // Worked out before any check, and without throwing on a malformed j, so that every error
    // below can say which run it is about.
    const std::string name = j.is_object() && j.contains("scenario") && j.at("scenario").is_string()
                                 ? "run \"" + j.at("scenario").get<std::string>() + "\""
                                 : std::string("a run");
    try {
        campaign_result r;
        visit_fields(r, json_reader{j});
        const nlohmann::json& expected = j.at("expected");
        const nlohmann::json& observed = j.at("observed");
        // Only a list holding exactly the not-run text counts as not made; an empty list, or that
        // text beside another difference, gives ran = true. It needs the error already read, and
        // comes before the checks below, which take the whole observation.
        r.observed.ran = r.differences != std::vector<std::string>{not_run_difference(r.observed.error)};

        // What the run says of itself must be what its fields make of it.
        if (r.item.expect && text_field(expected, "summary") != expected_summary(*r.item.expect))
            throw bad_field{"its expected \"summary\" is not what its expectation says"};
        const std::optional<outcome_kind> kind = observed_kind(r.observed);
        if (text_field(observed, "summary") != observed_summary(r.observed) ||
            text_field(observed, "kind") != (kind ? outcome_kind_text(*kind) : BENCH_ERROR_KIND))
            throw bad_field{"its observed \"summary\" or \"kind\" is not what its observation says"};
        // JSON null and false are different values, so a run without an expectation is refused if
        // it says false.
        if (field(j, "match") != (r.item.expect ? nlohmann::json(r.matches()) : nlohmann::json(nullptr)))
            throw bad_field{"its \"match\" is not what its differences say"};
        // The textbook verdict is computed again from the item and not taken from the JSON. A
        // "textbook" entry that is present must equal what run_to_json writes for the result; a
        // missing one is accepted.
        r.item = with_textbook(std::move(r.item));
        if (j.contains("textbook") && field(j, "textbook") != run_to_json(r).at("textbook"))
            throw bad_field{"its \"textbook\" is not what its fault makes of it"};
        // The last step, so out changes only when every check has passed.
        out = std::move(r);
        return true;
    } catch (const bad_field& b) {
        error = name + ": " + b.what;
    } catch (const nlohmann::json::exception& e) {
        error = name + ": " + e.what();
    }
    return false;
}
