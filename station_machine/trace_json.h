#pragma once
// One trace record as the bench keeps it: a JSON object on one line,
//   {"t_us":1234.567,"station":"slave","device":"sio","category":"link",
//    "address":"0x0060","value":"0x41","text":"sent"}
// with the virtual time in microseconds to the nanosecond.
#include <string>
#include <string_view>

#include "sim/trace.h"

std::string trace_json(const sim::trace_event& e, std::string_view station);

// s as the inside of a JSON string.
void json_escape(std::string& out, std::string_view s);
