/*
 * Resumes at the saved trace index and gathers characters by source until a zero record publishes
 * them.
 */
#include "testbench/link_text_watch.h"

void link_text_watch::scan(const trace_log& trace) {
    if (trace.size() < scanned) {
        scanned = 0;
        // Pieces kept here would get their characters twice on the reread.
        partial.clear();
    }
    for (; scanned < trace.size(); ++scanned) {
        const trace_record& r = trace[scanned];
        if (r.kind != sim::trace_kind::sio_sent)
            continue;
        std::string& sending = partial[r.source];
        if (r.value == 0) {
            // A zero with nothing gathered leaves the shown text empty.
            text = sending;
            sending.clear();
        } else if (sending.size() < MAX_TEXT) {
            sending.push_back(r.value >= 0x20 && r.value < 0x7F ? static_cast<char>(r.value) : '?');
        }
    }
}
