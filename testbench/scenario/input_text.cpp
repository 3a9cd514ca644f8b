#include "testbench/scenario/input_text.h"

#include "faults/words.h"

namespace {

// Printable ASCII, tabs and line ends only: what nearly every script is, and
// plain text with nothing to say about it, found without going by lines.
bool plain_ascii(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 || b >= 0x7F) && b != '\t' && b != '\r' && b != '\n')
            return false;
    }
    return true;
}

} // namespace

std::string input_text_problem(std::string_view text) {
    const std::string_view body = skip_bom(text);
    const std::size_t bom = text.size() - body.size();
    if (body.size() <= MOST_INPUT_BYTES - bom && plain_ascii(body))
        return "";
    const std::string too_long = "the file goes on past " + std::string(MOST_INPUT_TEXT) +
                                 ", the most a scenario file or an operator script may hold";
    return not_text_problem(body, MOST_INPUT_BYTES - bom, too_long);
}
