/*
 * Takes what the stations have sent the bench off their rings and turns it into bench state. Each
 * record first passes its station's report budget, and only then does its kind decide where it
 * goes: a marker to the console stream, a trace record to the run's trace, the rest into fields of
 * the station. A record that breaks a rule is reported as that station's breach and leaves no
 * other mark.
 */
#include "testbench/session/bench_inbox.h"

#include <string>
#include <utility>

#include "backplane/backplane_station.h"
#include "backplane/bp_text.h"
#include "backplane/horizon_rule.h"
#include "backplane/le_bytes.h"

namespace {

// What the bench knows of its own that a station's bounds rest on: the moves
// it sent (every record on a ring to a station is a move of one size), its clock.
report_allowance allowance(const backplane& bp, std::uint32_t station) {
    // The clock is read once, so that the two time bounds built from it belong to the same
    // instant.
    const sim::vtime clock = bp.published_clock();
    return {bp.sent(station) / bp_record_bytes(2), clock, vt_add(clock, bp.lookahead(BENCH))};
}

} // namespace

bool bench_inbox::drain(backplane& bp, bench_stations& stations, trace_log& trace) {
    bool news = false;
    for (auto& st : stations) {
        if (!st.started)
            continue;
        // Budgets are members indexed by participant number, so what a station has used up carries
        // over from one drain to the next.
        report_budget& budget = budgets[st.number];
        bp.drain(st.number, buffer, [&](const bp_message& head, const std::uint8_t* payload) {
            // The budget comes before the switch, so a record over its bounds changes neither the
            // station nor the trace. The return leaves only this callback, not the whole drain.
            if (std::string over = budget.take(head, payload, allowance(bp, st.number)); !over.empty()) {
                bp.report_breach(st.number, std::move(over));
                return;
            }
            switch (head.kind) {
            case bp_kind::console: {
                const std::uint64_t total = le64_get(payload);
                // An equal total is allowed: after 120, another 120 passes and closes no new
                // bytes, while 119 is a breach.
                if (total < st.console_announced) {
                    bp.report_breach(st.number, "announced " + std::to_string(total) +
                                                    " console bytes in all after " +
                                                    std::to_string(st.console_announced));
                    break;
                }
                st.console_announced = total;
                // Only the marker is queued here; the bytes it closes come through the terminal
                // and are matched to it in console_stream::take.
                st.console.mark({head.at, total});
                break;
            }
            case bp_kind::trace: {
                trace_record r{};
                if (const char* wrong = trace_event_unpack(payload, head.size, head.at, r)) {
                    bp.report_breach(st.number, "sent a trace record of " + std::to_string(head.size) +
                                                    " bytes that is not one: " + wrong);
                    break;
                }
                // Source and sequence number come from the record's header, as its time does, not
                // from the payload.
                r.source = head.source;
                r.seq = head.seq;
                trace.push_back(r);
                break;
            }
            case bp_kind::note:
                st.last_note = bp_printable(payload, head.size);
                break;
            case bp_kind::halt:
                st.halted = true;
                st.halt_at = head.at;
                news = true;
                break;
            case bp_kind::crash:
                st.crashed = true;
                st.crash_at = head.at;
                st.crash_reason = bp_printable(payload, head.size);
                news = true;
                break;
            case bp_kind::complaint: {
                bp_complaint c;
                if (!bp_complaint_unpack(payload, head.size, c)) {
                    bp.report_breach(st.number, "sent a complaint of " + std::to_string(head.size) +
                                                    " bytes that is not one");
                    break;
                }
                // The first complaint stands, and later ones do not overwrite it, though they
                // still count as news.
                if (!st.complained) {
                    st.complained = true;
                    st.complaint_about = c.about;
                    st.complaint = c.what;
                    st.complaint_cites = c.cited;
                }
                news = true;
                break;
            }
            default:
                break; // the backplane lets nothing else through towards the bench
            }
        });
    }
    // Breaches reported above do not set news themselves; asking the backplane covers them.
    return news || bp.breach() != nullptr;
}
