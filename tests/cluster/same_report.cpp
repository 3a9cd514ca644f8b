// Whether a campaign's merged JSON report is the one the campaign run whole
// gave:
//   same_report WHOLE MERGED [MEMBER...]
// byte for byte; with MEMBERs (top-level members that say how each report
// was made, not what the campaign found), byte for byte once those are taken
// out of both and the rest is written again the same way. Exit status 0 the
// same, 1 not (the first line that differs on standard error), 2 a file that
// cannot be read or is not JSON.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

bool read_whole(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// The report without the members set apart, in the report's own layout.
bool without(std::string& text, const std::vector<std::string>& members) {
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return false;
    for (const std::string& m : members)
        json.erase(m);
    text = json.dump(2) + "\n";
    return true;
}

std::string line_at(const std::string& text, std::size_t start) {
    const std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Says where two texts part: the line number and both lines.
void tell_first_difference(const std::string& whole, const std::string& merged) {
    std::size_t line = 1, start = 0, i = 0;
    for (; i < whole.size() && i < merged.size() && whole[i] == merged[i]; ++i) {
        if (whole[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    std::fprintf(stderr, "the reports differ at line %zu:\n  whole:  %s\n  merged: %s\n", line,
                 line_at(whole, start).c_str(), line_at(merged, start).c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: same_report WHOLE MERGED [MEMBER...]\n");
        return 2;
    }
    const std::vector<std::string> members(argv + 3, argv + argc);
    std::string whole, merged;
    for (int i = 1; i <= 2; ++i) {
        std::string& text = i == 1 ? whole : merged;
        if (!read_whole(argv[i], text)) {
            std::fprintf(stderr, "same_report: cannot read %s\n", argv[i]);
            return 2;
        }
        if (!members.empty() && !without(text, members)) {
            std::fprintf(stderr, "same_report: %s is not a JSON report\n", argv[i]);
            return 2;
        }
    }
    if (whole == merged)
        return 0;
    tell_first_difference(whole, merged);
    return 1;
}
