#include "testbench/session/bench_inbox.h"

#include <string>

bool bench_inbox::drain(backplane& bp, bench_stations& stations, std::vector<trace_record>& trace) {
    bool news = false;
    bp_message head{};
    for (auto& st : stations) {
        if (!st.started)
            continue;
        while (bp.receive(BENCH, st.number, head, buffer)) {
            const char* text = reinterpret_cast<const char*>(buffer);
            switch (head.kind) {
            case bp_kind::console: {
                std::uint64_t total = 0;
                for (int i = 0; i < 8 && i < head.size; ++i)
                    total |= std::uint64_t{buffer[i]} << (8 * i);
                st.console.mark({head.at, total});
                break;
            }
            case bp_kind::trace:
                trace.push_back({head.at, head.source, head.seq, std::string(text, head.size)});
                break;
            case bp_kind::note:
                st.last_note.assign(text, head.size);
                break;
            case bp_kind::halt:
                st.halted = true;
                st.halt_at = head.at;
                news = true;
                break;
            case bp_kind::crash:
                st.crashed = true;
                st.crash_at = head.at;
                st.crash_reason.assign(text, head.size);
                news = true;
                break;
            default:
                break;
            }
        }
    }
    return news;
}
