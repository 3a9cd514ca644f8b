// The command lines' values: counts, seeds and the pace read in the one
// grammar of the bench's numbers, a value out of range refused rather than
// wrapped or clipped, and the files they name read whole or refused with the
// reason; scenario files and scripts bounded in size and refused at their
// first NUL, by line and column; the arguments a command line does not take
// told in the order given, with what was probably meant.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "testbench/scenario/cli_arguments.h"
#include "testbench/scenario/cli_values.h"
#include "testbench/scenario/input_text.h"
#include "testbench/scenario/operator_script.h"
#include "testbench/scenario/scenarios.h"
#include "tests/support/bounded_wait.h"
#include "tests/support/case_name.h"

namespace {

// Feeds the command line's value parsers, file reader, text check and argument check with tables
// of good and bad input. The parsers return whether they took the text and write the value through
// their last parameter. File input passes two gates in order: read_input_file fetches a bounded
// amount of bytes, then input_text_problem judges them, and both the scenario and the script
// reader must repeat its message. The file tests share a fixture that gives each test its own
// temporary directory.
struct count_case {
    const char* name;
    const char* text;
    std::uint64_t low, high;
    std::optional<std::uint64_t> expected; // nullopt: refused
};
void PrintTo(const count_case& c, std::ostream* os) { *os << c.name; }

class CountValue : public ::testing::TestWithParam<count_case> {};

TEST_P(CountValue, IsTakenOnlyWhenWrittenRightAndInRange) {
    const count_case& c = GetParam();
    // A mark that no accepted case expects: a taken value must overwrite it, and a refused one
    // must leave it as it was.
    std::uint64_t n = 12345;
    const bool taken = parse_count(c.text, c.low, c.high, n);
    if (c.expected) {
        EXPECT_TRUE(taken) << "\"" << c.text << "\" refused";
        EXPECT_EQ(n, *c.expected) << "\"" << c.text << "\"";
    } else {
        EXPECT_FALSE(taken) << "\"" << c.text << "\" taken as " << n;
        EXPECT_EQ(n, 12345u) << "a refused value changed the output";
    }
}

// With the whole 64-bit range allowed, a refusal can come only from how the number is written or
// from its not fitting 64 bits.
constexpr std::uint64_t ALL = UINT64_MAX;

// Both ends of the range are included: 1 and 256 pass, 0 and 257 do not. Counting digits cannot
// find an overflow: 18446744073709551615 is the largest 64-bit number, and one more, also of
// twenty digits, would wrap to 0. A leading zero neither makes a number octal nor uses up room.
INSTANTIATE_TEST_SUITE_P(
    Counts, CountValue,
    ::testing::Values(count_case{"jobs", "4", 1, 256, 4u},
                      count_case{"jobs_in_hex", "0x10", 1, 256, 16u},
                      count_case{"below_the_range", "0", 1, 256, std::nullopt},
                      count_case{"above_the_range", "257", 1, 256, std::nullopt},
                      count_case{"lowest", "1", 1, 256, 1u},
                      count_case{"highest", "256", 1, 256, 256u},
                      count_case{"negative", "-5", 0, ALL, std::nullopt},
                      count_case{"minus_zero", "-0", 0, ALL, std::nullopt},
                      count_case{"plus", "+5", 0, ALL, std::nullopt},
                      count_case{"twenty_digits_that_fit", "18446744073709551615", 0, ALL, ALL},
                      count_case{"twenty_digits_with_leading_zero", "01844674407370955161", 0, ALL,
                                 1844674407370955161u},
                      count_case{"one_past_64_bits", "18446744073709551616", 0, ALL, std::nullopt},
                      count_case{"twenty_nines", "99999999999999999999", 0, ALL, std::nullopt},
                      count_case{"blank_inside", "1 2", 0, ALL, std::nullopt},
                      count_case{"empty", "", 0, ALL, std::nullopt},
                      count_case{"word", "many", 0, ALL, std::nullopt}),
    case_name{});

TEST(SeedValue, TakesEvery64BitNumberAndNothingElse) {
    std::uint64_t seed = 0;
    EXPECT_TRUE(parse_seed("18446744073709551615", seed));
    EXPECT_EQ(seed, UINT64_MAX);
    EXPECT_TRUE(parse_seed("0", seed));
    EXPECT_EQ(seed, 0u);
    // Each is refused whole, not read up to the first bad character: "7 " would otherwise pass as
    // 7 and "0x" as 0.
    for (const char* bad : {"-5", "99999999999999999999", "18446744073709551616", "7 ", "0x", "seven"})
        EXPECT_FALSE(parse_seed(bad, seed)) << "\"" << bad << "\" taken as " << seed;
}

struct speed_case {
    const char* name;
    const char* text;
    std::optional<double> expected;
};
void PrintTo(const speed_case& c, std::ostream* os) { *os << c.name; }

// Beyond the largest double.
const std::string FOUR_HUNDRED_NINES(400, '9');
// This is 1e-400, while the smallest double above zero is about 4.9e-324. The case table keeps
// only the c_str() pointer, so the string has to live at namespace scope to last as long as the
// tests.
const std::string UNDERFLOWING = "." + std::string(399, '0') + "1";

class SpeedValue : public ::testing::TestWithParam<speed_case> {};

TEST_P(SpeedValue, IsADecimalNumberOrMax) {
    const speed_case& c = GetParam();
    // No case expects -1, so a parser that returned true without writing v would fail, even for
    // the cases that expect 0.
    double v = -1;
    const bool taken = parse_speed(c.text, v);
    if (c.expected) {
        EXPECT_TRUE(taken) << "\"" << c.text << "\" refused";
        // Compared exactly, with no tolerance: the parser must arrive at the same double as the
        // compiler does for the literal, also for 0.000001.
        EXPECT_EQ(v, *c.expected) << "\"" << c.text << "\"";
    } else {
        EXPECT_FALSE(taken) << "\"" << c.text << "\" taken as " << v;
    }
}

// "max" and "0" give the same value, 0, which stands for as fast as possible. Other speeds run
// from 0.000001 to 1000000, both included. A tiny number must therefore be refused and not rounded
// to 0, which would turn the slowest pace into the fastest. Exponents, signs, and a point with no
// digit after it are outside the grammar.
INSTANTIATE_TEST_SUITE_P(
    Speeds, SpeedValue,
    ::testing::Values(speed_case{"max", "max", 0.0}, speed_case{"zero", "0", 0.0}, speed_case{"whole", "10", 10.0},
                      speed_case{"fraction", "0.5", 0.5}, speed_case{"fraction_only", ".25", 0.25},
                      speed_case{"negative", "-2", std::nullopt}, speed_case{"plus", "+2", std::nullopt},
                      speed_case{"point_alone", ".", std::nullopt}, speed_case{"cut_short", "2.", std::nullopt},
                      speed_case{"two_points", "1.2.3", std::nullopt}, speed_case{"exponent", "1e3", std::nullopt},
                      speed_case{"infinity", "inf", std::nullopt}, speed_case{"not_a_number", "nan", std::nullopt},
                      speed_case{"blank_before", " 1", std::nullopt}, speed_case{"empty", "", std::nullopt},
                      speed_case{"slowest", "0.000001", 0.000001},
                      speed_case{"fastest", "1000000", 1000000.0},
                      speed_case{"past_the_fastest", "1000000.000001", std::nullopt},
                      speed_case{"leading_zeros", "0000000002.5", 2.5},
                      speed_case{"seven_decimals", "0.0000001", std::nullopt},
                      // Far below a double's smallest: it would read as 0, as fast as possible.
                      speed_case{"underflowing", UNDERFLOWING.c_str(), std::nullopt},
                      speed_case{"too_large_to_hold", FOUR_HUNDRED_NINES.c_str(), std::nullopt}),
    case_name{});

TEST(WallSeconds, AreADecimalNumberAboveZero) {
    double v = 0;
    EXPECT_TRUE(parse_wall_seconds("0.5", v));
    EXPECT_EQ(v, 0.5);
    EXPECT_TRUE(parse_wall_seconds("86400", v));
    EXPECT_EQ(v, 86400.0);
    // Zero is refused by its value, however it is spelled, and "max" has no meaning here although
    // parse_speed takes it. A unit such as the "s" of "60s" is not dropped.
    for (const char* bad : {"0", "0.000000", "max", "-1", "1e3", "0.0000001", "", "60s"})
        EXPECT_FALSE(parse_wall_seconds(bad, v)) << "\"" << bad << "\" taken as " << v;
}

// Gives each test a new directory and removes it afterwards, so tests running at the same time do
// not meet in one file.
class InputFile : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to the literal, because mkdtemp writes the name it chose over
        // the six X characters.
        char pattern[] = "/tmp/cli_values_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        const std::string rm = "rm -rf '" + dir + "'";
        // The directory goes together with the files a test left in it, and a removal that fails
        // also fails the test.
        EXPECT_EQ(bounded_wait::run_shell(rm), 0);
    }
    std::string dir;
};

