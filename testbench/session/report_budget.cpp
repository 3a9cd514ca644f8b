/*
 * Judges each record a station sends against the run's limits and puts a breach into words. The
 * instant is checked first, then the record's kind picks a counter that lasts as long as the
 * budget object, so one object serves one station for one run. An empty string lets the record
 * pass; other text is worded to follow the station as its subject.
 */
#include "testbench/session/report_budget.h"

#include "backplane/le_bytes.h"
#include "sim/timing.h"
#include "testbench/reports/reports.h"

namespace {

const char* kind_words(bp_kind kind) {
    switch (kind) {
    case bp_kind::console: return "a console marker";
    case bp_kind::trace: return "a trace record";
    case bp_kind::note: return "a note";
    case bp_kind::halt: return "a halt";
    case bp_kind::crash: return "a crash";
    case bp_kind::complaint: return "a complaint";
    default: return "a record";
    }
}

std::string more_than(std::uint64_t bound, const char* what) {
    return "sent more than " + std::to_string(bound) + " " + what + " in one run";
}

} // namespace

std::string report_budget::take(const bp_message& head, const std::uint8_t* payload, const report_allowance& allowed) {
    if (head.at > allowed.reach)
        return std::string("sent ") + kind_words(head.kind) + " for " + format_duration(head.at) +
               " of virtual time, past the bench's reach at " + format_duration(allowed.reach);
    switch (head.kind) {
    case bp_kind::trace: {
        // The division drops a character time only partly over. With 10 moves and 100 character
        // times the bound is 65536 + 20 + 200 = 65756, so record 65757 is the first refused.
        const std::uint64_t characters = allowed.clock / sim::timing::LINK_CHARACTER_TIME;
        const std::uint64_t bound = TRACE_RECORDS + TRACE_RECORDS_PER_MOVE * allowed.moves +
                                    TRACE_RECORDS_PER_CHARACTER_TIME * characters;
        if (++trace > bound)
            return more_than(bound, "trace records") + " (" + std::to_string(TRACE_RECORDS) + ", " +
                   std::to_string(TRACE_RECORDS_PER_MOVE) + " for each of the " + std::to_string(allowed.moves) +
                   " switch moves it was sent and " + std::to_string(TRACE_RECORDS_PER_CHARACTER_TIME) +
                   " for each of the " + std::to_string(characters) + " character times up to " +
                   format_duration(allowed.clock) + ")";
        return "";
    }
    case bp_kind::console:
        if (++console_writes > CONSOLE_WRITES)
            return more_than(CONSOLE_WRITES, "console markers");
        // The marker carries a running total, so it is compared as it stands and nothing is summed
        // here.
        if (const std::uint64_t total = le64_get(payload); total > CONSOLE_BYTES)
            return "announced " + std::to_string(total) + " console bytes, more than the " +
                   std::to_string(CONSOLE_BYTES) + " a station may write in one run";
        return "";
    case bp_kind::note:
        return ++notes > NOTES ? more_than(NOTES, "notes") : "";
    case bp_kind::halt:
    case bp_kind::crash:
    case bp_kind::complaint:
        // The three kinds share one counter: 16 pass in any mix, the 17th is a breach.
        return ++endings > ENDINGS ? more_than(ENDINGS, "halts, crashes and complaints") : "";
    default:
        return "";
    }
}
