/*
 * Checks how text written to stdout travels through stdio's buffer to an installed sink. Bytes are
 * held until a newline, a flush or the removal of the sink, and then arrive unaltered.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/console_sink.h"
#include "tests/support/console_capture.h"

using namespace sim;

namespace {

TEST(console_sink, holds_output_until_a_newline_as_a_console_stream_does) {
    console_capture cap;
    std::fputs("abc", stdout);
    EXPECT_EQ(cap.bytes(), "");
    EXPECT_EQ(cap.screen().row_trimmed(1), "");
    std::fputs("d\nef", stdout);
    EXPECT_EQ(cap.bytes(), "abcd\n") << "written out up to the newline";
    std::fflush(stdout);
    EXPECT_EQ(cap.bytes(), "abcd\nef");
    EXPECT_EQ(cap.screen().row_trimmed(2), "ef");
}

// The context pointer carries the string to append to. Using the count keeps NUL bytes in the
// text.
void collect(void* context, const char* bytes, std::size_t count) {
    static_cast<std::string*>(context)->append(bytes, count);
}

TEST(console_sink, removing_it_writes_out_what_stdio_still_holds) {
    std::string reached;
    console_sink_install(collect, &reached);
    std::fputs("held", stdout);
    // Copied before the removal, because removing the sink appends to the same string.
    const std::string before_removal = reached;
    console_sink_remove();
    EXPECT_EQ(before_removal, "");
    EXPECT_EQ(reached, "held");
}

TEST(console_sink, bytes_pass_unchanged_including_nul_and_high_bytes) {
    console_capture cap;
    const char bytes[] = {'\x1b', 'Y', '\x00', '\xff', '\n'};
    std::fwrite(bytes, 1, sizeof bytes, stdout);
    EXPECT_EQ(cap.bytes(), std::string(bytes, sizeof bytes));
}

} // namespace
