#include "testbench/session/bench_inbox.h"

#include <string>

#include "backplane/bp_text.h"
#include "backplane/le64.h"

namespace {

// A trace line is one JSON object on one line, as the stations write them
// (every byte outside printable ASCII escaped): it goes into the trace file
// as it came.
bool one_line_of_json(const std::uint8_t* text, std::size_t size) {
    if (size < 2 || text[0] != '{' || text[size - 1] != '}')
        return false;
    for (std::size_t i = 0; i < size; ++i)
        if (text[i] < 0x20 || text[i] >= 0x7F)
            return false;
    return true;
}

} // namespace

bool bench_inbox::drain(backplane& bp, bench_stations& stations, std::vector<trace_record>& trace) {
    bool news = false;
    for (auto& st : stations) {
        if (!st.started)
            continue;
        bp.drain(st.number, buffer, [&](const bp_message& head, const std::uint8_t* payload) {
            const char* text = reinterpret_cast<const char*>(payload);
            switch (head.kind) {
            case bp_kind::console: {
                const std::uint64_t total = le64_get(payload);
                if (total < st.console_announced) {
                    bp.report_breach(st.number, "announced " + std::to_string(total) +
                                                    " console bytes in all after " +
                                                    std::to_string(st.console_announced));
                    break;
                }
                st.console_announced = total;
                st.console.mark({head.at, total});
                break;
            }
            case bp_kind::trace:
                if (!one_line_of_json(payload, head.size)) {
                    bp.report_breach(st.number, "sent a trace line that is not one line of JSON: \"" +
                                                    bp_printable(payload, head.size, 80) + "\"");
                    break;
                }
                st.trace_bytes += head.size;
                if (st.trace_bytes > TRACE_LIMIT) {
                    bp.report_breach(st.number, "sent more than " + std::to_string(TRACE_LIMIT >> 20) +
                                                    " MiB of trace lines");
                    break;
                }
                trace.push_back({head.at, head.source, head.seq, std::string(text, head.size)});
                break;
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
            case bp_kind::complaint:
                if (!st.complained) {
                    st.complained = true;
                    st.complaint_about = payload[0];
                    st.complaint = bp_printable(payload + 1, head.size - 1u);
                }
                news = true;
                break;
            default:
                break; // the backplane lets nothing else through towards the bench
            }
        });
    }
    return news || bp.breach() != nullptr;
}
