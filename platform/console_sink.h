#pragma once
// The console is the process's standard output stream, written by the system
// code with C stdio (fputs, fputc, fflush on stdout). A console sink replaces
// stdout with a stream that keeps stdio's line buffering, as a console has it,
// and hands every block that stdio writes out to a callback: the test harness
// feeds a terminal model with it, the bench writes it to the station's
// terminal and counts it. What the callback sees is exactly what would have
// reached the screen, at the moment it would have.
#include <cstddef>
#include <cstdio>

using console_write_fn = void (*)(void* context, const char* bytes, std::size_t count);

// Installs the sink; stdout keeps line buffering (a newline or a flush writes out).
void console_sink_install(console_write_fn write, void* context);
// Flushes what stdio still holds and puts the original stdout back.
void console_sink_remove();

// A sink stream of its own, line-buffered the same way, for a process that
// runs several consoles: the caller makes it stdout while its program runs.
// It lives as long as the process.
std::FILE* console_sink_open(console_write_fn write, void* context);
