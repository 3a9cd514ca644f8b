// A campaign's record through each of its forms: the observation on a
// worker's pipe, the judged run in the store's binary form, the run in the
// report's JSON; and the binary form refusing a record cut short or holding
// a value out of range, as a worker that died half-way would leave it.
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testbench/campaign/judging.h"
#include "testbench/campaign/result_binary.h"
#include "testbench/campaign/result_store.h"
#include "testbench/campaign/run_json.h"
#include "testbench/reports/reports.h"
#include "tests/support/case_name.h"
#include "tests/testbench/campaign_support.h"

using namespace sim;
using namespace campaign_support;

namespace {

// A duration with nanoseconds to keep: 6.123456789 s.
constexpr vtime ODD_DURATION = 6'123'456'789;

// The observation is judged from the finished record, because both parameters have been moved from
// by then and no longer hold their values.
campaign_result judged(campaign_item item, observed_outcome o) {
    campaign_result r{std::move(item), std::move(o), {}};
    r.differences = judge(r.item, r.observed);
    return r;
}

// A catalog run observed as its entry expects, with every field of the
// observation filled: screens, their reverse video, a duration in nanoseconds.
campaign_result full_run(const char* name) {
    // Starts from the observation that would meet the entry's own expectation, then fills in the
    // fields a round trip could lose unnoticed if they stayed at their defaults.
    observed_outcome o = as_expected(entry(name).expect);
    o.master_screen = {"", "  MASTER", "data error at 3 d"};
    // Twenty-four lines with marks on the first alone, so empty strings inside a list have to
    // survive as well as the list's length.
    o.slave_reverse.assign(24, "");
    o.slave_reverse[0] = "  ######";
    o.master_reverse = {"", "# #"};
    o.duration = ODD_DURATION;
    return judged(catalog_item(entry(name)), o);
}

// One row of the round-trip tests. The name ends up in the test's own name, so it has to be unique
// and made of letters, digits and underscores.
struct record_case {
    std::string name;
    campaign_result run;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing row instead
// of a dump of the struct's bytes.
void PrintTo(const record_case& c, std::ostream* os) { *os << c.name; }

// Makes a free text usable as a parameterised test's name: each character that is not a letter or
// digit becomes an underscore, so "a b-c" gives "a_b_c". The cast to unsigned char is needed
// because isalnum is undefined for negative values, which a plain char may hold.
std::string test_name(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return text;
}

// Builds the records that every records_through test runs on. Whatever is edited after full_run
// has to be judged again when the edit bears on the verdict, since full_run judged the unedited
// observation.
std::vector<record_case> records() {
    std::vector<record_case> rows;
    rows.push_back({"screen_line_and_cell_expected", full_run("slave-q9")});
    rows.push_back({"master_row20_expected", full_run("firmware-silent-transmit")});
    rows.push_back({"memory_fault_with_textbook_verdict", full_run("buffer-no-fall-escapes")});

    // A record without an expectation: the optional must come back empty, not as a default-made
    // expectation.
    campaign_result only = full_run("irq-dead");
    only.item.expect.reset();
    rows.push_back({"observed_only", only});

    // A run that never happened: everything but the error text keeps its default, so empty lists
    // and strings go through each form too.
    observed_outcome none;
    none.error = "no process for the run";
    rows.push_back({"not_run", judged(catalog_item(entry("master-absent")), none)});

    campaign_result odd = full_run("healthy");
    odd.observed.master_row20 = "data error at 3 d - \xC3"; // a raw byte, as the master writes it
    // The length is given because the text holds a NUL: built from the literal alone, the string
    // would end after "nul " at 21 characters and lose the NUL and the full stop, which make it
    // 23.
    odd.observed.message = std::string("tab\there, bell\x07, nul \0.", 23);
    odd.differences = judge(odd.item, odd.observed);
    rows.push_back({"raw_bytes", odd});

    campaign_result verdicts = full_run("irq-dead");
    // Observed and expected verdicts go round the enumeration one step apart: row index 0 is
    // observed as value 0 and expected as 1, index 1 as 1 and 2, and the last value is paired with
    // 0. The remainder keeps both within the range the decoder accepts.
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
        verdicts.observed.rows[i] = static_cast<verdict>(i % VERDICT_COUNT);
        verdicts.item.expect->rows[i] = static_cast<verdict>((i + 1) % VERDICT_COUNT);
    }
    verdicts.differences = judge(verdicts.item, verdicts.observed);
    rows.push_back({"every_verdict", verdicts});

