/*
 * Hands text written to a stdio stream to a callback, through glibc's fopencookie, and can put
 * such a stream in place of stdout. The installed stream uses one shared cookie and buffer, and
 * the real stdout is kept aside until removal; separately opened streams get a heap-allocated
 * cookie of their own.
 */
#include "platform/console_sink.h"

// fopencookie is a glibc extension.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>

namespace {

struct sink {
    console_write_fn write;
    void* context;
};

sink current{};
FILE* original_stdout = nullptr;
FILE* sink_stream = nullptr;
// Stdio's own buffer for the sink stream: the console's line buffer.
char line_buffer[BUFSIZ];

ssize_t sink_write(void* cookie, const char* bytes, size_t count) {
    auto* s = static_cast<sink*>(cookie);
    s->write(s->context, bytes, count);
    return static_cast<ssize_t>(count);
}

} // namespace

void console_sink_install(console_write_fn write, void* context) {
    // The old stream must be flushed and closed before current is overwritten, because current is
    // its cookie: text still buffered would otherwise go to the new callback.
    if (sink_stream != nullptr)
        console_sink_remove();
    current = {write, context};
    cookie_io_functions_t io{};
    io.write = sink_write;
    sink_stream = fopencookie(&current, "w", io);
    if (sink_stream == nullptr)
        std::abort();
    std::setvbuf(sink_stream, line_buffer, _IOLBF, sizeof line_buffer);
    std::fflush(stdout);
    original_stdout = stdout;
    stdout = sink_stream;
}

FILE* console_sink_open(console_write_fn write, void* context) {
    auto* own = new sink{write, context};
    cookie_io_functions_t io{};
    io.write = sink_write;
    FILE* stream = fopencookie(own, "w", io);
    if (stream == nullptr)
        std::abort();
    std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
    return stream;
}

void console_sink_remove() {
    if (sink_stream == nullptr)
        return;
    std::fflush(sink_stream);
    stdout = original_stdout;
    std::fclose(sink_stream);
    sink_stream = nullptr;
}
