#pragma once
// The field list of a campaign's record: a judged run (campaign_result) and
// the observation inside it (observed_outcome), each field once, with its
// name and its type. Every form of the record is written and read from it:
//
//   binary (result_binary.h)  every field: the observation a worker sends
//                             up its pipe, the judged run the store keeps
//   JSON (run_json.h)         the fields marked `shown`, under these names:
//                             one run of the campaign's JSON report
//
// visit_fields(record, field) calls field(name, value, reach) once per field,
// in this order, with value a reference to the record's own member (const
// when the record is), so that one list serves writers and readers. Adding a
// field to the record is one line here.
//
// A value is a bool, an enumeration (with enum_names below), an unsigned
// integer, an int, a text, a std::array, std::vector or std::optional of
// those, another record with a field list, or one of the two wrappers below
// for a field whose report form is not the record's own.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "testbench/campaign/campaign_item.h"
#include "testbench/reports/reports.h"

// Which forms carry a field: `kept` ones only the binary form, `shown` ones
// the report's JSON too.
struct kept_t {};
struct shown_t {};
inline constexpr kept_t kept{};
inline constexpr shown_t shown{};

// The enumerations of the record: how many values each has (from the enum
// itself), their texts in the reports, and what a wrong text is said not to be.
template <class E> struct enum_names;
template <> struct enum_names<verdict> {
    static constexpr std::size_t count = VERDICT_COUNT;
    static constexpr const char* what = "verdict";
    static const char* text(verdict v) { return verdict_text(v); }
};
template <> struct enum_names<run_end> {
    static constexpr std::size_t count = RUN_END_COUNT;
    static constexpr const char* what = "way for a run to end";
    static const char* text(run_end e) { return run_end_name(e); }
};
template <> struct enum_names<outcome_kind> {
    static constexpr std::size_t count = OUTCOME_KIND_COUNT;
    static constexpr const char* what = "outcome";
    static const char* text(outcome_kind k) { return outcome_kind_text(k); }
};

// The value of E whose report text is s; false when none is.
template <class E> bool enum_from_text(const std::string& s, E& out) {
    for (std::size_t i = 0; i < enum_names<E>::count; ++i) {
        const E candidate = static_cast<E>(i);
        if (s == enum_names<E>::text(candidate)) {
            out = candidate;
            return true;
        }
    }
    return false;
}

// A duration in virtual time: nanoseconds in the binary form, whole
// microseconds in the report (its field is named for the unit).
template <class T> struct in_microseconds {
    T& time;
};
template <class T> in_microseconds(T&) -> in_microseconds<T>;

// A text that is there only when its flag says so: the binary form carries
// both, the report the text alone, and only when the flag is set.
template <class B, class T> struct text_when {
    B& present;
    T& text;
};
template <class B, class T> text_when(B&, T&) -> text_when<B, T>;

// Is R the record T, or T const?
template <class R, class T>
concept record_of = std::is_same_v<std::remove_const_t<R>, T>;

template <record_of<textbook_verdict> R, class F> void visit_fields(R& t, F&& field) {
    field("march_c_minus", t.march_c_minus, kept);
    field("mats_plus", t.mats_plus, kept);
}

template <record_of<cell_expectation> R, class F> void visit_fields(R& c, F&& field) {
    field("row", c.row, kept);
    field("text", c.text, kept);
}

template <record_of<line_expectation> R, class F> void visit_fields(R& l, F&& field) {
    field("station", l.station, kept);
    field("row", l.row, kept);
    field("text", l.text, kept);
}

template <record_of<expected_outcome> R, class F> void visit_fields(R& e, F&& field) {
    field("kind", e.kind, shown);
    field("rows", e.rows, shown);
    field("message_line", e.message, shown);
    field("master_row20", text_when{e.master_row20_matters, e.master_row20}, shown);
    field("cells", e.cells, kept);
    field("lines", e.lines, kept);
    field("reason", e.reason, shown);
}

// Host time (wall_seconds) is no field: the campaign measures it itself.
template <record_of<observed_outcome> R, class F> void visit_fields(R& o, F&& field) {
    field("ran", o.ran, kept); // the report tells it by the run's differences (not_run_difference)
    field("rows", o.rows, shown);
    field("cells", o.cells, kept);
    field("message_line", o.message, shown);
    field("master_row20", o.master_row20, shown);
    field("end", o.end, shown);
    field("slave_screen", o.slave_screen, kept);
    field("master_screen", o.master_screen, kept);
    field("slave_reverse", o.slave_reverse, kept);
    field("master_reverse", o.master_reverse, kept);
    field("virtual_time_us", in_microseconds{o.duration}, shown);
    field("error", o.error, shown);
}

// The item's scenario is no field: a worker makes it afresh from the item's
// position, and no report shows it. The report shows the textbook verdict
// and memory fault model as one "textbook", remade from the fault (run_json.h).
template <record_of<campaign_item> R, class F> void visit_fields(R& i, F&& field) {
    field("scenario", i.name, shown);
    field("class", i.fault_class, shown);
    field("fault", i.fault, shown);
    field("expected", i.expect, shown);
    field("textbook", i.textbook, kept);
    field("memory_model", i.memory_model, kept);
}

// The item's fields stand beside the observation's, as the report has them.
template <record_of<campaign_result> R, class F> void visit_fields(R& r, F&& field) {
    visit_fields(r.item, field);
    field("observed", r.observed, shown);
    field("differences", r.differences, shown);
}

// Does T have a field list?
struct field_probe {
    template <class V, class Reach> void operator()(const char*, V&&, Reach) const {}
};
template <class T>
concept record = requires(T& t, field_probe p) { visit_fields(t, p); };
