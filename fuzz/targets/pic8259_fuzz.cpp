// The 8259 under any write to its two ports, reads, inputs rising and
// falling, acknowledge cycles whenever the processor would or would not
// make one, start-up initialisation, and states loaded back or changed on
// the way. After every step the controller keeps its rules
// (pic8259_inconsistency) and its INT line shows what its state says; an
// acknowledge while INT is high takes the highest unmasked request, one
// while it is low is spurious and changes nothing; the ports read what the
// state holds; and a changed state loads exactly when it is consistent.
#include <cstdint>
#include <string>

#include "fuzz/support/finding.h"
#include "fuzz/support/fuzz_input.h"
#include "sim/pic8259.h"
#include "sim/trace.h"

using namespace sim;

namespace {

constexpr std::uint16_t COMMAND = 0x20, MASK = 0x21;

// Index of the lowest set bit, which is the order of priority checked here: IR0 comes before IR7.
// For 0x28 it gives 3. With no bit set it gives 8, the number of no input, so the acknowledge
// check fails if INT was high with nothing unmasked requesting.
int lowest_bit(std::uint8_t bits) {
    for (int k = 0; k < 8; ++k)
        if ((bits >> k & 1) != 0)
            return k;
    return 8;
}

// Gives a copy of s with one field redrawn. The drawn value can equal the old one or still satisfy
// the rules, so a caller must ask pic8259_inconsistency about the result and not assume that it
// will be refused.
pic8259_state changed(const pic8259_state& s, fuzz_input& in) {
    pic8259_state m = s;
    switch (in.pick(8)) {
    case 0: m.irr = in.byte(); break;
    case 1: m.isr = in.byte(); break;
    case 2: m.imr = in.byte(); break;
    case 3: m.init_step = static_cast<std::uint8_t>(in.pick(6)); break;
    case 4: m.vector_base = in.byte(); break;
    // Flipped rather than drawn, so this case always differs from s.
    case 5: m.int_out = !m.int_out; break;
    case 6: m.icw4 = in.byte(); break;
    default: m.icw1 = in.byte(); break;
    }
    return m;
}

} // namespace

