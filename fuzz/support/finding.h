#pragma once
// What a fuzz target does when the model or the program it drives breaks one
// of its own rules: says which rule, in the system's terms, and aborts, so
// that libFuzzer keeps the input and the corpus replay fails on it.
#include <cstdarg>

[[noreturn]] void fuzz_finding(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The message's arguments are evaluated, and formatted, only when the rule
// is broken: a dump of a whole device costs nothing while it holds.
#define FUZZ_REQUIRE(rule, ...)                                                                                         \
    do {                                                                                                                \
        if (!(rule))                                                                                                    \
            fuzz_finding(__VA_ARGS__);                                                                                  \
    } while (false)
