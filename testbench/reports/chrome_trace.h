#pragma once
// The session in the Trace Event Format (the JSON that Perfetto and
// chrome://tracing open): each station a process, each of its devices a
// thread, in virtual microseconds.
//
//   - every trace record is an event on its station's device thread: a frame
//     or a character that was sent is a complete event ("X") lasting until it
//     arrived at the other station (no duration when it never did), with
//     the receiver and its word in args; its arrival is an instant event
//     ("i") on the receiver; every other record is an instant event;
//   - each check of the slave's board is a complete event on the slave's
//     "checks" thread, from " testing ...." to its verdict;
//   - names of processes and threads are metadata events ("M"); otherData
//     carries the scenario, how the run ended, the exit status and the
//     trace's digest.
// Built from the run_record through session_timeline.h alone.
#include <string>

#include "testbench/reports/run_record.h"

std::string chrome_trace(const run_record& record);
