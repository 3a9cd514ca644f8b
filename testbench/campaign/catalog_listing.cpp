// `testbench faults`: the catalog as a person reads it.
#include "testbench/campaign/catalog.h"

void print_catalog(std::FILE* out) {
    std::fputs("Fault catalog: run one with --scenario NAME, all with 'testbench campaign'.\n", out);
    for (const catalog_entry& e : fault_catalog_entries()) {
        std::fprintf(out, "\n  %s  [%s]\n", e.name.c_str(), e.fault_class.c_str());
        std::fprintf(out, "      fault:    %s\n", e.broken.c_str());
        std::fprintf(out, "      expected: %s", expected_summary(e.expect).c_str());
        if (!e.expect.message.empty())
            std::fprintf(out, ", \"%s\"", e.expect.message.c_str());
        if (e.expect.master_row20_matters)
            std::fprintf(out, ", master row 20 \"%s\"", e.expect.master_row20.c_str());
        std::fputs("\n", out);
        std::fprintf(out, "      why:      %s\n", e.expect.reason.c_str());
    }
}