    // One record for each way a run can end, so the highest value still in range is shown to be
    // accepted; the out-of-range cases below start at the number just after it.
    for (std::size_t e = 0; e < RUN_END_COUNT; ++e) {
        campaign_result r = full_run("irq-dead");
        r.observed.end = static_cast<run_end>(e);
        r.differences = judge(r.item, r.observed);
        rows.push_back({test_name(std::string("ended_") + run_end_name(r.observed.end)), r});
    }
    // The same for the kinds of expected outcome. Only the kind changes, so the rest of the
    // expectation may not fit it; the forms must carry it regardless.
    for (std::size_t k = 0; k < OUTCOME_KIND_COUNT; ++k) {
        campaign_result r = full_run("irq-dead");
        r.item.expect->kind = static_cast<outcome_kind>(k);
        r.differences = judge(r.item, r.observed);
        rows.push_back({test_name(std::string("expected_") + outcome_kind_text(r.item.expect->kind)), r});
    }
    return rows;
}

// Field by field, apart from any codec, so that a field the field list
// leaves out shows here as one that did not come back.
void expect_same(const observed_outcome& a, const observed_outcome& b) {
    EXPECT_EQ(a.ran, b.ran);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.cells, b.cells);
    EXPECT_EQ(a.message, b.message);
    EXPECT_EQ(a.master_row20, b.master_row20);
    EXPECT_EQ(a.slave_screen, b.slave_screen);
    EXPECT_EQ(a.master_screen, b.master_screen);
    EXPECT_EQ(a.slave_reverse, b.slave_reverse);
    EXPECT_EQ(a.master_reverse, b.master_reverse);
    EXPECT_EQ(a.error, b.error);
    EXPECT_EQ(a.duration, b.duration);
}

// ASSERT leaves only this function, not the test that called it. It is used where going on would
// dereference an empty optional or index past the shorter list; plain field comparisons use EXPECT
// so that one failure does not hide the next.
void expect_same(const campaign_result& a, const campaign_result& b) {
    EXPECT_EQ(a.item.name, b.item.name);
    EXPECT_EQ(a.item.fault_class, b.item.fault_class);
    EXPECT_EQ(a.item.fault, b.item.fault);
    ASSERT_EQ(a.item.expect.has_value(), b.item.expect.has_value());
    if (a.item.expect) {
        const expected_outcome& x = *a.item.expect;
        const expected_outcome& y = *b.item.expect;
        EXPECT_EQ(x.kind, y.kind);
        EXPECT_EQ(x.rows, y.rows);
        EXPECT_EQ(x.message, y.message);
        EXPECT_EQ(x.master_row20_matters, y.master_row20_matters);
        EXPECT_EQ(x.master_row20, y.master_row20);
        ASSERT_EQ(x.cells.size(), y.cells.size());
        for (std::size_t i = 0; i < x.cells.size(); ++i) {
            EXPECT_EQ(x.cells[i].row, y.cells[i].row);
            EXPECT_EQ(x.cells[i].text, y.cells[i].text);
        }
        ASSERT_EQ(x.lines.size(), y.lines.size());
        for (std::size_t i = 0; i < x.lines.size(); ++i) {
            EXPECT_EQ(x.lines[i].station, y.lines[i].station);
            EXPECT_EQ(x.lines[i].row, y.lines[i].row);
            EXPECT_EQ(x.lines[i].text, y.lines[i].text);
        }
        EXPECT_EQ(x.reason, y.reason);
    }
    ASSERT_EQ(a.item.textbook.has_value(), b.item.textbook.has_value());
    if (a.item.textbook) {
        EXPECT_EQ(a.item.textbook->march_c_minus, b.item.textbook->march_c_minus);
        EXPECT_EQ(a.item.textbook->mats_plus, b.item.textbook->mats_plus);
    }
    EXPECT_EQ(a.item.memory_model, b.item.memory_model);
    expect_same(a.observed, b.observed);
    EXPECT_EQ(a.differences, b.differences);
}

// What the report's JSON makes of a text: bytes that are not UTF-8 become U+FFFD.
std::string as_json_keeps_it(const std::string& s) {
    // Writes the text as JSON with the replacing error handler and reads it back. A text ending in
    // a lone \xC3 comes back ending in the three bytes \xEF\xBF\xBD, while valid UTF-8 and control
    // characters return unchanged.
    return nlohmann::json::parse(nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)).get<std::string>();
}

// Each test of this suite runs once for every row of records(), so a new row there is tried on the
// pipe, the store and the JSON alike.
class records_through : public testing::TestWithParam<record_case> {};

TEST_P(records_through, the_pipe_come_back_whole) {
    const observed_outcome& o = GetParam().run.observed;
    observed_outcome back;
    ASSERT_TRUE(decode_observation(encode_observation(o), back));
    expect_same(back, o);
}

TEST_P(records_through, the_binary_form_come_back_whole) {
    const campaign_result& r = GetParam().run;
    campaign_result back;
    ASSERT_TRUE(decode_result(encode_result(r), back));
    expect_same(back, r);
}

