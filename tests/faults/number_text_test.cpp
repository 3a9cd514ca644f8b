// The one grammar of the bench's numbers: decimal, or hex after 0x, nothing
// around it. A text reads as the same number into a signed and an unsigned
// type, or is refused by both; only the range of the type may differ.
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "faults/number_text.h"
#include "tests/support/case_name.h"

namespace {

// Runs a table of texts through parse_number_text twice, once into a long long and once into a
// std::uint64_t. A row holds what either type should give, with an empty optional for a refusal.
// reading() and expected() turn the parser's outcome and the row's optional into the same kind of
// string, so a number, a refusal and a spoiled output are all told apart by one EXPECT_EQ.
struct number_case {
    const char* name;
    const char* text;
    std::optional<long long> as_signed;        // nullopt: refused
    std::optional<std::uint64_t> as_unsigned;  // nullopt: refused
};
// googletest finds this by argument-dependent lookup; without it a failing row would be printed as
// the raw bytes of the struct.
void PrintTo(const number_case& c, std::ostream* os) { *os << c.name; }

class NumberText : public ::testing::TestWithParam<number_case> {};

template <typename Integer>
std::string reading(const char* text) {
    // No row expects 42, so a parser that returned true without writing would fail here, just as
    // one that wrote before refusing does.
    Integer v = 42;
    if (!parse_number_text(text, v))
        return v == 42 ? "refused" : "refused, but the output was changed";
    return std::to_string(v);
}

template <typename Integer>
std::string expected(std::optional<Integer> v) {
    // The word must match the one in reading(). Numbers meet as decimal text, so 0x1AF is compared
    // as "431".
    return v ? std::to_string(*v) : "refused";
}

TEST_P(NumberText, ReadsTheSameWhateverTheType) {
    const number_case& c = GetParam();
    EXPECT_EQ(reading<long long>(c.text), expected(c.as_signed)) << "\"" << c.text << "\" as a signed number";
    EXPECT_EQ(reading<std::uint64_t>(c.text), expected(c.as_unsigned)) << "\"" << c.text << "\" as an unsigned number";
}

// Signs are refused even where the value would fit: "-1" fits a long long, but the unsigned type
// could not hold it and the two must agree. Only the rows above 9223372036854775807 may differ by
// type. The last two guard against wrapping: in 64 bits 18446744073709551616 would come out as 0
// and the twenty nines as 7766279631452241919.
INSTANTIATE_TEST_SUITE_P(
    Grammar, NumberText,
    ::testing::Values(number_case{"decimal", "291", 291, 291u},
                      number_case{"hex", "0x123", 0x123, 0x123u},
                      number_case{"hex_upper_prefix_and_digits", "0X1aF", 0x1AF, 0x1AFu},
                      number_case{"leading_zeros", "007", 7, 7u},
                      number_case{"zero", "0", 0, 0u},
                      number_case{"minus_zero", "-0", std::nullopt, std::nullopt},
                      number_case{"minus_one", "-1", std::nullopt, std::nullopt},
                      number_case{"sign_after_prefix", "0x-0", std::nullopt, std::nullopt},
                      number_case{"plus_sign", "+1", std::nullopt, std::nullopt},
                      number_case{"plus_after_prefix", "0x+1", std::nullopt, std::nullopt},
                      number_case{"prefix_alone", "0x", std::nullopt, std::nullopt},
                      number_case{"prefix_twice", "0x0x1", std::nullopt, std::nullopt},
                      number_case{"blank_before", " 1", std::nullopt, std::nullopt},
                      number_case{"blank_after", "1 ", std::nullopt, std::nullopt},
                      number_case{"hex_digit_without_prefix", "1F", std::nullopt, std::nullopt},
                      number_case{"empty", "", std::nullopt, std::nullopt},
                      number_case{"largest_signed", "9223372036854775807", 9223372036854775807LL,
                                  9223372036854775807u},
                      number_case{"largest_unsigned", "18446744073709551615", std::nullopt, 18446744073709551615u},
                      number_case{"largest_unsigned_in_hex", "0xFFFFFFFFFFFFFFFF", std::nullopt, 18446744073709551615u},
                      number_case{"one_past_64_bits", "18446744073709551616", std::nullopt, std::nullopt},
                      number_case{"twenty_nines", "99999999999999999999", std::nullopt, std::nullopt}),
    case_name{});

} // namespace
