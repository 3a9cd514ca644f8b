#include "testbench/scenario/cli_values.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "faults/number_text.h"
#include "faults/words.h"

namespace {

constexpr std::size_t MAX_DECIMALS = 6;

// True for an empty text too, which lets ".25" through with no whole part; emptiness has to be
// refused separately.
bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Digits with at most MAX_DECIMALS after a point, read into a double (the
// nearest one, in any locale); false for anything else or past a double.
bool parse_decimal_seconds(std::string_view text, double& out) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // A second point lands in the fraction: "1.5.2" leaves "5.2", which fails the digit test.
    if ((whole.empty() && fraction.empty()) || !all_digits(whole) || !all_digits(fraction))
        return false;
    if (point != std::string_view::npos && (fraction.empty() || fraction.size() > MAX_DECIMALS))
        return false; // "2." is a number cut short; a seventh decimal is finer than the command line takes
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (r.ec != std::errc{} || r.ptr != text.data() + text.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

} // namespace

bool parse_count(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t& out) {
    std::uint64_t n = 0;
    if (!parse_number_text(text, n) || n < low || n > high)
        return false;
    out = n;
    return true;
}

// The bounds span the whole type, so only the number syntax can refuse a seed.
bool parse_seed(std::string_view text, std::uint64_t& seed) { return parse_count(text, 0, UINT64_MAX, seed); }

bool parse_speed(std::string_view text, double& speed) {
    if (text == "max") {
        speed = 0;
        return true;
    }
    double v = 0;
    if (!parse_decimal_seconds(text, v) || v > MAX_SPEED)
        return false; // with six decimals at most, anything above 0 is MIN_SPEED or more
    speed = v;
    return true;
}

bool parse_wall_seconds(std::string_view text, double& seconds) {
    double v = 0;
    if (!parse_decimal_seconds(text, v) || v <= 0)
        return false;
    seconds = v;
    return true;
}

bool read_input_file(const std::string& path, std::string& text, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = "cannot read " + quote(path) + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "cannot read " + quote(path) + ": it is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + quote(path) + ": " + std::strerror(errno);
        return false;
    }
    // A piece at a time, to the first NUL or just past the bound: /dev/zero
    // or a disk image ends here at once, and its reader says where it went wrong.
    std::string all;
    // A file that says its size is read into room made for it once, not
    // into a string that doubles (and so twice the file) on the way.
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        all.reserve(std::min(static_cast<std::size_t>(info.st_size), MOST_INPUT_BYTES + 1));
    std::vector<char> piece(std::size_t{1} << 16);
    while (all.size() <= MOST_INPUT_BYTES) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        all.append(piece.data(), got);
        if (got == 0 || std::memchr(piece.data(), 0, got) != nullptr)
            break;
    }
    if (in.bad()) {
        error = "cannot read " + quote(path) + " completely";
        return false;
    }
    if (all.size() > MOST_INPUT_BYTES + 1)
        all.resize(MOST_INPUT_BYTES + 1);
    text = std::move(all);
    return true;
}
