#pragma once
// Collects the trace records of a tracer as text lines for assertions.
#include <string>
#include <vector>

#include "sim/trace.h"

struct trace_capture {
    std::vector<sim::trace_event> events;
    std::vector<std::string> texts; // each event's message
    std::vector<std::string> lines;

    void attach(sim::tracer& t) {
        t.set_sink([this](const sim::trace_event& e) {
            texts.push_back(sim::trace_text(e));
            events.push_back(e);
            lines.push_back(sim::format_trace_event(e));
        });
    }
    std::string all() const {
        std::string out;
        for (const auto& l : lines)
            out += l + "\n";
        return out;
    }
};
