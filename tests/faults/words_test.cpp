// How the bench's messages show the user's input: every byte that would not
// show as itself escaped, a file that is not text named by line and column,
// and the name a slip most likely meant.
#include <ostream>

#include <gtest/gtest.h>

#include "faults/words.h"

namespace {

// Checks the functions that put user input into messages, mostly by tables of input and exact
// expected text. quote() and visible() are held to their escapes and to the cut at QUOTED_MAX,
// not_text_problem() to the line and column it names, and nearest_word() and did_you_mean() to the
// suggestion they make or withhold. The tables feed parameterized tests, whose names come from the
// name field of the row.
struct shown_case {
    const char* name;
    std::string input;
    // Holds the surrounding quotes too, since quote() adds them.
    std::string shown; // what quote() gives
};
void PrintTo(const shown_case& c, std::ostream* os) { *os << c.name; }

class quoted_input : public testing::TestWithParam<shown_case> {};

TEST_P(quoted_input, shows_every_byte_that_would_not_show) {
    const shown_case& c = GetParam();
    const std::string q = quote(c.input);
    EXPECT_EQ(q, c.shown);
    for (const char ch : q) {
        // Where char is signed, 0xC3 would be negative and fall below 0x20, so the byte is
        // compared unsigned. Bytes from 0x80 up pass, because visible UTF-8 stays as it is.
        const auto b = static_cast<unsigned char>(ch);
        EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "byte 0x" << std::hex << int{b} << " in the message " << q;
    }
    // This holds only if the backslash of an escape is not escaped again on the second pass.
    EXPECT_EQ(visible(visible(c.input)), visible(c.input)) << "made visible twice is made visible once";
}

const shown_case SHOWN[] = {
    {"plain_word", "irq.dead", "\"irq.dead\""},
    {"nul", std::string("na\0me", 5), "\"na\\0me\""},
    {"byte_order_mark", "\xEF\xBB\xBF" "bound", "\"\\uFEFFbound\""},
    {"zero_width_space", "irq\xE2\x80\x8B.dead", "\"irq\\u200B.dead\""},
    {"right_to_left_override", "a\xE2\x80\xAE" "b", "\"a\\u202Eb\""},
    {"no_break_space", "bound\xC2\xA0" "10s", "\"bound\\u00A010s\""},
    {"tag_character", "x\xF3\xA0\x80\x81", "\"x\\U000E0001\""},
    {"escape_sequence", "fa\x1b[2Jst", "\"fa\\x1B[2Jst\""},
    {"tab_cr_lf_del", "a\tb\rc\nd\x7f", "\"a\\tb\\rc\\nd\\x7F\""},
    {"not_utf8", "\xFF\xC3(", "\"\\xFF\\xC3(\""},
    {"overlong_slash", "\xC0\xAF", "\"\\xC0\\xAF\""},
    {"surrogate", "\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},
    {"visible_utf8_stays", "caf\xC3\xA9 \xE2\x94\x82", "\"caf\xC3\xA9 \xE2\x94\x82\""},
    {"long_junk_is_cut", std::string(100, 'x'), "\"" + std::string(QUOTED_MAX, 'x') + "...\""},
};

INSTANTIATE_TEST_SUITE_P(words, quoted_input, testing::ValuesIn(SHOWN),
                         [](const testing::TestParamInfo<shown_case>& i) { return std::string(i.param.name); });

TEST(visible, keeps_line_feeds_when_asked) {
    EXPECT_EQ(visible("two\nlines\x07", true), "two\nlines\\x07");
    EXPECT_EQ(visible("two\nlines", false), "two\\nlines");
}

TEST(quote, cuts_long_input_between_characters) {
    // The first two-byte character starts at the last place within QUOTED_MAX and would straddle
    // the limit, so the cut falls one byte earlier.
    std::string word(QUOTED_MAX - 1, 'x');
    word += "\xC3\xA9\xC3\xA9";
    const std::string q = quote(word);
    EXPECT_EQ(q, "\"" + std::string(QUOTED_MAX - 1, 'x') + "...\"") << "no half character before the cut";
}

struct text_file_case {
    const char* name;
    std::string text;
    const char* problem; // "" when the text is good
};
void PrintTo(const text_file_case& c, std::ostream* os) { *os << c.name; }

class text_files : public testing::TestWithParam<text_file_case> {};

TEST_P(text_files, are_refused_by_line_and_column) { EXPECT_EQ(not_text_problem(GetParam().text), GetParam().problem); }

// Columns count from 1: "name b" fills columns 1 to 6, so the NUL after it stands in column 7.
// Tab, carriage return and line feed are accepted, and so are characters beyond ASCII if they are
// valid UTF-8.
const text_file_case TEXT_FILES[] = {
    {"plain", "bound 10s\n# comment\ttab\r\n", ""},
    {"utf8_description", "description caf\xC3\xA9\n", ""},
    {"nul_on_line_2", std::string("name a\nname b\0c\n", 16), "line 2, column 7: a NUL byte (\\0) (the file must be plain text)"},
    {"escape", "bound 1s\x1b[0m\n", "line 1, column 9: the control character \\x1B (the file must be plain text)"},
    {"binary", "\x7f" "ELF\x02\x01", "line 1, column 1: the control character \\x7F (the file must be plain text)"},
    {"latin1", "name caf\xE9\n", "line 1, column 9: the byte \\xE9, which is not UTF-8 (the file must be plain text)"},
};

INSTANTIATE_TEST_SUITE_P(words, text_files, testing::ValuesIn(TEXT_FILES),
                         [](const testing::TestParamInfo<text_file_case>& i) { return std::string(i.param.name); });

TEST(skip_bom, takes_off_a_leading_mark_only) {
    EXPECT_EQ(skip_bom("\xEF\xBB\xBF" "bound 1s"), "bound 1s");
    EXPECT_EQ(skip_bom("bound\xEF\xBB\xBF"), "bound\xEF\xBB\xBF");
}

struct slip_case {
    const char* name;
    const char* word;
    std::vector<std::string_view> candidates;
    const char* meant; // "" when nothing is close
};
void PrintTo(const slip_case& c, std::ostream* os) { *os << c.name; }

class slips : public testing::TestWithParam<slip_case> {};

TEST_P(slips, suggest_the_name_meant) {
    EXPECT_EQ(nearest_word(GetParam().word, GetParam().candidates), GetParam().meant);
}

// These two lists must stay above SLIPS, which copies them while the file's globals are
// initialised in order of definition.
const std::vector<std::string_view> FAULTS{"buffer.stuck_bit", "buffer.no_rise", "irq.dead", "link.cut", "cpu.stuck_bit"};
const std::vector<std::string_view> SCENARIOS{"default", "buffer-stuck-bit", "no-master", "no-cable", "dead-interrupt"};

// An exact name gives "" because there is nothing to correct. "dead" is far from "irq.dead" by
// letter count, yet matches because it is the whole part after the dot.
const slip_case SLIPS[] = {
    {"letter_missing", "buffer.stuk_bit", FAULTS, "buffer.stuck_bit"},
    {"letters_swapped", "irq.daed", FAULTS, "irq.dead"},
    {"family_left_out", "dead", FAULTS, "irq.dead"},
    {"case_only", "Default", SCENARIOS, "default"},
    {"scenario_letter_missing", "buffer-stuck-bt", SCENARIOS, "buffer-stuck-bit"},
    {"far_from_everything", "venus", SCENARIOS, ""},
    {"exact_name_needs_nothing", "no-master", SCENARIOS, ""},
    {"empty", "", SCENARIOS, ""},
};

INSTANTIATE_TEST_SUITE_P(words, slips, testing::ValuesIn(SLIPS),
                         [](const testing::TestParamInfo<slip_case>& i) { return std::string(i.param.name); });

TEST(did_you_mean, reads_on_after_the_word) {
    // The result begins with a comma so that it can follow the quoted word directly, and is empty
    // when nothing is close, so it can be appended in either case.
    EXPECT_EQ(did_you_mean("aftr", {"at", "after", "never"}), ", did you mean \"after\"?");
    EXPECT_EQ(did_you_mean("zzz", {"at", "after", "never"}), "");
}

} // namespace
