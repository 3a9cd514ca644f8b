/*
 * Turns a campaign's spec back into a command line, passing each scenario name through shell_word
 * so that it stays one argument.
 */
#include "testbench/campaign/campaign_command.h"

#include "faults/words.h"

std::string shell_word(std::string_view word) {
    const std::string shown = visible(word);
    // An empty word is not plain: left bare it would vanish from the command, so it comes out as
    // ''.
    bool plain = !shown.empty();
    for (const char c : shown) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string_view("-_./:=,+@%").find(c) != std::string_view::npos;
        plain = plain && safe;
    }
    if (plain)
        return shown;
    std::string quoted = "'";
    // A single quote can't stand inside single quotes, so it closes them, adds \' and reopens
    // them: it's becomes 'it'\''s'.
    for (const char c : shown)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string campaign_command(const campaign_spec& c, std::size_t shard, std::size_t shards) {
    std::string command = "testbench campaign";
    if (c.random > 0)
        command += " --random " + std::to_string(c.random) + " --seed " + std::to_string(c.seed);
    for (const std::string& name : c.only)
        command += " --only " + shell_word(name);
    if (shard > 0)
        command += " --shard " + std::to_string(shard) + "/" + std::to_string(shards);
    return command;
}
