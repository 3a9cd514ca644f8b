#pragma once
// The session in the Trace Event Format (the JSON that Perfetto and
// chrome://tracing open): each station a process, each of its devices a
// thread, in virtual microseconds.
//
//   - every trace record is an instant event ("i") on its station's device
//     thread: a frame or a character where it was sent and, when it came,
//     where it arrived, with sender, receiver and the receiver's word in
//     args; and its flight from the one to the other as an async slice
//     ("b" .. "e", category "frames in flight" or "characters in flight") on
//     the sender, where flights may overlap;
//   - each check of the slave's board is a complete event on the slave's
//     "checks" thread, from " testing ...." to its verdict;
//   - names of processes and threads are metadata events ("M"); otherData
//     carries the scenario, how the run ended, the exit status and the
//     trace's digest.
// Built from the run_record through session_timeline.h alone.
#include <string>

#include "testbench/reports/run_record.h"

std::string chrome_trace(const run_record& record);
