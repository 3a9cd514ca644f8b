#pragma once
// What a fuzz target does when the model or the program it drives breaks one
// of its own rules: says which rule, in the system's terms, and aborts, so
// that libFuzzer keeps the input and the corpus replay fails on it.
#include <cstdarg>

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
[[noreturn]] void fuzz_finding(const char* format, ...);

// The arguments are evaluated whatever the outcome; nothing is formatted
// unless the rule is broken.
#define FUZZ_REQUIRE(rule, ...)                                                                                         \
    do {                                                                                                                \
        if (!(rule))                                                                                                    \
            fuzz_finding(__VA_ARGS__);                                                                                  \
    } while (false)
