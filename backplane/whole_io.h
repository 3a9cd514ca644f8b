#pragma once
// A whole read or write on a descriptor, however the kernel splits it and
// however often a signal interrupts it (the bench catches SIGINT, SIGTERM
// and SIGHUP, and SIGCHLD wakes it).
#include <cerrno>
#include <cstddef>

#include <sys/types.h>

// Calls step(done) with the bytes done so far until count are, again after
// EINTR; step is one read, write, send, pread or pwrite of what is left.
// False when one of them fails otherwise or moves nothing (the end of the
// file, a peer gone).
template <class Step>
bool whole_io(std::size_t count, Step step) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}
