/*
 * Renders a screen as text and compares it with the file of that name under KIT_GOLDEN_DIR.
 * screen_matches_golden passes on an exact byte match; otherwise it writes the file if updating
 * allows it, or builds a report of the differing lines. That report depends on the layout made by
 * screen_golden_text, since place_of turns a line index back into a screen row, so the two must
 * change together.
 */
#include "tests/support/screen_golden.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace sim;

namespace {

std::string golden_path(const std::string& name) { return std::string(KIT_GOLDEN_DIR) + "/" + name + ".txt"; }

// Only the exact value "1" turns updating on; unset, empty or "true" leaves it off.
bool updating() {
    const char* v = std::getenv("KIT_UPDATE_GOLDENS");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

std::string numbered(int row, const std::string& text) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d|", row);
    return prefix + text;
}

// A final newline adds no empty line, so texts that differ only there give equal lists although
// their bytes differ.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What a golden line is about, for the failure report.
std::string place_of(std::size_t index) {
    // Line 0 is "rows", 1..24 the rows, 25 "reverse", 26..49 the reverse rows, 50 the cursor.
    constexpr std::size_t ROWS = CONSOLE_ROWS;
    if (index >= 1 && index <= ROWS)
        return "row " + std::to_string(index);
    // Index 30 is reverse row 30 - 24 - 1 = 5. The headings and anything past the cursor fall
    // through to a plain line number.
    if (index >= ROWS + 2 && index <= 2 * ROWS + 1)
        return "reverse video on row " + std::to_string(index - ROWS - 1);
    if (index == 2 * ROWS + 2)
        return "cursor";
    return "line " + std::to_string(index + 1);
}

bool write_golden(const std::string& path, const std::string& text) {
    // The error can be dropped because a missing directory makes the open below fail, and the
    // stream's state reports that.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // Binary mode keeps each newline as one byte on every platform, which the byte comparison
    // needs.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

} // namespace

std::string screen_golden_text(const console_model& screen) {
    std::string out = "rows\n";
    for (int r = 1; r <= CONSOLE_ROWS; ++r)
        out += numbered(r, screen.row_trimmed(r)) + "\n";
    out += "reverse\n";
    // Rows count from 1 and marks from 0; the map must supply a line for every row, or the index
    // below runs past the end.
    const std::vector<std::string> marks = lines_of(screen.reverse_map());
    for (int r = 1; r <= CONSOLE_ROWS; ++r)
        out += numbered(r, marks[static_cast<std::size_t>(r - 1)]) + "\n";
    out += "cursor row " + std::to_string(screen.cursor_row()) + " column " + std::to_string(screen.cursor_column()) +
           (screen.cursor_hidden() ? " hidden" : " shown") + "\n";
    return out;
}

testing::AssertionResult screen_matches_golden(const console_model& screen, const std::string& name) {
    const std::string path = golden_path(name);
    const std::string actual = screen_golden_text(screen);

    std::ifstream in(path, std::ios::binary);
    std::string expected;
    // Taken from the open alone, so an empty file counts as found and is reported as different,
    // not as missing.
    const bool found = static_cast<bool>(in);
    if (found) {
        std::ostringstream all;
        all << in.rdbuf();
        expected = all.str();
    }
    // Tested before updating, so a golden that already matches is not rewritten.
    if (found && expected == actual)
        return testing::AssertionSuccess();

    if (updating()) {
        if (!write_golden(path, actual))
            return testing::AssertionFailure() << "could not write the golden screen " << path;
        // stdout may belong to a console capture at this point, so the note goes to stderr.
        std::fprintf(stderr, "golden screen %s %s\n", name.c_str(), found ? "rewritten" : "written");
        return testing::AssertionSuccess();
    }

    testing::AssertionResult failure = testing::AssertionFailure();
    if (!found) {
        failure << "no golden screen " << name << " (" << path << "); the screen shows:\n"
                << actual << "set KIT_UPDATE_GOLDENS=1 to write it";
        return failure;
    }
    failure << "the screen differs from golden " << name << " (" << path << "):\n";
    const std::vector<std::string> want = lines_of(expected);
    const std::vector<std::string> got = lines_of(actual);
    // Runs to the longer of the two lists, so missing and surplus lines are reported against
    // "(nothing)".
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "(nothing)";
        const std::string g = i < got.size() ? got[i] : "(nothing)";
        if (w != g)
            failure << "  " << place_of(i) << ":\n    expected \"" << w << "\"\n    shown    \"" << g << "\"\n";
    }
    failure << "the screen shows:\n" << actual << "(KIT_UPDATE_GOLDENS=1 rewrites the golden)";
    return failure;
}
