// The backplane's readers over shared memory whose every byte a station may
// have written: the input is laid over the parts of a two-station backplane
// (repeated to fill them), and each reader runs as the bench and as the
// slave. Besides the sanitizers: a breach, once found, stays the first one
// found and names another participant than the reader; a reader that found
// one takes nothing more from anybody.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backplane/backplane.h"
#include "fuzz/support/finding.h"
#include "sim/timing.h"

using namespace sim;

namespace {

constexpr std::uint32_t STATIONS = 2;

void read_everything(backplane& bp, std::uint32_t self, std::vector<std::uint8_t>& buffer) {
    bp.horizon();
    for (std::uint32_t p = 0; p <= STATIONS; ++p) {
        if (p == self)
            continue;
        bp.pending(p);
        bp.drain(p, buffer.data(), [](const bp_message&, const std::uint8_t*) {});
        bp_message m{};
        bp.receive(p, m, buffer.data());
        bp.name(p);
        bp.clock(p);
        if (p != BENCH) {
            bp.state(p);
            bp.last_access(p);
        }
    }
    bp.wait_past(0, [] { return true; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t bytes_size = backplane_size(STATIONS);
    std::unique_ptr<std::uint8_t, decltype(&std::free)> bytes(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes_size)),
                                                               &std::free);
    if (!bytes)
        return 0;
    for (std::size_t i = 0; i < bytes_size; ++i)
        bytes.get()[i] = data[i % size];
    std::vector<std::uint8_t> buffer(BP_MAX_PAYLOAD);
    for (std::uint32_t self : {BENCH, std::uint32_t{1}}) {
        std::string why;
        auto bp = backplane::over(bytes.get(), bytes_size, STATIONS, self, timing::STATION_LOOKAHEAD, 600 * VT_MS, why);
        FUZZ_REQUIRE(bp != nullptr, "a backplane over aligned bytes of the right size was refused: %s", why.c_str());
        read_everything(*bp, self, buffer);
        if (bp->breach() == nullptr)
            continue;
        const bp_breach first = *bp->breach();
        FUZZ_REQUIRE(first.who != self && first.who <= STATIONS, "participant %u blamed participant %u", self, first.who);
        read_everything(*bp, self, buffer);
        FUZZ_REQUIRE(bp->breach() != nullptr && bp->breach()->who == first.who && bp->breach()->what == first.what,
                     "the first breach found (%s) did not stay", first.what.c_str());
        for (std::uint32_t p = 0; p <= STATIONS; ++p) {
            bp_message m{};
            FUZZ_REQUIRE(p == self || !bp->receive(p, m, buffer.data()),
                         "participant %u took a record from %u after a breach", self, p);
        }
    }
    return 0;
}