// The report shows the fields a report shows, its duration in whole microseconds.
TEST_P(records_through, the_report_json_come_back_as_the_report_shows_them) {
    const campaign_result& r = GetParam().run;
    // The replacing handler is needed here: by default the JSON library throws on bytes that are
    // not UTF-8, and the raw_bytes record has some.
    const std::string text = run_to_json(r).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    campaign_result back;
    std::string error;
    ASSERT_TRUE(run_from_json(nlohmann::json::parse(text), back, error)) << error;

    // The expected side is built from the original record by making the losses the report is
    // allowed to make; a difference beyond these fails the comparison.
    campaign_result shown = report_form(r);
    // Integer division drops the part below a microsecond: 6'123'456'789 ns becomes 6'123'456'000
    // ns.
    shown.observed.duration = r.observed.duration / VT_US * VT_US;
    shown.observed.master_row20 = as_json_keeps_it(shown.observed.master_row20);
    shown.observed.message = as_json_keeps_it(shown.observed.message);
    for (std::string& d : shown.differences)
        d = as_json_keeps_it(d);
    expect_same(back, shown);
}

// Tries every proper prefix, the empty one included, so a decoder must notice the missing end
// wherever it falls. The byte added at the end checks the other side: a decoder has to use up its
// input exactly, not stop once it has all its fields.
TEST_P(records_through, their_binary_forms_cut_short_are_refused) {
    const campaign_result& r = GetParam().run;
    const std::string pipe = encode_observation(r.observed);
    const std::string store = encode_result(r);
    observed_outcome o;
    campaign_result back;
    for (std::size_t cut = 0; cut < pipe.size(); ++cut)
        EXPECT_FALSE(decode_observation(std::string_view(pipe).substr(0, cut), o)) << "the pipe's record cut to " << cut << " bytes";
    for (std::size_t cut = 0; cut < store.size(); ++cut)
        EXPECT_FALSE(decode_result(std::string_view(store).substr(0, cut), back)) << "the store's record cut to " << cut << " bytes";
    EXPECT_FALSE(decode_observation(pipe + '\0', o)) << "the pipe's record with a byte too many";
    EXPECT_FALSE(decode_result(store + '\0', back)) << "the store's record with a byte too many";
}

INSTANTIATE_TEST_SUITE_P(records, records_through, testing::ValuesIn(records()), case_name{});

// ---- values out of range ----------------------------------------------------------------

// Where two records' binary forms first differ: the first byte of the one
// field they differ in.
std::size_t first_difference(const std::string& a, const std::string& b) {
    // Returns the shorter length when one text begins with the other, and the full size when they
    // are equal. Callers must therefore check the result against the size before using it as an
    // index.
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return at;
}

// Finds a field in the encoded bytes without knowing the layout: two records that differ in that
// field alone are encoded, and the first differing byte marks it. The functions are plain
// pointers, so the lambdas in the table cannot capture anything.
struct range_case {
    const char* name;
    void (*before)(campaign_result&); // the field as a sound record has it
    void (*after)(campaign_result&);  // the same field otherwise: where they differ is the field
    std::size_t byte;                 // the byte of the field to spoil, from its first
    unsigned char value;              // and what to put there
    bool in_observation;              // the pipe's record has the field too
};

void PrintTo(const range_case& c, std::ostream* os) { *os << c.name; }

// A count such as RUN_END_COUNT is the first number past the enumeration, whose values run from 0.
// For a text or a list, the empty and the one-element value part at the recorded length, so the
// byte spoiled lies a few bytes on from there. Rows that reach through the expectation need a
// starting record that has one; the row that resets it compares absent with present, and 2 is
// neither.
const range_case OUT_OF_RANGE[] = {
    {"ran_neither_true_nor_false", [](campaign_result& r) { r.observed.ran = false; },
     [](campaign_result& r) { r.observed.ran = true; }, 0, 2, true},
    {"end_past_the_last", [](campaign_result& r) { r.observed.end = run_end::slave_halted; },
     [](campaign_result& r) { r.observed.end = run_end::wall_timeout; }, 0, RUN_END_COUNT, true},
    {"verdict_past_the_last", [](campaign_result& r) { r.observed.rows[3] = verdict::passed; },
     [](campaign_result& r) { r.observed.rows[3] = verdict::failed; }, 0, VERDICT_COUNT, true},
    {"outcome_past_the_last", [](campaign_result& r) { r.item.expect->kind = outcome_kind::passes; },
     [](campaign_result& r) { r.item.expect->kind = outcome_kind::caught; }, 0, OUTCOME_KIND_COUNT, false},
    {"expectation_neither_there_nor_not", [](campaign_result& r) { r.item.expect.reset(); },
     [](campaign_result&) {}, 0, 2, false},
    {"master_row20_neither_matters_nor_not", [](campaign_result& r) { r.item.expect->master_row20_matters = false; },
     [](campaign_result& r) { r.item.expect->master_row20_matters = true; }, 0, 2, false},
    {"text_longer_than_the_record", [](campaign_result& r) { r.observed.message = ""; },
     [](campaign_result& r) { r.observed.message = "x"; }, 5, 1, true},
    {"list_longer_than_the_record", [](campaign_result& r) { r.observed.master_screen = {}; },
     [](campaign_result& r) { r.observed.master_screen = {"x"}; }, 7, 0x7F, true},
    {"row_beyond_an_int", [](campaign_result& r) { r.item.expect->cells = {{1, "x"}}; },
     [](campaign_result& r) { r.item.expect->cells = {{2, "x"}}; }, 4, 1, false},
    {"reverse_video_of_other_marks", [](campaign_result& r) { r.observed.master_reverse = {"#"}; },
     [](campaign_result& r) { r.observed.master_reverse = {" "}; }, 0, '?', true},
};

