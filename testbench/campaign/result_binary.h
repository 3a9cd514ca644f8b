#pragma once
// The binary form of a campaign's record, written and read from its field
// list (result_fields.h): the observation a worker sends up its pipe, and
// the judged run the store keeps on disk (result_store.h). Every field in
// the list's order: a bool or an enumeration one byte, an integer eight
// (little-endian), a text or a list its length in eight bytes before it,
// an optional one byte that says whether it is there. Texts keep their
// bytes exactly, durations their nanoseconds.
//
// Reading checks every value against its field: a bool is 0 or 1, an
// enumeration below its count, an int within an int, a length or a count
// within the bytes left, a reverse-video row only '#' and ' '; and the
// record ends exactly where its bytes do. So a record cut short (a worker
// that died half-way through writing it) or one with a value out of range
// is refused, never misread.
#include <string>
#include <string_view>

#include "testbench/campaign/campaign_item.h"

std::string encode_observation(const observed_outcome& o);
bool decode_observation(std::string_view bytes, observed_outcome& o);

std::string encode_result(const campaign_result& r);
bool decode_result(std::string_view bytes, campaign_result& r);
