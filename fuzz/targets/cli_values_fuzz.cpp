// The values of the command lines and of the bench's texts, each read
// against a reference written the plain way (digit by digit, in wide
// arithmetic): counts and seeds, numbers into types of every width and
// sign, the live view's pace, the wall time-out and the scripts' times. A text is taken exactly
// when the reference says it is written right and in range, and then gives
// the reference's value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "faults/number_text.h"
#include "fuzz/support/finding.h"
#include "fuzz/support/fuzz_input.h"
#include "testbench/scenario/cli_values.h"
#include "testbench/scenario/operator_script.h"

namespace {

__extension__ typedef unsigned __int128 wide;
constexpr wide PAST_64_BITS = wide{1} << 64;

// The number grammar read by hand: digits, or 0x and hex digits; a value
// past 64 bits is given as PAST_64_BITS.
std::optional<wide> reference_number(std::string_view t) {
    unsigned base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty())
        return std::nullopt;
    wide v = 0;
    for (char c : t) {
        unsigned d = 0;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        v = v * base + d;
        if (v >= PAST_64_BITS)
            v = PAST_64_BITS;
    }
    return v;
}

std::string shown(std::string_view t) { return std::string(t.substr(0, 80)); }

template <typename Integer>
void check_number(std::string_view text, const char* type) {
    const std::optional<wide> ref = reference_number(text);
    const bool fits = ref && *ref <= static_cast<wide>(std::numeric_limits<Integer>::max());
    Integer v{};
    const bool taken = parse_number_text(text, v);
    FUZZ_REQUIRE(taken == fits, "\"%s\" as %s: %s, the grammar says %s", shown(text).c_str(), type,
                 taken ? "taken" : "refused", fits ? "take it" : "refuse it");
    if (taken)
        FUZZ_REQUIRE(static_cast<wide>(v) == *ref, "\"%s\" as %s reads as %llu", shown(text).c_str(), type,
                     static_cast<unsigned long long>(v));
}

void check_count(std::string_view text, std::uint64_t low, std::uint64_t high) {
    const std::optional<wide> ref = reference_number(text);
    const bool in_range = ref && *ref >= low && *ref <= high;
    std::uint64_t n = 7;
    const bool taken = parse_count(text, low, high, n);
    FUZZ_REQUIRE(taken == in_range, "\"%s\" as a count %llu to %llu: %s", shown(text).c_str(),
                 static_cast<unsigned long long>(low), static_cast<unsigned long long>(high), taken ? "taken" : "refused");
    FUZZ_REQUIRE(taken ? wide{n} == *ref : n == 7, "\"%s\" as a count gives %llu", shown(text).c_str(),
                 static_cast<unsigned long long>(n));
}

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Digits with at most six more after a point, read by strtod: in the "C"
// locale, the only one the bench reads its command line in, it reads this
// grammar as from_chars does.
std::optional<double> reference_decimal(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    const bool written_right = (!whole.empty() || !fraction.empty()) && all_digits(whole) && all_digits(fraction) &&
                               (point == std::string_view::npos || (!fraction.empty() && fraction.size() <= 6));
    if (!written_right)
        return std::nullopt;
    const double v = std::strtod(std::string(text).c_str(), nullptr);
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

void check_speed(std::string_view text) {
    std::optional<double> ref = text == "max" ? std::optional<double>(0) : reference_decimal(text);
    if (ref && *ref > 1e6)
        ref.reset();
    double v = -1;
    const bool taken = parse_speed(text, v);
    FUZZ_REQUIRE(taken == ref.has_value(), "--speed \"%s\" is %s", shown(text).c_str(), taken ? "taken" : "refused");
    if (taken)
        FUZZ_REQUIRE(v == *ref && (v == 0 || (v >= MIN_SPEED && v <= MAX_SPEED)), "--speed \"%s\" reads as %g, not %g",
                     shown(text).c_str(), v, *ref);
}

void check_wall_seconds(std::string_view text) {
    std::optional<double> ref = reference_decimal(text);
    if (ref && *ref <= 0)
        ref.reset();
    double v = -1;
    const bool taken = parse_wall_seconds(text, v);
    FUZZ_REQUIRE(taken == ref.has_value(), "--timeout \"%s\" is %s", shown(text).c_str(), taken ? "taken" : "refused");
    if (taken)
        FUZZ_REQUIRE(v == *ref, "--timeout \"%s\" reads as %g, not %g", shown(text).c_str(), v, *ref);
}

// "<digits>[.<digits>]<unit>", the fraction cut at the nanosecond, the whole
// at most half of the time a clock counts.
void check_vtime(std::string_view text) {
    struct unit {
        std::string_view name;
        wide scale;
    };
    static constexpr unit units[] = {{"ns", 1}, {"us", 1000}, {"ms", 1000000}, {"s", 1000000000}};
    std::optional<wide> ref;
    std::size_t n = 0;
    while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.'))
        ++n;
    const std::string_view number = text.substr(0, n);
    const std::string_view suffix = text.substr(n);
    const std::size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : number.substr(point + 1);
    for (const unit& u : units) {
        if (suffix != u.name || whole.empty() || fraction.find('.') != std::string_view::npos)
            continue;
        if (point != std::string_view::npos && fraction.empty())
            continue;
        const std::optional<wide> w = reference_number(whole);
        if (!w || *w >= PAST_64_BITS)
            continue;
        wide t = *w * u.scale;
        wide place = u.scale;
        for (char c : fraction) {
            place /= 10;
            t += static_cast<wide>(c - '0') * place;
        }
        if (t <= wide{UINT64_MAX} / 2)
            ref = t;
    }
    sim::vtime v = 0;
    const bool taken = parse_vtime(text, v);
    FUZZ_REQUIRE(taken == ref.has_value(), "the time \"%s\" is %s", shown(text).c_str(), taken ? "taken" : "refused");
    if (taken)
        FUZZ_REQUIRE(wide{v} == *ref, "the time \"%s\" reads as %llu ns, not %llu", shown(text).c_str(),
                     static_cast<unsigned long long>(v), static_cast<unsigned long long>(*ref));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input in(data, size);
    const std::string_view text = in.rest();

    check_number<std::uint8_t>(text, "a byte");
    check_number<std::uint16_t>(text, "a 16-bit number");
    check_number<int>(text, "an int");
    check_number<long long>(text, "a long long");
    check_number<std::uint64_t>(text, "a 64-bit number");
    check_count(text, 1, 256);
    check_count(text, 1, 100000);
    check_count(text, 0, UINT64_MAX);
    std::uint64_t seed = 0;
    FUZZ_REQUIRE(parse_seed(text, seed) == parse_count(text, 0, UINT64_MAX, seed), "a seed and a 64-bit count disagree");
    check_speed(text);
    check_wall_seconds(text);
    check_vtime(text);
    return 0;
}
