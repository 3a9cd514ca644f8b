// The request rule: a text is a request only at exactly five characters, and
// then its first character alone decides.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/link.h"
#include "tests/support/row_name.h"

namespace {

// Checks link_request_number, which takes a length and the bytes of a text and gives the request
// number 1 to 5, or -1 when the text is no request. The length is passed separately, so the test
// measures each row's text first.
struct request_case {
    const char* name;
    const char* text;
    std::int16_t request;
};

void PrintTo(const request_case& row, std::ostream* os) { *os << row.name; }

// "3\xff\x01zz" is five characters, as z is no hex digit and ends the escape. "1111" and "111111"
// miss the length by one on either side, while "01111" and "66666" have the right length but a
// first digit just outside 1 to 5.
const request_case REQUEST_CASES[] = {
    {"Attention", "XXX", -1},
    {"Interrupt", "11111", 1},
    {"Transmission", "22222", 2},
    {"Reception", "33333", 3},
    {"FourIsARequest", "44444", 4},
    {"FiveIsARequest", "55555", 5},
    {"OnlyTheFirstCharacterCounts", "1abcd", 1},
    {"DamagedTailStillServes", "3\xff\x01zz", 3},
    {"FourOnes", "1111", -1},
    {"SixOnes", "111111", -1},
    {"BeginsWithSix", "66666", -1},
    {"BeginsWithZero", "01111", -1},
    {"Empty", "", -1},
};

class RequestRule : public ::testing::TestWithParam<request_case> {};

TEST_P(RequestRule, DecodesTheText) {
    const auto& c = GetParam();
    auto length = static_cast<std::int16_t>(std::strlen(c.text));
    EXPECT_EQ(link_request_number(length, reinterpret_cast<const std::uint8_t*>(c.text)), c.request)
        << "text \"" << c.text << "\" of length " << length;
}

INSTANTIATE_TEST_SUITE_P(Texts, RequestRule, ::testing::ValuesIn(REQUEST_CASES),
                         row_name{});

} // namespace
