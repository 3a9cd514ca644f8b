#pragma once
// A whole scenario, and a list of operator steps, as text, field by field,
// so that two can be compared and a finding can show one.
#include <string>
#include <vector>

#include "testbench/scenario/scenario.h"

std::string steps_text(const operator_steps& steps);
std::string scenario_text(const scenario& s);
