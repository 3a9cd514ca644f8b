#include "testbench/scenario/cli_values.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <sys/stat.h>

#include "faults/number_text.h"

namespace {

constexpr std::size_t MAX_SPEED_WHOLE_DIGITS = 9;
constexpr std::size_t MAX_SPEED_FRACTION_DIGITS = 6;

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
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

bool parse_seed(std::string_view text, std::uint64_t& seed) { return parse_count(text, 0, UINT64_MAX, seed); }

bool parse_speed(std::string_view text, double& speed) {
    if (text == "max") {
        speed = 0;
        return true;
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || !all_digits(whole) || !all_digits(fraction))
        return false;
    if (point != std::string_view::npos && fraction.empty())
        return false; // "2." is a number cut short
    if (whole.size() > MAX_SPEED_WHOLE_DIGITS || fraction.size() > MAX_SPEED_FRACTION_DIGITS)
        return false;
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (r.ec != std::errc{} || r.ptr != text.data() + text.size() || !std::isfinite(v))
        return false;
    speed = v;
    return true;
}

bool read_input_file(const std::string& path, std::string& text, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "cannot read " + path + ": it is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) {
        error = "cannot read " + path + " completely";
        return false;
    }
    text = all.str();
    return true;
}
