#pragma once
// Faults a target can break its world with, one of each kind of the
// catalog, in their text form: the input picks one by its place, and a
// number past the end picks none. New ones go at the end, so that a corpus
// keeps its meaning.
#include <string_view>
#include <vector>

// A card's or a station's faults (every family but link.*).
const std::vector<std::string_view>& station_fault_menu();
// The serial cable's faults (link.*).
const std::vector<std::string_view>& cable_fault_menu();
