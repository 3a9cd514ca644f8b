#pragma once
// What the bench reports about a run, read from its run_record only: the exit
// status, the plain summary, the JSON and JUnit reports, the asciicast
// recording and the trace file.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "testbench/reports/run_record.h"
#include "testbench/reports/verdicts.h"

inline constexpr int EXIT_ALL_PASSED = 0;
inline constexpr int EXIT_CHECK_FAILED = 1; // a row failed or was not done
inline constexpr int EXIT_BENCH_ERROR = 2;  // the bench could not run the scenario

// The station of that name in the record, or nullptr.
const station_record* find_station(const run_record& record, std::string_view name);

// The slave's board as its final screen shows it (every row not done when
// the record has no slave).
board_reading final_board(const run_record& record);

// 0, 1 or 2 as above: 2 whenever the run did not end with the slave halted.
int exit_status_of(const run_record& record);

// How a run ended, as the reports name it: "slave_halted", "virtual_bound", ...
const char* run_end_name(run_end e);

// What went wrong with the bench itself, "" when nothing did.
std::string bench_error_of(const run_record& record);

// The first row of the slave's board that did not pass and what the run
// says about it: "Network echo test failed: \"no other station found\"",
// "Dip switch test was still testing: the run passed its bound ..."; "" when
// every row passed.
std::string first_failure_text(const run_record& record);

// The command line as a shell would take it back: each argument in single
// quotes when it holds anything but letters, digits and _@%+=:,./-.
std::string command_line_text(const std::vector<std::string>& arguments);

// "12.345678 s"
std::string format_duration(sim::vtime t);
// "12.345678": seconds to the microsecond, as the recording and JUnit write time.
std::string format_seconds(sim::vtime t);

// --- plain text ---------------------------------------------------------
// Writes text as it is: a NUL in it does not end it, as it would fputs.
void put_text(std::FILE* out, std::string_view text);
// Both final screens (24 lines each, headed by the station's name), then what
// ran (scenario, faults, seed, operator, bench version, command line), one
// line per board row with its verdict, the message line, the instant the
// slave halted, the virtual duration, any bench error and the result, and
// last, when a row did not pass, the first one and its message. No escape
// sequence, and no byte of the user's input that would not show (words.h's
// visible()).
void print_plain_report(std::FILE* out, const run_record& record);
// Only the part after the screens.
void print_plain_summary(std::FILE* out, const run_record& record);

// --- JSON ---------------------------------------------------------------
// Keys: scenario, description, faults (each {from, given, canonical}), seed,
// operator, bench_version, command_line (the arguments), verdicts (board
// label -> "passed" / "failed" / "not done" / "testing"), rows, message_line,
// slave_screen, master_screen (24 strings each), stations, end,
// slave_halted_us (null when the slave did not halt), virtual_time_us (the
// end of the run), trace_sha256, exit_status, error, first_failure.
// Bytes that are not UTF-8 come out as U+FFFD.
std::string json_report(const run_record& record);

// --- JUnit XML ----------------------------------------------------------
// One testcase per board row (initialisation and the nine checks): a failure
// with the message line for a row that failed, an error for one still
// testing when the run ended, skipped with the reason for one not done; the
// suite's properties say what ran (the document as
// testbench/reports/junit_document.h writes it).
std::string junit_report(const run_record& record);

// --- asciicast v2 -------------------------------------------------------
// The consoles as a recording that `asciinema play` replays: the slave's
// screen, with the master's beside it when the run has one, re-rendered from
// terminal models fed with the consoles' chunks at their virtual instants.
std::string asciicast_recording(const run_record& record);

// --- trace --------------------------------------------------------------
// The trace writer: the one place a record becomes its JSON line.
// One record as its line (no newline), the virtual time in microseconds to
// the nanosecond, the text made from its kind (sim::trace_text):
//   {"t_us":1234.567,"station":"slave","device":"sio","category":"link",
//    "address":"0x0060","value":"0x41","text":"sent"}
std::string trace_json_line(const run_record& record, const trace_record& t);
// The name a record's source goes by: "bench" for the bench, else its
// station's name in the record ("station N" for one it does not have).
std::string trace_source_name(const run_record& record, std::uint32_t source);
// A record's address and value as its line writes them: "0x0060", "0x41".
std::string trace_address_text(std::uint32_t address);
std::string trace_value_text(std::uint32_t value);
// Every trace record as one JSON object per line, in (at, source, seq) order.
bool write_trace_file(std::FILE* out, const run_record& record);
// SHA-256 (lower-case hex) of exactly the lines write_trace_file writes.
std::string trace_sha256(const run_record& record);
