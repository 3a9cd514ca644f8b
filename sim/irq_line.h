#pragma once
// A named interrupt line between two devices. Active high: true means the
// source requests an interrupt. The source sets its level whenever its
// update_irq() recomputes it; the sink is told of every change.
#include <functional>
#include <string>
#include <utility>

namespace sim {

class irq_line {
public:
    explicit irq_line(std::string name) : line_name(std::move(name)) {}

    void connect(std::function<void(bool)> sink) { on_change = std::move(sink); }
    void set(bool level) {
        if (level == high)
            return;
        high = level;
        if (on_change)
            on_change(high);
    }
    bool level() const { return high; }
    const std::string& name() const { return line_name; }

private:
    std::string line_name;
    std::function<void(bool)> on_change;
    bool high = false;
};

} // namespace sim
