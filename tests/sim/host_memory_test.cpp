// Host memory: one megabyte, the vector table and the machine-type byte.
#include <gtest/gtest.h>

#include "sim/host_memory.h"

using namespace sim;

namespace {

// Entry n sits at linear address n * 4, so 0x53 starts at 0x14C and 0x54 at 0x150. Writing one
// entry through set_vector and the other byte by byte checks both directions of the layout
// separately.
TEST(host_memory, vector_entries_are_offset_then_segment_low_bytes_first) {
    host_memory mem;
    mem.set_vector(0x53, far_address{0x0120, 0x1000});
    EXPECT_EQ(mem.read(0x14C), 0x20);
    EXPECT_EQ(mem.read(0x14D), 0x01);
    EXPECT_EQ(mem.read(0x14E), 0x00);
    EXPECT_EQ(mem.read(0x14F), 0x10);
    mem.write(0x150, 0xCD); // entry 0x54, written by hand
    mem.write(0x151, 0xAB);
    mem.write(0x152, 0x34);
    mem.write(0x153, 0x12);
    const far_address e = mem.vector(0x54);
    EXPECT_EQ(e.offset, 0xABCD);
    EXPECT_EQ(e.segment, 0x1234);
    EXPECT_EQ(mem.vector(0xFF).offset, 0x0000) << "a fresh table points every vector at 0000:0000";
}

// 0x0040 * 16 + 1 gives 0x401. The bytes on either side must stay zero, which shows that the
// setter stores a single byte.
TEST(host_memory, machine_type_byte_sits_at_0040_0001) {
    host_memory mem;
    mem.set_machine_type(0x02);
    EXPECT_EQ(host_memory::linear(0x0040, 0x0001), 0x00401u);
    EXPECT_EQ(mem.read(0x00401), 0x02);
    EXPECT_EQ(mem.read(0x00400), 0x00);
    EXPECT_EQ(mem.read(0x00402), 0x00);
}

// 0xFFFF * 16 + 0x10 is 0x100000, one past the top. The write to that address must land on byte 0
// and leave 0xFFFFF alone.
TEST(host_memory, addresses_wrap_at_one_megabyte) {
    host_memory mem;
    EXPECT_EQ(host_memory::linear(0xFFFF, 0x0010), 0x00000u) << "FFFF:0010 wraps to 0 with A20 off";
    mem.write(0xFFFFF, 0x99);
    mem.write(0x100000, 0x11);
    EXPECT_EQ(mem.read(0xFFFFF), 0x99);
    EXPECT_EQ(mem.read(0x00000), 0x11);
}

} // namespace
