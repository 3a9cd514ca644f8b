// The trace file: one JSON object per line, as the stations produced them,
// in (at, source, seq) order; and its SHA-256, which two runs of one scenario
// must share.
#include <algorithm>
#include <memory>
#include <numeric>

#include <openssl/evp.h>

#include "testbench/reports/reports.h"

using namespace sim;

namespace {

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

bool write_trace_file(std::FILE* out, const run_record& record) {
    for (const std::size_t i : trace_order(record)) {
        const std::string& line = record.trace[i].json;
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
        const std::string& line = record.trace[i].json;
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