class binary_form : public testing::TestWithParam<range_case> {};

// Spoils one byte of a record known to be good and expects the decoder to refuse it, first in the
// store's form and then, where the field exists there, in the pipe's.
TEST_P(binary_form, refuses_a_value_out_of_range) {
    const range_case& c = GetParam();
    campaign_result sound = full_run("irq-dead");
    // Copied before either edit, so the two differ only in the field under test. Neither is judged
    // again afterwards: new differences could set the records apart in a second place.
    campaign_result other = sound;
    c.before(sound);
    c.after(other);

    std::string store = encode_result(sound);
    const std::size_t field = first_difference(store, encode_result(other));
    // Equal encodings give an offset equal to the size, which stops the test here instead of
    // writing past the end.
    ASSERT_LT(field + c.byte, store.size()) << "the two records do not differ";
    campaign_result back;
    // Decoding the untouched bytes first shows that the refusal below comes from the spoiled byte
    // and not from the edit made by before.
    ASSERT_TRUE(decode_result(store, back)) << "the sound record";
    store[field + c.byte] = static_cast<char>(c.value);
    EXPECT_FALSE(decode_result(store, back)) << "the store's record";

    // The pipe carries the observation alone, so the field lies at another offset there and is
    // looked up afresh. Fields of the expectation have no place in it.
    if (c.in_observation) {
        std::string pipe = encode_observation(sound.observed);
        const std::size_t at = first_difference(pipe, encode_observation(other.observed));
        ASSERT_LT(at + c.byte, pipe.size());
        observed_outcome o;
        ASSERT_TRUE(decode_observation(pipe, o)) << "the sound observation";
        pipe[at + c.byte] = static_cast<char>(c.value);
        EXPECT_FALSE(decode_observation(pipe, o)) << "the pipe's record";
    }
}

INSTANTIATE_TEST_SUITE_P(fields, binary_form, testing::ValuesIn(OUT_OF_RANGE), case_name{});

// ---- the texts a worker hands on -----------------------------------------------------

// The reports have always printed what the JSON writer makes of a station's
// bytes: a worker hands on every text so.
TEST(observation, leaves_its_worker_in_utf8) {
    observed_outcome o = as_expected(entry("message-corrupted").expect);
    // A lone lead byte at the very end of the text: nothing follows to complete it, so it becomes
    // one U+FFFD.
    o.master_row20 = "data error at 3 d - \xC3";
    // Valid two-byte and three-byte characters, which must pass through untouched.
    o.cells[0] = "caf\xC3\xA9 \xE2\x94\x82";
    // \xFF can never occur in UTF-8, and \xC3 needs a continuation byte, which "(" is not. Each
    // gives a U+FFFD of its own, and the "(" must not be swallowed with them.
    o.message = "\xFF\xC3(";
    o.slave_screen[2] = "tab\there";
    // Two bytes of a three-byte character cut off by the end of the text count as one broken
    // sequence, so they give a single U+FFFD and not two.
    o.error = "half \xE2\x94";
    const observed_outcome u = utf8_observation(o);
    EXPECT_EQ(u.master_row20, "data error at 3 d - \xEF\xBF\xBD");
    EXPECT_EQ(u.cells[0], o.cells[0]);
    EXPECT_EQ(u.message, "\xEF\xBF\xBD\xEF\xBF\xBD(");
    EXPECT_EQ(u.slave_screen[2], o.slave_screen[2]);
    EXPECT_EQ(u.error, "half \xEF\xBF\xBD");
    // The verdicts are no text and must come through the conversion as they were.
    EXPECT_EQ(u.rows, o.rows);
}

} // namespace
