#include "testbench/scenario/input_text.h"

#include "faults/words.h"

std::string input_text_problem(std::string_view text) {
    const std::string_view body = skip_bom(text);
    const std::size_t bom = text.size() - body.size();
    const std::string too_long = "the file goes on past " + std::string(MOST_INPUT_TEXT) +
                                 ", the most a scenario file or an operator script may hold";
    return not_text_problem(body, MOST_INPUT_BYTES - bom, too_long);
}