// The input is read in order: a flag, two initialisation bytes if it is set, then for each step an
// operation byte followed by its operands. Changing what a case reads shifts the meaning of
// everything after it in a stored input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input in(data, size);
    scheduler clock;
    tracer trace{&clock};
    for (int d = 0; d < TRACE_DEVICE_COUNT; ++d)
        trace.enable_device(static_cast<trace_device>(d));
    // Set before the controller is built, so that no record can pass unchecked from its
    // construction on.
    trace.set_sink([](const trace_event& e) {
        FUZZ_REQUIRE(trace_event_fault(e) == nullptr, "a trace record the bench refuses: %s", trace_event_fault(e));
        FUZZ_REQUIRE(!format_trace_event(e).empty(), "an empty trace line");
    });
    pic8259 pic(COMMAND, MASK, trace);
    // Moved only by the line's callback, so it records the changes announced to a listener, apart
    // from the level the line itself reports.
    bool line_high = false;
    pic.int_line.connect([&line_high](bool high) { line_high = high; });
    if (in.flag())
        pic.initialise(static_cast<std::uint8_t>(in.byte() & ICW2_BASE_MASK), in.byte());

    for (int steps = 0; !in.spent() && steps < 4096; ++steps) {
        const std::uint8_t op = in.byte();
        // A copy taken ahead of the operation: the checks below compare with this, since the
        // operation may already have altered the live state.
        const pic8259_state before = pic.state();
        const char* step = "?";
        // Residues 4 and 5 share a case, so 56 of the 256 byte values move an input, against 28 or
        // 29 for each other operation.
        switch (op % 9) {
        case 0:
            pic.io_write(COMMAND, in.byte());
            step = "a command port write";
            break;
        case 1:
            pic.io_write(MASK, in.byte());
            step = "a mask port write";
            break;
        case 2: {
            const std::uint8_t v = pic.io_read(COMMAND);
            FUZZ_REQUIRE(v == (before.read_isr ? before.isr : before.irr), "the command port reads 0x%02X, the %s is 0x%02X",
                         v, before.read_isr ? "ISR" : "IRR", before.read_isr ? before.isr : before.irr);
            step = "a command port read";
            break;
        }
        case 3: {
            const std::uint8_t v = pic.io_read(MASK);
            FUZZ_REQUIRE(v == before.imr, "the mask port reads 0x%02X, the IMR is 0x%02X", v, before.imr);
            step = "a mask port read";
            break;
        }
        case 4:
        case 5: {
            const int level = static_cast<int>(in.pick(8));
            const bool high = in.flag();
            pic.set_input(level, high);
            // Only a rise must latch a request. With inputs at 0x04, driving IR2 high again is no
            // edge and nothing is demanded; a fall is likewise left to the general checks.
            if (high && (before.inputs >> level & 1) == 0)
                FUZZ_REQUIRE((pic.state().irr >> level & 1) != 0, "IR%d rose and no request was latched", level);
            step = "an input moving";
            break;
        }
        case 6: {
            // Sampled first, because the acknowledge itself can change INT.
            const bool int_high = pic.int_output();
            const pic_acknowledge ack = pic.acknowledge();
            // Holds for spurious acknowledges too: base 0x08 with level 3 gives 0x0B.
            FUZZ_REQUIRE(ack.vector == (before.vector_base | ack.level), "acknowledge of IR%d gives vector 0x%02X, base 0x%02X",
                         ack.level, ack.vector, before.vector_base);
            if (int_high) {
                // With IRR 0x2A and IMR 0x02, 0x28 remains and IR3 is expected. The ISR is left
                // out: INT being high is taken to mean that nothing in service holds this request
                // back.
                const int expected = lowest_bit(static_cast<std::uint8_t>(before.irr & ~before.imr));
                FUZZ_REQUIRE(!ack.spurious && ack.level == expected,
                             "acknowledge with INT high took IR%d%s; the highest unmasked request is IR%d", ack.level,
                             ack.spurious ? " (spurious)" : "", expected);
                FUZZ_REQUIRE((pic.state().irr >> ack.level & 1) == 0, "IR%d still requests after its acknowledge", ack.level);
                // Under automatic end of interrupt the level must not stay in service; otherwise
                // its ISR bit must be set.
                const bool automatic = (before.icw4 & ICW4_AEOI) != 0;
                FUZZ_REQUIRE(((pic.state().isr >> ack.level & 1) != 0) == !automatic,
                             "IR%d is%s in service after its acknowledge, with automatic end of interrupt %s", ack.level,
                             automatic ? "" : " not", automatic ? "on" : "off");
            } else {
                FUZZ_REQUIRE(ack.spurious && ack.level == PIC_SPURIOUS_LEVEL, "acknowledge with INT low took IR%d", ack.level);
                FUZZ_REQUIRE(pic.state().irr == before.irr && pic.state().isr == before.isr,
                             "a spurious acknowledge changed IRR or ISR");
            }
            step = "an acknowledge";
            break;
        }
        case 7:
            pic.initialise(static_cast<std::uint8_t>(in.byte() & ICW2_BASE_MASK), in.byte());
            step = "the start-up initialisation";
            break;
        case 8: {
            // The unaltered copy tries a plain save and load; the changed one tries acceptance and
            // refusal.
            const pic8259_state m = in.flag() ? before : changed(before, in);
            const bool consistent = pic8259_inconsistency(m) == nullptr;
            const bool loaded = pic.load(m);
            FUZZ_REQUIRE(loaded == consistent, "a %s state was %s:\n%s", consistent ? "consistent" : "inconsistent",
                         loaded ? "loaded" : "refused", dump_state(m).c_str());
            // A refused load must leave the earlier state whole, not partly overwritten.
            FUZZ_REQUIRE(dump_state(pic.state()) == dump_state(loaded ? m : before), "the state after a load is another");
            step = "a load";
            break;
        }
        }
        const char* broken = pic8259_inconsistency(pic.state());
        FUZZ_REQUIRE(broken == nullptr, "after %s: %s\n%s", step, broken, dump_state(pic.state()).c_str());
        // Three views of INT must agree: the last level announced, the saved state's int_out and
        // the line's own level. A change made without telling the listener shows up here.
        FUZZ_REQUIRE(line_high == pic.state().int_out && pic.int_line.level() == line_high,
                     "after %s the INT line is %s, the state says %s", step, line_high ? "high" : "low",
                     pic.state().int_out ? "high" : "low");
    }
    return 0;
}
