/*
 * Puts the message on one stderr line, then aborts.
 */
#include "fuzz/support/finding.h"

#include <cstdio>
#include <cstdlib>

void fuzz_finding(const char* format, ...) {
    // abort() may leave buffered output unwritten.
    std::fflush(nullptr);
    std::fputs("fuzz finding: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputs("\n", stderr);
    std::abort();
}
