#include "testbench/scenario/cli_arguments.h"

#include "faults/words.h"

std::string option_name(std::string_view argument) {
    if (argument.size() < 2 || argument[0] != '-' || argument == "--")
        return "";
    if (argument[1] == '-')
        return std::string(argument.substr(0, argument.find('=')));
    return std::string(argument.substr(0, 2)); // a short option's value may follow it at once: -j4
}

std::string unexpected_argument(const std::vector<std::string>& unexpected, bool at_command, const std::vector<std::string>& options,
                                const std::vector<std::string>& commands) {
    if (unexpected.empty())
        return "";
    const std::string& first = unexpected.front();
    const std::string name = option_name(first);
    if (!name.empty()) {
        const std::vector<std::string_view> candidates(options.begin(), options.end());
        // A short option is one letter: every other one is a single edit away.
        return "unknown option " + quote(name) + (name.size() > 2 ? did_you_mean(name, candidates) : "");
    }
    // A word may be a command misspelt, or an option written without its dashes.
    std::vector<std::string_view> candidates(commands.begin(), commands.end());
    for (const std::string& o : options)
        candidates.push_back(std::string_view(o).substr(2));
    std::string near = nearest_word(first, candidates);
    for (const std::string& o : options)
        if (near == std::string_view(o).substr(2) || first == std::string_view(o).substr(2))
            near = o;
    return (at_command ? "unknown command " : "unexpected argument ") + quote(first) +
           (near.empty() ? "" : ", did you mean " + quote(near) + "?");
}