TEST_F(InputFile, IsReadWhole) {
    const std::string path = dir + "/script.txt";
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is read. Binary mode and the \r\n check that line ends come through unchanged.
    std::ofstream(path, std::ios::binary) << "at 2s up all\r\nnever\n";
    std::string text, error;
    ASSERT_TRUE(read_input_file(path, text, error)) << error;
    EXPECT_EQ(text, "at 2s up all\r\nnever\n");
}

TEST_F(InputFile, EmptyIsReadAsEmpty) {
    const std::string path = dir + "/empty.txt";
    // The braces matter: with round brackets this statement would declare a variable named path
    // instead of creating the file.
    std::ofstream{path};
    // The old content must be replaced even when the file has nothing to put in its place.
    std::string text = "left over", error;
    ASSERT_TRUE(read_input_file(path, text, error)) << error;
    EXPECT_EQ(text, "");
}

TEST_F(InputFile, ADirectoryIsRefusedAsOne) {
    std::string text, error;
    EXPECT_FALSE(read_input_file(dir, text, error));
    EXPECT_EQ(error, "cannot read \"" + dir + "\": it is a directory");
}

TEST_F(InputFile, AMissingFileIsRefusedWithTheReason) {
    std::string text, error;
    EXPECT_FALSE(read_input_file(dir + "/none.txt", text, error));
    // The reason after the colon is the system's own text for the error, unlike the directory
    // message above.
    EXPECT_EQ(error, "cannot read \"" + dir + "/none.txt\": No such file or directory");
}

