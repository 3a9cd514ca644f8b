// The master allocates nothing while it serves: start-up and one complete
// slave run's requests (interrupt, transmission, reception) make no heap
// allocation of its own.
#include <gtest/gtest.h>

#include "platform/scripted_machine.h"
#include "tests/allocation/allocation_counter.h"
#include "tests/master/master_world.h"

using namespace sim;

namespace {

class MasterAllocations : public MasterWorld {};

TEST_F(MasterAllocations, ServingASlaveRunAllocatesNothing) {
    counting_machine counted(machine);
    hw_install(&counted);
    counted_console console_screen;
    slave_sends(ALPHABET);
    for (const char* text : {"XXX", "11111", "XXX", "22222", "XXX", "33333"})
        peer.feed(text);
    peer.idle_limit = 1000;

    bool idle = false;
    start_counting();
    try {
        master_main(0, nullptr);
    } catch (const link_peer::idle&) {
        idle = true;
    }
    stop_counting();
    hw_install(nullptr);

    ASSERT_TRUE(idle) << "the master did not come back to wait for requests";
    ASSERT_EQ(peer.texts_sent, std::vector<std::string>{"yes"}) << "the transmission service did not answer yes";
    EXPECT_EQ(card.sent.size(), 5u) << "the interrupt and reception services did not send their five texts";
    EXPECT_EQ(program_allocations(), 0) << "heap allocations made by the master's own code";
}

} // namespace
