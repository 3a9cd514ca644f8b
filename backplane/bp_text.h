#pragma once
// The two pieces of wording that the backplane's own breach messages need
// ("moved its clock back from 1.234000 s to ...", "the <name>"), kept apart
// from the transport. How the bench words a station's last access is the
// bench's business (testbench/session/bench_station.cpp).
#include <cstddef>
#include <string>

#include "sim/clock.h"

// "1.234000 s", "the end of time".
std::string bp_time_text(sim::vtime t);
// Text a participant wrote, fit to show: printable ASCII kept, every other
// byte as \xNN, at most `limit` bytes of it.
std::string bp_printable(const void* text, std::size_t size, std::size_t limit = 512);
