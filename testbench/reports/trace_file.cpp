// The trace file: one JSON object per line, made from the typed records in
// (at, source, seq) order; and its SHA-256, which two runs of one scenario
// must share.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>

#include <openssl/evp.h>

#include "testbench/reports/reports.h"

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

// The records in trace order. The session sorts them already; sorting the
// indices again keeps the file right for a record built by hand.
std::vector<std::size_t> trace_order(const run_record& record) {
    std::vector<std::size_t> order(record.trace.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&record](std::size_t a, std::size_t b) { return trace_before(record.trace[a], record.trace[b]); });
    return order;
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
    for (const std::size_t i : trace_order(record)) {
        const std::string line = trace_json_line(record, record.trace[i]);
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size() || std::fputc('\n', out) == EOF)
            return false;
    }
    return std::fflush(out) == 0;
}

std::string trace_sha256(const run_record& record) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return "";
    for (const std::size_t i : trace_order(record)) {
        const std::string line = trace_json_line(record, record.trace[i]);
        EVP_DigestUpdate(ctx.get(), line.data(), line.size());
        EVP_DigestUpdate(ctx.get(), "\n", 1);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return "";
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0x0F]);
    }
    return text;
}