// ---- bounded inputs -------------------------------------------------------------------

// Exactly bytes bytes of comment lines, 1024 bytes a line: byte k is at line
// k / 1024 + 1, column k % 1024 + 1.
std::string comment_lines(std::size_t bytes) {
    std::string text(bytes, '#');
    // A line is 1023 '#' characters and a newline, so newlines fall at indexes 1023, 2047 and so
    // on. A last piece shorter than 1024 bytes gets none.
    for (std::size_t i = 1023; i < bytes; i += 1024)
        text[i] = '\n';
    return text;
}

const std::string BOM = "\xEF\xBB\xBF";
// Built from a count and a character, because a string made from the literal "\0" would end at the
// NUL and be empty.
const std::string NUL(1, '\0');
constexpr std::size_t MOST = MOST_INPUT_BYTES;

// The parts before and after are std::string so that they can hold a NUL. The middle is kept as a
// length, and the text of up to 16 MiB is built only when the test runs.
struct bounded_case {
    const char* name;
    std::string before;   // then comment_bytes of comment lines, then after
    std::size_t comment_bytes;
    std::string after;
    const char* problem; // how the message starts; "" for a text the readers take
};
void PrintTo(const bounded_case& c, std::ostream* os) { *os << c.name; }

class BoundedText : public ::testing::TestWithParam<bounded_case> {};

// Both readers refuse a text alike, with the message of input_text_problem.
TEST_P(BoundedText, IsRefusedPastTheBoundOrAtTheFirstNul) {
    const bounded_case& c = GetParam();
    const std::string text = c.before + comment_lines(c.comment_bytes) + c.after;
    const std::string problem = input_text_problem(text);
    EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << problem;
    // An empty expected start matches every message, so the line above proves nothing for texts
    // that should be taken. This one demands that a message exists exactly when one is expected.
    EXPECT_EQ(problem.empty(), std::string(c.problem).empty()) << problem;
    // For a good text the problem is empty, so this also checks that the reader takes it without
    // an error of its own.
    EXPECT_EQ(parse_scenario_file(text, "bounded").error, problem);
    EXPECT_EQ(parse_operator_script(text).error, problem);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BoundedText,
    ::testing::Values(bounded_case{"empty", "", 0, "", ""},
                      bounded_case{"nul_first", NUL, 0, "at 1s up 1\n", "line 1, column 1: a NUL byte (\\0) (the file must be plain text)"},
                      bounded_case{"nul_on_line_3", "at 1s up 1\n#\nab" + NUL, 0, "", "line 3, column 3: a NUL byte"},
                      bounded_case{"nul_before_a_text_past_the_bound", NUL, MOST, "", "line 1, column 1: a NUL byte"},
                      bounded_case{"exactly_the_bound", "", MOST, "", ""},
                      bounded_case{"one_byte_past_the_bound", "", MOST + 1, "",
                                   "line 16385, column 1: the file goes on past 16 MiB (16777216 bytes), the most a scenario "
                                   "file or an operator script may hold"},
                      bounded_case{"nul_just_past_the_bound", "", MOST, NUL, "line 16385, column 1: the file goes on past"},
                      bounded_case{"the_byte_order_mark_counts", BOM, MOST - 3, "", ""},
                      bounded_case{"the_byte_order_mark_counts_past", BOM, MOST - 2, "",
                                   "line 16384, column 1022: the file goes on past"}),
    case_name{});

