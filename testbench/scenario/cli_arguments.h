#pragma once
// What the bench's command lines (testbench, testbench campaign) say of an
// argument they do not take: the argument as given, escaped, and what it was
// most likely meant to be (faults/words.h's nearest_word), in the order the
// user typed them, never the parser's.
#include <string>
#include <string_view>
#include <vector>

// The option an argument names: "--json" for "--json=x", "-j" for "-j4", ""
// for a word that is no option (or "-" and "--", which are not either).
std::string option_name(std::string_view argument);

// The first of the arguments a command line did not take, in the order
// given, told with what was probably meant:
//   unknown option "--jbos", did you mean "--jobs"?
//   unknown command "campain", did you mean "campaign"?   (a word where the command goes)
//   unexpected argument "radom", did you mean "--random"? (a word after the first)
// options: the long options the command line takes ("--jobs"); commands:
// its commands ("merge"); at_command: the first argument is where a command goes.
std::string unexpected_argument(const std::vector<std::string>& unexpected, bool at_command, const std::vector<std::string>& options,
                                const std::vector<std::string>& commands);
