// A slot's list of typed faults as a station reads it: what the bench wrote
// comes back as it was, and a list damaged in any field is refused with the
// fault and the field named, never read in part.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults/fault_slot.h"
#include "faults/fault_text.h"

namespace {

fault_value read(const char* text) {
    fault_value f;
    EXPECT_EQ(fault_read(text, f), "") << text;
    return f;
}

// Every kind of the catalog once, its defaults filled in, and a fault of each
// parameter kind: a word, "any", a probability.
std::vector<fault_value> one_of_each_kind() {
    std::vector<fault_value> out;
    for (const fault_info& info : fault_catalog()) {
        std::string text(info.name);
        for (const fault_param_info& p : info.params) {
            if (!p.fallback.empty())
                continue;
            // The lowest value each required parameter takes, apart from two lines that must differ.
            const std::string low = p.values.substr(0, p.values.find_first_of("-|"));
            const bool second_line = p.name == "b" || p.name == "victim";
            text += (text.find(':') == std::string::npos ? ":" : ",") + std::string(p.name) + "=" + (second_line ? "1" : low);
        }
        out.push_back(read(text.c_str()));
    }
    out.push_back(read("network.corrupt_frame:probability=0.25,kind=ack,direction=in,field=sequence,xor=0x80"));
    return out;
}

TEST(slot_faults, come_back_as_the_bench_wrote_them) {
    const std::vector<fault_value> faults = one_of_each_kind();
    ASSERT_LE(faults.size(), BP_MAX_FAULTS);
    bp_fault_list list{};
    ASSERT_EQ(slot_faults_write(list, faults), "");
    std::vector<fault_value> back;
    ASSERT_EQ(slot_faults_read(list, back), "");
    ASSERT_EQ(back.size(), faults.size());
    for (std::size_t i = 0; i < faults.size(); ++i)
        EXPECT_EQ(fault_text(back[i]), fault_text(faults[i])) << "fault " << i + 1;
}

TEST(slot_faults, as_many_as_the_slot_holds_and_no_more) {
    bp_fault_list list{};
    const std::vector<fault_value> full(BP_MAX_FAULTS, read("irq.dead"));
    EXPECT_EQ(slot_faults_write(list, full), "");
    std::vector<fault_value> back;
    EXPECT_EQ(slot_faults_read(list, back), "");
    EXPECT_EQ(back.size(), BP_MAX_FAULTS);
    std::vector<fault_value> over = full;
    over.push_back(read("irq.dead"));
    EXPECT_EQ(slot_faults_write(list, over), "65 faults, more than a slot holds (64)");
    EXPECT_EQ(list.count, 0u) << "a list that does not fit is written empty";
}

// One field of a good list of three damaged, as a station or the bench gone
// wrong could leave it.
struct damage_case {
    const char* name;
    std::function<void(bp_fault_list&)> damage;
    const char* error;
};
void PrintTo(const damage_case& c, std::ostream* os) { *os << c.name; }

class damaged_slot : public testing::TestWithParam<damage_case> {};

TEST_P(damaged_slot, is_refused_naming_the_fault) {
    bp_fault_list list{};
    ASSERT_EQ(slot_faults_write(list, {read("irq.dead"), read("buffer.address_short:a=4,b=9"),
                                       read("socket.never_delivers:id=any")}),
              "");
    GetParam().damage(list);
    std::vector<fault_value> out{read("irq.dead")};
    EXPECT_EQ(slot_faults_read(list, out), GetParam().error);
    EXPECT_TRUE(out.empty()) << "a list refused gives no fault";
}

INSTANTIATE_TEST_SUITE_P(
    fields, damaged_slot,
    testing::Values(
        damage_case{"count_beyond_the_slot", [](bp_fault_list& l) { l.count = 65; },
                    "the slot claims 65 faults (it holds at most 64)"},
        damage_case{"count_wrapped", [](bp_fault_list& l) { l.count = 0xFFFFFFFF; },
                    "the slot claims 4294967295 faults (it holds at most 64)"},
        damage_case{"unknown_kind", [](bp_fault_list& l) { l.fault[1].kind = 0xEE; },
                    "fault 2 of 3: fault kind 238 is not one the bench knows"},
        damage_case{"value_out_of_range", [](bp_fault_list& l) { l.fault[1].param[1] = 12; },
                    "fault 2 of 3: buffer.address_short: b holds 12, not 0-11"},
        damage_case{"word_out_of_its_list", [](bp_fault_list& l) { l.fault[1].param[2] = 2; },
                    "fault 2 of 3: buffer.address_short: wire holds 2, not and|or"},
        damage_case{"any_where_none_is_taken", [](bp_fault_list& l) { l.fault[1].param[0] = -1; },
                    "fault 2 of 3: buffer.address_short: a holds -1, not 0-11"},
        damage_case{"values_that_do_not_go_together", [](bp_fault_list& l) { l.fault[1].param[1] = 4; },
                    "fault 2 of 3: buffer.address_short: a and b must be two different lines"},
        damage_case{"a_parameter_the_kind_does_not_take", [](bp_fault_list& l) { l.fault[0].param[0] = 1; },
                    "fault 1 of 3: irq.dead: parameter 1 holds 1, but it takes 0"},
        damage_case{"its_unused_bytes", [](bp_fault_list& l) { l.fault[2].zero[1] = 7; },
                    "fault 3 of 3: its unused bytes are not 0"}),
    [](const testing::TestParamInfo<damage_case>& i) { return std::string(i.param.name); });

} // namespace
