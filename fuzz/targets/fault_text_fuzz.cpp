// The fault text language under any text a user can type after --fault or
// in a scenario file: checking and adding agree, a refused text changes
// nothing, and an accepted one has a canonical form that reads back as
// itself, names a fault of the catalog with all its parameters in catalog
// order, and sets exactly the same faults as the text it came from. Its
// typed value is one a station takes, and crosses a backplane slot unchanged.
#include <cstdint>
#include <string>

#include "faults/fault_slot.h"
#include "faults/fault_text.h"
#include "faults/fault_value.h"
#include "fuzz/support/fault_set_text.h"
#include "fuzz/support/finding.h"
#include "fuzz/support/fuzz_input.h"

using namespace sim;

namespace {

// The canonical text against the catalog entry it names.
void check_against_catalog(const std::string& canonical) {
    const std::size_t colon = canonical.find(':');
    const std::string name = canonical.substr(0, colon);
    const fault_info* info = nullptr;
    for (const fault_info& f : fault_catalog())
        if (f.name == name)
            info = &f;
    FUZZ_REQUIRE(info != nullptr, "canonical text \"%s\" names no fault of the catalog", canonical.c_str());
    std::string expected_names;
    for (const fault_param_info& p : info->params)
        expected_names += (expected_names.empty() ? "" : ",") + std::string(p.name);
    std::string given_names;
    if (colon != std::string::npos) {
        std::string_view list = std::string_view(canonical).substr(colon + 1);
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            const std::string_view item = list.substr(0, comma);
            given_names += (given_names.empty() ? "" : ",") + std::string(item.substr(0, item.find('=')));
            list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        }
    }
    FUZZ_REQUIRE(given_names == expected_names, "canonical text \"%s\" gives parameters \"%s\", the catalog lists \"%s\"",
                 canonical.c_str(), given_names.c_str(), expected_names.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input in(data, size);
    const std::string text(in.rest());

    fault_set set;
    const std::string added = fault_add(set, text);
    const std::string checked = fault_check(text);
    FUZZ_REQUIRE(added == checked, "\"%s\": fault_add says \"%s\", fault_check says \"%s\"", text.c_str(), added.c_str(),
                 checked.c_str());
    const std::string canonical = fault_canonical(text);
    if (!added.empty()) {
        FUZZ_REQUIRE(fault_set_text(set) == fault_set_text(fault_set{}), "\"%s\" was refused (%s) but changed the set:\n%s",
                     text.c_str(), added.c_str(), fault_set_text(set).c_str());
        FUZZ_REQUIRE(canonical.empty(), "\"%s\" was refused but has the canonical form \"%s\"", text.c_str(),
                     canonical.c_str());
        return 0;
    }
    FUZZ_REQUIRE(!canonical.empty(), "\"%s\" was taken but has no canonical form", text.c_str());
    FUZZ_REQUIRE(set.texts.size() == 1 && set.texts[0] == canonical, "\"%s\" was kept as \"%s\", not as \"%s\"",
                 text.c_str(), set.texts.empty() ? "" : set.texts[0].c_str(), canonical.c_str());
    FUZZ_REQUIRE(fault_canonical(canonical) == canonical, "the canonical \"%s\" reads back as \"%s\"", canonical.c_str(),
                 fault_canonical(canonical).c_str());
    fault_set again;
    const std::string readd = fault_add(again, canonical);
    FUZZ_REQUIRE(readd.empty(), "the canonical \"%s\" is refused: %s", canonical.c_str(), readd.c_str());
    FUZZ_REQUIRE(fault_set_text(again) == fault_set_text(set), "\"%s\" and its canonical \"%s\" set other faults:\n%s\n--\n%s",
                 text.c_str(), canonical.c_str(), fault_set_text(set).c_str(), fault_set_text(again).c_str());
    FUZZ_REQUIRE(is_cable_fault(canonical) == !set.cable.empty(),
                 "\"%s\": a link fault by its name is not one by what it sets, or the other way", canonical.c_str());
    check_against_catalog(canonical);

    fault_value typed;
    FUZZ_REQUIRE(fault_read(text, typed).empty(), "\"%s\" was taken but reads as no value", text.c_str());
    FUZZ_REQUIRE(fault_text(typed) == canonical, "\"%s\" reads as a value told as \"%s\"", text.c_str(), fault_text(typed).c_str());
    const std::string problem = fault_problem(typed);
    FUZZ_REQUIRE(problem.empty(), "\"%s\" reads as a value its station refuses: %s", text.c_str(), problem.c_str());
    bp_fault_list slot{};
    std::vector<fault_value> read_back;
    FUZZ_REQUIRE(slot_faults_write(slot, {typed}).empty() && slot_faults_read(slot, read_back).empty() &&
                     read_back == std::vector<fault_value>{typed},
                 "\"%s\" does not cross a slot unchanged", text.c_str());
    return 0;
}
