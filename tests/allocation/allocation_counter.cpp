/*
 * Replaces the test executable's operator new and, where no address sanitizer is in use, the C
 * allocator, so that requests pass a counter on their way to the C library. A request adds to the
 * total only between start_counting and stop_counting, and only when its thread is inside no
 * outside_program mark. The machine and console wrappers hold such a mark for the length of every
 * call they forward. The total stays readable after the run, until the next start.
 */
#include "tests/allocation/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

using namespace sim;

#if defined(__SANITIZE_ADDRESS__)
#define KIT_COUNT_MALLOC 0 // the sanitizer owns malloc; operator new is still counted
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_COUNT_MALLOC 0
#else
#define KIT_COUNT_MALLOC 1
#endif
#else
#define KIT_COUNT_MALLOC 1
#endif

#if KIT_COUNT_MALLOC
// The C library's own entry points: the replacements below forward to these, since a call to
// malloc from inside malloc would never end.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);
#endif

namespace {
// A depth rather than a flag, so that an inner mark's end leaves an outer one in force; per
// thread, so that a mark hides nothing of other threads.
thread_local int outside_depth = 0;
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void count_one() {
    if (counting.load(std::memory_order_relaxed) && outside_depth == 0)
        allocations.fetch_add(1, std::memory_order_relaxed);
}

void* raw_allocation(std::size_t size) {
#if KIT_COUNT_MALLOC
    // Passes by the counting malloc below, otherwise one operator new would count twice.
    return __libc_malloc(size);
#else
    return std::malloc(size);
#endif
}

void* counted_allocation(std::size_t size) {
    count_one();
    // malloc may answer a size of 0 with null, which would be taken for a failure on the next
    // line.
    void* p = raw_allocation(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

#if KIT_COUNT_MALLOC
// C's allocator too: stdio or a library routine called by the program would
// come through here.
extern "C" void* malloc(std::size_t size) {
    count_one();
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    count_one();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    count_one();
    return __libc_realloc(p, size);
}
#endif

// Every operator new of the test executable comes through here.
void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

outside_program::outside_program() { ++outside_depth; }
outside_program::~outside_program() { --outside_depth; }

void start_counting() {
    // Set to zero before the switch goes on, so no allocation is lost between the two.
    allocations = 0;
    counting = true;
}
void stop_counting() { counting = false; }
long program_allocations() { return allocations.load(); }

std::uint8_t counting_machine::port_in(std::uint16_t port) {
    outside_program mark;
    return inner.port_in(port);
}
void counting_machine::port_out(std::uint16_t port, std::uint8_t value) {
    outside_program mark;
    inner.port_out(port, value);
}
std::uint8_t counting_machine::memory_read(std::uint32_t linear) {
    outside_program mark;
    return inner.memory_read(linear);
}
void counting_machine::memory_write(std::uint32_t linear, std::uint8_t value) {
    outside_program mark;
    inner.memory_write(linear, value);
}
void counting_machine::delay_step() {
    outside_program mark;
    inner.delay_step();
}
void counting_machine::halt() {
    // The halt leaves by an exception from the scripted machine; the mark
    // goes with it.
    outside_program mark;
    inner.halt();
    std::abort(); // a machine's halt never returns
}

void counted_console::write(void* self, const char* bytes, std::size_t count) {
    outside_program mark;
    static_cast<counted_console*>(self)->model.feed(bytes, count);
}
