#pragma once
// The check sequence: each check returns 0 to go on; any other result stops
// the run. slave_main runs the nine checks of the board through it.
#include <cstdint>

using slave_check = std::int16_t (*)();

void run_checks(const slave_check* checks, int count);
