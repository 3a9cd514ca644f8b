/*
 * Carries characters between two serial channels and applies the configured faults on the way.
 * Each direction has its own chain: the sending channel calls a filtered_wire, whose cable_filter
 * decides whether the character arrives, in what form and with how many fill characters before it;
 * a delivery then schedules the reception on the far channel's clock. The filter counts characters
 * and texts as they were sent, a text being a run ended by 0x00, so faults do not shift the
 * numbering that other faults refer to.
 */
#include "sim/serial_cable.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "sim/timing.h"

namespace sim {

const char* cable_fault_name(cable_fault::kind k) {
    switch (k) {
    case cable_fault::kind::absent: return "cable.absent";
    case cable_fault::kind::cut: return "cable.cut";
    case cable_fault::kind::flip_bit: return "cable.flip_bit";
    case cable_fault::kind::replace_byte: return "cable.replace_byte";
    case cable_fault::kind::drop: return "cable.drop";
    case cable_fault::kind::lengthen: return "cable.lengthen";
    }
    return "cable.?";
}

const char* cable_direction_name(cable_direction d) {
    switch (d) {
    case cable_direction::both: return "both";
    case cable_direction::a_to_b: return "a_to_b";
    case cable_direction::b_to_a: return "b_to_a";
    }
    return "?";
}

// Writes only the fields that the kind uses, for example
// cable.flip_bit:direction=a_to_b,bit=3,probability_ppm=1000,at=4/9. A lengthen returns early
// because pass applies it without regard to probability or character numbers.
std::string to_string(const cable_fault& f) {
    std::string text = cable_fault_name(f.what);
    if (f.what == cable_fault::kind::absent)
        return text;
    text += ":direction=";
    text += cable_direction_name(f.direction);
    if (f.what == cable_fault::kind::cut)
        return text;
    // The longest item is that of lengthen: two ten-digit numbers and a two-digit fill make 44
    // characters and the terminator.
    char item[48];
    if (f.what == cable_fault::kind::flip_bit) {
        std::snprintf(item, sizeof item, ",bit=%u", static_cast<unsigned>(f.bit));
        text += item;
    } else if (f.what == cable_fault::kind::replace_byte) {
        std::snprintf(item, sizeof item, ",value=0x%02X", static_cast<unsigned>(f.value));
        text += item;
    } else if (f.what == cable_fault::kind::lengthen) {
        std::snprintf(item, sizeof item, ",text=%u,length=%u,fill=0x%02X", static_cast<unsigned>(f.text),
                      static_cast<unsigned>(f.length), static_cast<unsigned>(f.value));
        return text + item;
    }
    std::snprintf(item, sizeof item, ",probability_ppm=%u", static_cast<unsigned>(f.probability_ppm));
    text += item;
    if (!f.at.empty()) {
        text += ",at=";
        for (std::size_t i = 0; i < f.at.size(); ++i) {
            std::snprintf(item, sizeof item, "%s%u", i == 0 ? "" : "/", static_cast<unsigned>(f.at[i]));
            text += item;
        }
    }
    return text;
}

bool cable_fault_applies(const cable_fault& f, cable_direction d) {
    return f.what == cable_fault::kind::absent || f.direction == cable_direction::both || f.direction == d;
}

cable_filter::cable_filter(const std::vector<cable_fault>& all, cable_direction d, std::uint64_t seed, tracer* t)
    : dir(d), trace(t) {
    // The direction fills the upper half of the stream number and the fault's position the lower,
    // so the same fault draws from different sequences in the two directions.
    std::uint64_t stream = static_cast<std::uint64_t>(d) << 32;
    for (const auto& f : all) {
        ++stream; // every fault its own stream, whether it applies here or not
        if (cable_fault_applies(f, d))
            faults.push_back(active{f, sim_random(sim_random::derive(seed, stream))});
    }
}

// Runs one character through the faults in list order, each seeing what the earlier ones made of
// it. Returns false when the character is lost; ch may be changed either way.
bool cable_filter::pass(std::uint8_t& ch) {
    const std::uint32_t number = ++count;
    // Taken before any fault acts: a character flipped to 0x00 does not end a text, and a 0x00
    // that is dropped still does.
    const bool text_ends = ch == 0x00;
    if (text_ends)
        ++texts;
    // The insertion belongs to this character only, so it has to be fetched before the next pass.
    insert_count = 0;
    bool arrives = true;
    for (auto& a : faults) {
        const cable_fault& f = a.fault;
        // One draw per character and fault, chosen or not, so that the
        // sequence of one fault does not depend on the others.
        const bool lucky = a.random.below(CABLE_PPM_CERTAIN) < f.probability_ppm;
        // Once lost, the character is beyond the later faults, but their draws above have still
        // been made.
        if (!arrives)
            continue;
        std::optional<trace_kind> what; // how the fault acted on it, for the trace
        const std::uint8_t before = ch;
        switch (f.what) {
        case cable_fault::kind::absent:
            arrives = false;
            what = trace_kind::cable_absent;
            break;
        case cable_fault::kind::cut:
            arrives = false;
            what = trace_kind::cable_cut;
            break;
        case cable_fault::kind::lengthen:
            // Acts on the terminator, when the length is known. If the chosen text has 7
            // characters and length is 10, 3 fills go in before its 0x00. A text already long
            // enough is left alone.
            if (text_ends && f.text == texts && f.length > text_length) {
                insert_count = f.length - text_length;
                insert_fill = f.value;
                if (trace != nullptr && trace->on(trace_device::cable, trace_category::fault))
                    trace->emit(trace_device::cable, trace_kind::cable_lengthened, number, f.value,
                                {.direction = static_cast<std::uint8_t>(dir),
                                 .count = {texts, text_length, f.length, insert_count}});
            }
            break;
        default: {
            // An empty list makes every character eligible; a listed number still has to win its
            // draw.
            const bool chosen = (f.at.empty() || std::find(f.at.begin(), f.at.end(), number) != f.at.end()) && lucky;
            if (!chosen)
                break;
            if (f.what == cable_fault::kind::drop) {
                arrives = false;
                what = trace_kind::cable_dropped;
            } else if (f.what == cable_fault::kind::flip_bit) {
                ch = static_cast<std::uint8_t>(ch ^ (1u << (f.bit & 7u)));
                what = trace_kind::cable_bit_flipped;
            } else {
                ch = f.value;
                what = trace_kind::cable_replaced;
            }
            break;
        }
        }
        if (what && trace != nullptr && trace->on(trace_device::cable, trace_category::fault))
            trace->emit(trace_device::cable, *what, number, before,
                        {.direction = static_cast<std::uint8_t>(dir), .byte = ch});
    }
    text_length = text_ends ? 0 : text_length + 1;
    return arrives;
}

// Fills take line time, so what follows them is pushed back. With a character time of T, a
// terminator due at 100 with 3 fills arrives at 100+3T and line_free becomes 100+4T; a character
// due at 100+T then waits until 100+4T. A lost character still uses its slot.
void filtered_wire::send(std::uint8_t ch, vtime arrival) {
    const bool arrives = faults.pass(ch);
    std::uint8_t fill = 0;
    const std::uint32_t extra = faults.inserted(fill);
    if (arrival < line_free)
        arrival = line_free;
    else
        line_free = 0; // the line has caught up: characters arrive as handed over
    for (std::uint32_t i = 0; i < extra; ++i) {
        to.send(fill, arrival);
        arrival += timing::LINK_CHARACTER_TIME;
    }
    if (extra > 0 || line_free != 0)
        line_free = arrival + timing::LINK_CHARACTER_TIME;
    if (arrives)
        to.send(ch, arrival);
}

void serial_cable::delivery::send(std::uint8_t ch, vtime arrival) {
    // The event captures the channel and the character, not this delivery, so it does not depend
    // on the cable still existing when it runs; the channel must.
    sio_channel* channel = &far;
    far_clock.at(arrival, [channel, ch] { channel->receive(ch); });
}

serial_cable::serial_cable(sio_channel& first, scheduler& a_clock, sio_channel& second, scheduler& b_clock,
                           const std::vector<cable_fault>& faults, std::uint64_t seed, tracer* trace)
    : a(first), b(second), to_b(second, b_clock), to_a(first, a_clock),
      a_to_b(to_b, cable_filter(faults, cable_direction::a_to_b, seed, trace)),
      b_to_a(to_a, cable_filter(faults, cable_direction::b_to_a, seed, trace)) {
    // The channels hold pointers to these members, so the cable must stay where it was built while
    // connected.
    a.connect(&a_to_b);
    b.connect(&b_to_a);
}

serial_cable::~serial_cable() {
    // Disconnects only a wire that is still its own, so a cable connected to the channel since
    // then stays in place.
    if (a.wire() == &a_to_b)
        a.connect(nullptr);
    if (b.wire() == &b_to_a)
        b.connect(nullptr);
}

} // namespace sim
