// The trace file: one JSON object per line, made from the typed records in
// (at, source, seq) order; and its SHA-256, which two runs of one scenario
// must share.
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "testbench/reports/reports.h"
#include "testbench/reports/sha256.h"

using namespace sim;

namespace {

// s as the inside of a JSON string: every byte outside printable ASCII escaped.
void json_escape(std::string& out, std::string_view s) {
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04X", u);
            out += esc;
        } else {
            out += c;
        }
    }
}

// Calls each with the records in trace order. The session puts them in
// order already; a record built by hand is put in order here, by number.
template <typename F>
bool in_trace_order(const run_record& record, F each) {
    const trace_log& trace = record.trace;
    if (trace.in_order()) {
        for (const trace_record& t : trace)
            if (!each(t))
                return false;
        return true;
    }
    std::vector<std::size_t> order(trace.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&trace](std::size_t a, std::size_t b) { return trace_before(trace[a], trace[b]); });
    for (const std::size_t i : order)
        if (!each(trace[i]))
            return false;
    return true;
}

} // namespace

std::string trace_source_name(const run_record& record, std::uint32_t source) {
    if (source == 0)
        return "bench";
    if (source <= record.stations.size())
        return record.stations[source - 1].name;
    return "station " + std::to_string(source);
}

std::string trace_address_text(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", address);
    return text;
}

std::string trace_value_text(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string trace_json_line(const run_record& record, const trace_record& t) {
    char head[64];
    std::snprintf(head, sizeof head, "{\"t_us\":%llu.%03u,\"station\":\"", static_cast<unsigned long long>(t.at / VT_US),
                  static_cast<unsigned>(t.at % VT_US));
    std::string out = head;
    json_escape(out, trace_source_name(record, t.source));
    out += "\",\"device\":\"";
    out += trace_device_name(t.device);
    out += "\",\"category\":\"";
    out += trace_category_name(t.category);
    out += "\",\"address\":\"" + trace_address_text(t.address) + "\",\"value\":\"" + trace_value_text(t.value) +
           "\",\"text\":\"";
    json_escape(out, trace_text(t));
    out += "\"}";
    return out;
}

bool write_trace_file(std::FILE* out, const run_record& record) {
    std::string line;
    const bool written = in_trace_order(record, [&](const trace_record& t) {
        line = trace_json_line(record, t);
        return std::fwrite(line.data(), 1, line.size(), out) == line.size() && std::fputc('\n', out) != EOF;
    });
    return written && std::fflush(out) == 0;
}

std::string trace_sha256(const run_record& record) {
    bench::sha256 digest;
    in_trace_order(record, [&](const trace_record& t) {
        digest.update(trace_json_line(record, t));
        digest.update("\n");
        return true;
    });
    return digest.finish_hex();
}
