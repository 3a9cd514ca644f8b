#pragma once
// A judged run as the campaign's JSON report writes it (one element of its
// "runs"), and read back: what `testbench campaign merge` makes of a shard's
// report. The run's fields are those its field list marks shown
// (result_fields.h), under their names there; beside them the report says
// what it makes of them (the summaries, the observed kind, "match", the
// textbook verdict), and reading checks those against the fields. Its
// duration is in whole microseconds ("virtual_time_us").
//
// Read back, a run is its report form (result_store.h): what the matrix,
// the JSON and the JUnit show of it, so that the reports of the runs read
// back are the reports of the runs written, byte for byte. (A text the JSON
// had to mend, bytes that are not UTF-8, comes back mended.) Whether the
// run was made at all is not a field of its own: a run the bench could not
// make is the one whose only difference says so (not_run_difference).
#include <string>

#include <nlohmann/json.hpp>

#include "testbench/campaign/campaign_item.h"

nlohmann::json run_to_json(const campaign_result& r);

// An expectation as a run's "expected" is written: its shown fields and its summary.
nlohmann::json expectation_to_json(const expected_outcome& e);

// False, with error saying what, when j is not such a run (or says of
// itself what its own fields contradict).
bool run_from_json(const nlohmann::json& j, campaign_result& r, std::string& error);
