#pragma once
// Writing one label of the master board in place, highlighted or not.
#include <cstdint>

void show_label(std::int16_t row, const char* label, bool highlighted);
// A message on row 20 from column 1, over whatever stands there.
void show_master_message(const char* text);
