#pragma once
// What one station may send the bench in a run. Its reports (console
// markers, trace records, notes, the halt, a crash, a complaint) cross no
// medium that would pace them, and the bench keeps its trace and its console,
// so each kind is held to a stated bound per station per run, far above what
// any real run sends and low enough that a station sending without end is
// stopped within a moment of wall time and the bench's memory stays small:
//
//   kind               at most, per station per run          largest seen (catalog,
//                                                            campaigns, the tests)
//   trace records      65,536, and 2 more for each switch    513
//                      move the bench sent it (its card
//                      traces each move that changes a switch)
//                      and 2 more for each character time
//                      of virtual time the bench has reached
//                      (one character sent and one taken: the
//                      serial link's full rate both ways)
//   console writes     16,384 markers                        42
//   console bytes      1 MiB announced in all                1,478
//   notes              256                                   1
//   halts, crashes,    16 in all                             1
//   complaints
//
// Kept as the bench keeps them, that is 4 MiB of trace (64 bytes a record),
// and 0.1 MiB more for each second of virtual time, and 1 MiB of console a
// station; a station on a tight loop reaches a bound within well under a
// second of wall time, long before its clock could earn it more.
// The bench does not see a station's primitives, only its moves, so nothing
// is counted per primitive.
//
// Instants: a station runs only before its horizon, which is no later than
// the bench's reach (the bench's clock plus its lookahead), and reports each
// act at its own clock; so nothing it sends the bench carries an instant past
// that reach. (One before the bench's clock the ring's reader refuses.)
//
// A record beyond a bound is the station's breach, worded of the station:
// "sent more than 65536 trace records ...".
#include <cstdint>
#include <string>

#include "backplane/bp_ring.h"
#include "sim/clock.h"

// What the bench knows, as it takes a station's records, that its bounds rest on.
struct report_allowance {
    std::uint64_t moves = 0; // switch moves it has put on the station's ring
    sim::vtime clock = 0;    // its clock
    sim::vtime reach = 0;    // its clock plus its lookahead
};

class report_budget {
public:
    static constexpr std::uint64_t TRACE_RECORDS = 65536;
    static constexpr std::uint64_t TRACE_RECORDS_PER_MOVE = 2;
    static constexpr std::uint64_t TRACE_RECORDS_PER_CHARACTER_TIME = 2;
    static constexpr std::uint64_t CONSOLE_WRITES = 16384;
    static constexpr std::uint64_t CONSOLE_BYTES = 1024 * 1024;
    static constexpr std::uint64_t NOTES = 256;
    static constexpr std::uint64_t ENDINGS = 16; // halts, crashes and complaints

    // Counts one record from the station; "" while it keeps within the
    // bounds, else what it sent beyond them. payload holds head.size bytes
    // (for a console marker, its total).
    std::string take(const bp_message& head, const std::uint8_t* payload, const report_allowance& allowed);

private:
    std::uint64_t trace = 0;
    std::uint64_t console_writes = 0;
    std::uint64_t notes = 0;
    std::uint64_t endings = 0;
};
