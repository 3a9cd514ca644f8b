/*
 * Turns what the bench knows of its stations into one sentence naming who failed the run, and
 * times the stretches in which the slowest clock hardly moves. Three judges, for a broken rule,
 * for a crash or an ended process, and for a stall, go through their evidence in a fixed order,
 * and the first kind that fits decides; an empty string means they found nothing to tell. Their
 * messages are built by station_failure, which adds the last access and the first line of error
 * output. The stall judge takes the start of the stretch and the processor shares that the
 * detector gathered over earlier rounds.
 */
#include "testbench/session/station_failures.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <vector>

#include "backplane/bp_text.h"
#include "testbench/reports/reports.h"

namespace {

// Line breaks at the front are skipped, so "\n\nabc\r\ndef" gives "abc": start is 2, end is 5,
// length 3. Text without a closing line break is taken to its end, and text of nothing but line
// breaks gives "".
std::string first_line(const std::string& text) {
    std::size_t start = text.find_first_not_of("\r\n");
    if (start == std::string::npos)
        return "";
    std::size_t end = text.find_first_of("\r\n", start);
    std::size_t length = end == std::string::npos ? text.size() - start : end - start;
    return bp_printable(text.data() + start, length);
}

// The result points into stations and is null when no station has the number. The numbers looked
// up here come from breaches, complaints and what stations say of themselves, so callers test for
// null before they use it.
const bench_station* station_numbered(const bench_stations& stations, std::uint32_t number) {
    for (const auto& st : stations)
        if (st.number == number)
            return &st;
    return nullptr;
}

// A process ended by what ran in it (an exit, a fault signal, an abort),
// not by a signal sent from outside such as a kill.
bool ended_from_within(int wait_status) {
    if (WIFEXITED(wait_status))
        return true;
    if (!WIFSIGNALED(wait_status))
        return false;
    // WTERMSIG has a meaning only once WIFSIGNALED holds, hence the test before it. SIGKILL and
    // SIGTERM are not in the list below and count as coming from outside.
    const int sig = WTERMSIG(wait_status);
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGABRT || sig == SIGTRAP ||
           sig == SIGSYS;
}

// "2.5 s", "60 s"
std::string seconds_text(double seconds) {
    char text[48];
    // %g drops trailing zeros and keeps six significant digits, so 10.0 becomes "10 s" and 2.5
    // becomes "2.5 s".
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

std::string record_text(const bp_message& m) {
    const std::string numbered = " numbered " + std::to_string(m.seq);
    switch (m.kind) {
    case bp_kind::link_char: return "a link character for " + bp_time_text(m.at) + numbered;
    case bp_kind::frame:
        return "a frame record of " + std::to_string(m.size) + " bytes for " + bp_time_text(m.at) + numbered;
    default: break;
    }
    // A kind without wording of its own is told by its number, so that any record a station cites
    // or holds can still be described.
    return "a record of kind " + std::to_string(static_cast<unsigned>(m.kind)) + " and " + std::to_string(m.size) +
           " bytes for " + bp_time_text(m.at) + numbered;
}

// A complaint that cites a record of the accused's: read again from the
// accused's own part. The accused is named when its part holds the record as
// cited; otherwise both are, each with what it did.
std::string cited_complaint(const bench_station& complainer, const bench_station& accused, const backplane& bp) {
    const bp_cited_record& c = complainer.complaint_cites;
    const std::string where = "at byte " + std::to_string(c.at_byte) + " of its ring to the " + complainer.config.name;
    // Sized for the largest payload, because the length of the record is not known until the ring
    // has been read.
    std::vector<std::uint8_t> payload(BP_MAX_PAYLOAD);
    bp_message held{};
    std::uint64_t written = 0;
    const bool whole = bp.ring_record(accused.number, complainer.number, c.at_byte, held, payload.data(), written);
    // The payload is compared only when a whole record came back; held and payload mean nothing
    // otherwise.
    if (whole && bp_cited_matches(c, held, payload.data()))
        return station_failure(accused, bp,
                               complainer.complaint + " (as the " + complainer.config.name + " found, in " +
                                   record_text(held) + " " + where + ")");
    // Two ways to miss: a whole record that differs from the cited one is described, and where
    // none could be read the count of bytes written shows how far the accused's ring had come.
    const std::string holds = whole ? "holds " + record_text(held) + " " + where
                                    : "has written " + std::to_string(written) + " bytes on its ring to the " +
                                          complainer.config.name + ", not a whole record at byte " +
                                          std::to_string(c.at_byte) + " that it still holds";
    return station_failure(complainer, bp,
                           "complained that the " + accused.config.name + " " + complainer.complaint + ", citing " +
                               record_text(c.head) + " at byte " + std::to_string(c.at_byte) + " of the " +
                               accused.config.name + "'s ring to it, which that part does not hold") +
           "; and " + station_failure(accused, bp, holds);
}

// What st says it is doing, by its own word, when it takes records: ",
// taking, it says, what the master sent it"; "" when it says nothing of it.
std::string taking_text(const bench_stations& stations, const backplane& bp, const bench_station& st) {
    // The value is a station number plus one, which leaves 0 free for "says nothing": station 0
    // appears as 1. Hence the 0 test has to come before the subtraction.
    const std::uint32_t from = bp.taking_from(st.number);
    if (from == 0)
        return "";
    if (from - 1 == BENCH)
        return ", taking, it says, what the bench sent it";
    const bench_station* sender = station_numbered(stations, from - 1);
    // The number is the station's own word, so one that fits no station, or names the station
    // itself, adds nothing to the message.
    if (sender == nullptr || sender == &st)
        return "";
    return ", taking, it says, what the " + sender->config.name + " sent it";
}

// st, with what; when st says it waits for room on a station's ring, that
// reader could hold it there too, and is told with what it did, not judged,
// unless it is told of anyway (told_anyway).
std::string told_with_its_reader(const bench_stations& stations, const backplane& bp, const bench_station& st,
                                 const std::string& what,
                                 const std::function<bool(const bench_station&)>& told_anyway = nullptr) {
    // Also a station number plus one, with 0 for no wait. A reader that is unknown, not started or
    // the station itself leaves the plain message.
    const std::uint32_t wanted = bp.room_wanted_on(st.number);
    const bench_station* reader = wanted == 0 ? nullptr : station_numbered(stations, wanted - 1);
    if (reader == nullptr || reader == &st || !reader->started)
        return station_failure(st, bp, what);
    const std::string waits = what + ", waiting, it says, for room on its ring to the " + reader->config.name;
    // The caller tells of this reader in a part of its own, so adding it here would name it twice
    // in one message.
    if (told_anyway && told_anyway(*reader))
        return station_failure(st, bp, waits);
    return station_failure(st, bp, waits) + "; and " +
           station_failure(*reader, bp,
                           "reads that ring, at " + format_duration(bp.seen_clock(reader->number)) +
                               " of virtual time");
}

} // namespace

// One reading per station, in the order of stations, so that an index means the same station in
// read_then, in the shares and in the list the shares are later judged with. Needs watched to be
// set; both callers test it.
std::vector<double> stall_detector::read_all() const {
    std::vector<double> seconds;
    for (const auto& st : *watched)
        seconds.push_back(reader(st));
    return seconds;
}

// Movement is measured from the start of the stretch, not from the previous round, so small steps
// add up: from 5 ms, rounds at 5.4 and 5.9 ms leave the stretch running and 6 ms starts a new one.
// A clock lower than before or a paced round starts a new one too. After true nothing is reset, so
// a further call with the clock unmoved answers true again.
bool stall_detector::stalled(sim::vtime slowest, bool paced, wall_clock::time_point now) {
    if (slowest < last_slowest || slowest - last_slowest >= STALL_LEAST_ADVANCE || paced) {
        last_slowest = slowest;
        last_move = now;
        read_this_stretch = false;
        return false;
    }
    if (watched != nullptr && !read_this_stretch) {
        read_this_stretch = true;
        read_at = now;
        read_then = read_all();
    }
    // Exactly the allowance is not yet a stall; it has to be exceeded.
    if (std::chrono::duration<double>(now - last_move).count() <= allowance)
        return false;
    shares.clear();
    if (watched != nullptr) {
        // Counted from the first reading, not from last_move, because the processor seconds cover
        // only that span. It is zero when the first reading falls in the very call that finds the
        // stall, and the shares are then unknown.
        const double wall = std::chrono::duration<double>(now - read_at).count();
        const std::vector<double> read_now = read_all();
        // With 2.0 s read at first and 8.0 s now over 10 s of wall time the share is 0.6. A
        // negative first reading, or one that has gone backwards, gives -1, which never passes
        // BUSY_SHARE.
        for (std::size_t i = 0; i < read_now.size() && i < read_then.size(); ++i)
            shares.push_back(wall > 0 && read_then[i] >= 0 && read_now[i] >= read_then[i]
                                 ? (read_now[i] - read_then[i]) / wall
                                 : -1);
    }
    return true;
}

std::string station_failure(const bench_station& st, const backplane& bp, const std::string& what) {
    std::string msg = "the " + st.config.name + " " + what;
    msg += "; it last did: " + last_access_text(bp, st);
    // A station may have no process, and then has no error output to quote.
    std::string said = st.process ? first_line(st.process->errors()) : "";
    if (!said.empty())
        msg += "; it said: " + said;
    return msg;
}

std::string broken_station(const bench_stations& stations, const backplane& bp) {
    if (const bp_breach* b = bp.breach()) {
        // The culprit of a breach need not be a station in the list; it is then told by its
        // backplane name, without a last access or error output.
        if (const bench_station* culprit = station_numbered(stations, b->who))
            return station_failure(*culprit, bp, b->what);
        return bp.name(b->who) + " " + b->what;
    }
    for (const auto& st : stations) {
        if (!st.started || !st.complained)
            continue;
        const bench_station* culprit = station_numbered(stations, st.complaint_about);
        // A complaint about nobody in the list, about the complainer itself or about a station
        // that was not started has no one to be passed on to, so it is told as the complainer's
        // own.
        if (culprit == nullptr || culprit == &st || !culprit->started)
            return station_failure(st, bp, "complained of " + bp.name(st.complaint_about) + ": " + st.complaint);
        if (st.complaint_cites.any)
            return cited_complaint(st, *culprit, bp);
        return station_failure(*culprit, bp, st.complaint + " (as the " + st.config.name + " found)");
    }
    // Reached only when there is neither a breach nor a complaint from a started station. A clock
    // at VT_NEVER is expected of a station that has halted or crashed, so only the others are told
    // of it.
    for (const auto& st : stations) {
        if (!st.started)
            continue;
        if (bp.seen_clock(st.number) == sim::VT_NEVER && !st.halted && !st.crashed)
            return station_failure(st, bp, "put its clock at the end of time without halting");
        if (st.console.held() > UNANNOUNCED_CONSOLE_LIMIT)
            return station_failure(st, bp,
                                   "wrote " + std::to_string(st.console.held()) +
                                       " bytes on its console beyond what it announced");
    }
    return "";
}

std::string failed_station(bench_stations& stations, const backplane& bp) {
    // All stations are searched for a crash before any process end is looked at, so a recorded
    // crash reason wins even if an earlier station's process has also ended.
    for (const auto& st : stations)
        if (st.started && st.crashed)
            return station_failure(st, bp,
                                   "crashed at " + format_duration(st.crash_at) + " of virtual time: " + st.crash_reason);
    for (auto& st : stations) {
        if (!st.started || !st.process->ended())
            continue;
        // Has to come before station_failure, which quotes the errors gathered so far and reads no
        // more itself.
        st.process->read_errors();
        // One process ran several: an end from within is the station's whose
        // step its host said it was taking, each in its own part. A kill from
        // outside is nobody's in particular.
        const bench_station* culprit = &st;
        std::string during;
        for (const auto& other : stations) {
            // The status belongs to the shared process, so this answers the same on each pass:
            // after a kill from outside the loop stops at once and the culprit stays the first
            // station found.
            if (!ended_from_within(st.process->status()))
                break;
            if (!other.started || other.process != st.process)
                continue;
            const std::uint32_t step = bp.hosting(other.number);
            if (step == static_cast<std::uint32_t>(host_step::loading)) {
                culprit = &other;
                during = " while its module was loading";
                break;
            }
            if (step == static_cast<std::uint32_t>(host_step::turn)) {
                culprit = &other;
                during = " in its turn";
                break;
            }
        }
        // Lists the other started stations of the same process, so the reader knows they ended
        // with it though they are not blamed.
        std::string others;
        for (const auto& other : stations)
            if (&other != culprit && other.started && other.process == st.process)
                others += (others.empty() ? "" : " and the ") + other.config.name;
        const std::string with = others.empty() ? "" : " (with the " + others + ": one process ran them)";
        return station_failure(*culprit, bp,
                               st.process->how_it_ended() + during + with + " at " +
                                   format_duration(bp.seen_clock(culprit->number)) + " of virtual time");
    }
    return "";
}

std::string stalled_station(const bench_stations& stations, const backplane& bp, sim::vtime from, sim::vtime at,
                            double wall_seconds, const std::vector<double>& burned) {
    const std::string spent = "more than " + seconds_text(wall_seconds) + " of wall time";
    // Unmoved and barely moved clocks are worded apart; the text goes into both kinds of busy
    // verdict below.
    const std::string slowest =
        at == from ? std::string("the slowest clock standing still")
                   : "the slowest clock moving " + format_duration(at - from);
    // The other stations st's process runs: "" when it runs st alone.
    const auto process_mates = [&stations](const bench_station& st) {
        std::string mates;
        for (const auto& other : stations)
            if (&other != &st && other.started && other.process == st.process)
                mates += (mates.empty() ? "the " : " and the ") + other.config.name;
        return mates;
    };
    const auto shares_process = [&](const bench_station& st) { return !process_mates(st).empty(); };
    // Busy in its turn: the host wrote so in the station's own part before
    // the turn, and while it lasts no other station of that process runs.
    for (const auto& st : stations) {
        if (!st.started || !st.process || bp.hosting(st.number) != static_cast<std::uint32_t>(host_step::turn))
            continue;
        const std::string mates = process_mates(st);
        // A station alone in its process holds nobody by its turn; it is judged by its processor
        // share further down.
        if (mates.empty())
            continue;
        std::string what = "stopped advancing at " + format_duration(bp.seen_clock(st.number)) +
                           " of virtual time: it spent " + spent + " in its turn, which holds " + mates +
                           " (one process runs them), " + slowest;
        // Its own word that it waits for room: its reader cannot take while it holds the turn.
        const std::uint32_t wanted = bp.room_wanted_on(st.number);
        // The reader is only mentioned here, not judged: it shares the blame for nothing while the
        // turn keeps it from running.
        if (const bench_station* reader = wanted == 0 ? nullptr : station_numbered(stations, wanted - 1);
            reader != nullptr && reader != &st)
            what += ", waiting, it says, for room on its ring to the " + reader->config.name;
        return station_failure(st, bp, what + taking_text(stations, bp, st));
    }
    // Busy in a process of its own: the bench read that process's processor time.
    std::vector<std::size_t> busy;
    // An empty burned, as from a detector that read nothing, leaves busy empty and the verdict to
    // the clocks.
    for (std::size_t i = 0; i < stations.size() && i < burned.size(); ++i) {
        const bench_station& st = stations[i];
        if (st.started && st.process && !shares_process(st) && burned[i] > BUSY_SHARE)
            busy.push_back(i);
    }
    // Slowest clock first; the stable sort keeps stations with equal clocks in their own order, so
    // the message does not vary.
    std::stable_sort(busy.begin(), busy.end(), [&](std::size_t a, std::size_t b) {
        return bp.seen_clock(stations[a].number) < bp.seen_clock(stations[b].number);
    });
    std::string told;
    for (const std::size_t i : busy) {
        const bench_station& st = stations[i];
        // Rounded to the nearest percent: 0.976 becomes 98.
        const auto share = static_cast<int>(burned[i] * 100 + 0.5);
        std::string what = "spent " + spent + " busy at " + format_duration(bp.seen_clock(st.number)) +
                           " of virtual time, " + std::to_string(share) + "% of it on the processor, " + slowest +
                           taking_text(stations, bp, st);
        // Lets told_with_its_reader leave out a reader that is in busy itself and so gets its own
        // part of this message.
        const auto also_busy = [&](const bench_station& reader) {
            return std::any_of(busy.begin(), busy.end(), [&](std::size_t j) { return &stations[j] == &reader; });
        };
        told += (told.empty() ? "" : "; and ") + told_with_its_reader(stations, bp, st, what, also_busy);
    }
    if (!told.empty())
        return told;
    // Nobody was found busy, so the first started station standing exactly at the slowest clock is
    // told of. The clock has to equal at, which therefore must be the value read from these same
    // stations.
    for (const auto& st : stations) {
        if (!st.started || bp.seen_clock(st.number) != at)
            continue;
        std::string what = "stopped advancing at " + format_duration(at) + " of virtual time";
        if (at != from)
            what += ": its clock moved " + format_duration(at - from) + " in " + spent;
        return told_with_its_reader(stations, bp, st, what);
    }
    return "";
}
