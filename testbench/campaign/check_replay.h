#pragma once
// Replaying the kit's memory checks on a reference memory, to know what they
// make of a fault without running the bench. The checks' algorithms are
// simple enough to replay: the reference memory (reference_memory.h),
// faulted as the fault says, goes through the buffer data check's two
// passes and the address check's one (ascending writes, then ascending
// reads, the first mismatch ends the check), or a 6801 cell through the RAM
// check's 255 values and restore.
#include <cstdint>
#include <string>

#include "faults/fault_value.h"
#include "testbench/campaign/reference_memory.h"

// Which buffer check a buffer fault fails: 5 (the data check), 6 (the
// address check), 0 when both pass; -1 when it is no buffer fault.
int buffer_checks_verdict(const fault_value& fault);

// Whether everything a buffer fault can disturb lies where no card command
// after the buffer checks looks: no line fault, and every cell it acts on
// outside the command blocks, the reply headers and the first bytes of the
// data areas. False when it is no buffer fault.
bool buffer_fault_out_of_traffic(const fault_value& fault);

// Whether the 6801 RAM check fails on a cpu fault: 1 fails, 0 passes, -1
// when it is no 6801 RAM fault (the version byte is none).
int ram_check_verdict(const fault_value& fault);