struct bounded_file_case {
    const char* name;
    const char* device;        // read this; nullptr: a file of file_bytes comment lines
    std::size_t file_bytes;
    std::size_t most_read;     // the reading stops there or before
    const char* problem;       // how the reader's message starts, "" when it takes the text
};
void PrintTo(const bounded_file_case& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from InputFile.
class BoundedFile : public InputFile, public ::testing::WithParamInterface<bounded_file_case> {};

// A device or a file far too large ends at once, and what was read is refused where it went wrong.
TEST_P(BoundedFile, IsReadToTheFirstNulOrJustPastTheBound) {
    const bounded_file_case& c = GetParam();
    std::string path = c.device == nullptr ? dir + "/input.txt" : c.device;
    if (c.device == nullptr)
        std::ofstream(path, std::ios::binary) << comment_lines(c.file_bytes);
    std::string text, error;
    // Reading succeeds even for input that will be refused, so a true result does not mean the
    // text is usable: input_text_problem has to be asked next.
    ASSERT_TRUE(read_input_file(path, text, error)) << error;
    // The limit for the oversized file is MOST + 1, because the one byte too many is what lets the
    // text check see that the input goes on.
    EXPECT_LE(text.size(), c.most_read);
    if (c.device == nullptr) {
        // Stopping early may shorten the text but must not change or skip bytes.
        EXPECT_EQ(text, comment_lines(c.file_bytes).substr(0, text.size())) << "not the file's first bytes";
    }
    const std::string problem = input_text_problem(text);
    EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << problem;
    EXPECT_EQ(problem.empty(), std::string(c.problem).empty()) << problem;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BoundedFile,
    ::testing::Values(bounded_file_case{"endless_zeros", "/dev/zero", 0, MOST, "line 1, column 1: a NUL byte"},
                      bounded_file_case{"exactly_the_bound", nullptr, MOST, MOST, ""},
                      bounded_file_case{"far_past_the_bound", nullptr, MOST + 100000, MOST + 1,
                                        "line 16385, column 1: the file goes on past"}),
    case_name{});

// ---- arguments not taken ------------------------------------------------------------------

struct unexpected_case {
    const char* name;
    std::vector<std::string> arguments; // those not taken, in the order given
    // Whether a command may stand here. It decides what a plain word is called and compared with:
    // "merg" is an unknown command close to "merge", while "radom" is an unexpected argument close
    // to "--random".
    bool at_command;
    const char* message;
};
void PrintTo(const unexpected_case& c, std::ostream* os) { *os << c.name; }

class NotTaken : public ::testing::TestWithParam<unexpected_case> {};

TEST_P(NotTaken, IsToldFirstWithWhatWasMeant) {
    const unexpected_case& c = GetParam();
    // The options and the commands go in as separate lists, so a suggestion can come from the list
    // that fits the place.
    EXPECT_EQ(unexpected_argument(c.arguments, c.at_command, {"--jobs", "--random", "--json", "--help"}, {"merge"}), c.message);
}

// Only the first argument is told, even when a later one has a better guess: "--colour" hides
// "--jbos". An option is cut down to its name, so "--jbos=3" is reported as "--jbos" and "-x4" as
// "-x". A lone "-" counts as a word. The escape byte is printed as the text \x1B, so that the
// message cannot send control codes to the terminal.
INSTANTIATE_TEST_SUITE_P(
    Arguments, NotTaken,
    ::testing::Values(
        unexpected_case{"option_slip", {"--jbos", "3"}, true, "unknown option \"--jbos\", did you mean \"--jobs\"?"},
        unexpected_case{"option_slip_with_its_value", {"--jbos=3"}, true, "unknown option \"--jbos\", did you mean \"--jobs\"?"},
        unexpected_case{"short_option_not_guessed", {"-x4"}, true, "unknown option \"-x\""},
        unexpected_case{"command_slip", {"merg", "a.json"}, true, "unknown command \"merg\", did you mean \"merge\"?"},
        unexpected_case{"word_after_the_options", {"radom"}, false, "unexpected argument \"radom\", did you mean \"--random\"?"},
        unexpected_case{"option_without_its_dashes", {"random"}, false,
                        "unexpected argument \"random\", did you mean \"--random\"?"},
        unexpected_case{"the_first_as_given", {"--colour", "--jbos"}, true, "unknown option \"--colour\""},
        unexpected_case{"nothing_near", {"xyzzy"}, true, "unknown command \"xyzzy\""},
        unexpected_case{"escaped", {"\x1B[2J"}, true, "unknown command \"\\x1B[2J\""},
        unexpected_case{"a_dash_is_no_option", {"-"}, false, "unexpected argument \"-\""}),
    case_name{});

} // namespace
