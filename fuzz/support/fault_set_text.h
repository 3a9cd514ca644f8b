#pragma once
// A whole fault_set as text, field by field, so that two sets can be
// compared and a finding can show one.
#include <string>

#include "sim/faults.h"

std::string fault_set_text(const sim::fault_set& set);
