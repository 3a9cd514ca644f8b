// `testbench faults`: the catalog as a person reads it, and as a machine
// does (--json).
#include "testbench/campaign/catalog.h"

#include <nlohmann/json.hpp>

#include "faults/fault_text.h"
#include "testbench/campaign/run_json.h"
#include "testbench/reports/run_record.h"

// Writes the catalog in two forms, as lines for a person and as one JSON document. Both walk
// fault_catalog_entries() in its order; the JSON adds the fault kinds of fault_catalog(), with
// parameter_json describing each parameter. The text leaves out the message and the master's row
// 20 where an entry has nothing to say of them, while the JSON leaves the expectation to
// expectation_to_json.
void print_catalog(std::FILE* out) {
    std::fputs("Fault catalog: run one with --scenario NAME, all with 'testbench campaign'.\n", out);
    for (const catalog_entry& e : fault_catalog_entries()) {
        std::fprintf(out, "\n  %s  [%s]\n", e.name.c_str(), e.fault_class.c_str());
        std::fprintf(out, "      fault:    %s\n", e.broken.c_str());
        // Has no newline yet: the message and row 20 may still join this line.
        std::fprintf(out, "      expected: %s", expected_summary(e.expect).c_str());
        if (!e.expect.message.empty())
            std::fprintf(out, ", \"%s\"", e.expect.message.c_str());
        if (e.expect.master_row20_matters)
            std::fprintf(out, ", master row 20 \"%s\"", e.expect.master_row20.c_str());
        std::fputs("\n", out);
        std::fprintf(out, "      why:      %s\n", e.expect.reason.c_str());
    }
}

namespace {

nlohmann::json parameter_json(const fault_param_info& p) {
    // A parameter without a default gets null, not an empty string.
    nlohmann::json j = {{"name", p.name},       {"kind", p.kind}, {"values", p.values},
                        {"default", p.fallback.empty() ? nlohmann::json(nullptr) : nlohmann::json(p.fallback)},
                        {"meaning", p.meaning}};
    // The keys depend on the kind: a "word" has its words and no min or max, the others have min
    // and max, and a "number" adds hex and any. A reader has to look at the kind first.
    if (p.kind == "word") {
        j["words"] = p.words;
    } else {
        j["min"] = p.min;
        j["max"] = p.max;
    }
    if (p.kind == "number") {
        j["hex"] = p.hex;
        j["any"] = p.any;
    }
    return j;
}

} // namespace

std::string catalog_json() {
    nlohmann::json scenarios = nlohmann::json::array();
    for (const catalog_entry& e : fault_catalog_entries())
        scenarios.push_back({{"name", e.name},
                             {"class", e.fault_class},
                             {"description", e.description},
                             {"fault", e.broken},
                             {"expected", expectation_to_json(e.expect)}});
    nlohmann::json kinds = nlohmann::json::array();
    for (const fault_info& f : fault_catalog()) {
        nlohmann::json parameters = nlohmann::json::array();
        for (const fault_param_info& p : f.params)
            parameters.push_back(parameter_json(p));
        kinds.push_back({{"name", f.name}, {"description", f.description}, {"parameters", parameters}});
    }
    const nlohmann::json doc = {{"bench_version", BENCH_VERSION}, {"scenarios", scenarios}, {"faults", kinds}};
    // With replace, bytes that are not valid UTF-8 come out as U+FFFD; the library's default
    // handler would throw on them.
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
