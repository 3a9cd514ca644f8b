#pragma once
// The faults of a backplane slot (backplane.h: bp_fault_list) in their typed
// form: the bench writes a station's faults and the cable's into its slot,
// the station reads them back as fault values. The slot is written by the
// bench and read by a station, which checks every fault it reads as it
// checks anything another participant wrote: a list it cannot trust is an
// error naming the fault, never a fault half applied.
#include <string>
#include <vector>

#include "backplane/backplane.h"
#include "faults/fault_value.h"

// Writes the faults into list, in their order. "" when they fit; otherwise
// what says so, and list holds none.
std::string slot_faults_write(bp_fault_list& list, const std::vector<fault_value>& faults);

// Reads the faults list holds, checking each. "" and the faults in out, or
// what is wrong with the list ("fault 2 of 3: buffer.stuck_bit: bit holds 9,
// not 0-7"), out then empty.
std::string slot_faults_read(const bp_fault_list& list, std::vector<fault_value>& out);
