#pragma once
// A campaign as the command line that makes it, for the messages that tell
// a user what to run again: "testbench campaign --random 20000 --seed 7
// --shard 2/4". Every word is one a POSIX shell reads back as it is.
#include <cstddef>
#include <string>
#include <string_view>

#include "testbench/campaign/matrix.h"

// The command of campaign c; of its shard (1 .. shards) when shard is not 0.
std::string campaign_command(const campaign_spec& c, std::size_t shard = 0, std::size_t shards = 0);

// A word as the shell reads it back: as it is when it holds nothing the
// shell would take otherwise, else in single quotes; a byte that would not
// show is escaped (words.h's visible()), so nothing of it acts on a terminal.
std::string shell_word(std::string_view word);
