#pragma once
// The steps of a scripted operator as a scenario holds them: a step in 16
// bytes (its instant, its switches and the number of the text it waits for),
// and a run of like steps in a row as one of them, so that a script that says
// one thing 100,000 times costs little more than the one line; each text a
// step waits for once, in a table of its own. Copies share the steps (a
// campaign copies its scenarios for every run); the first change to a shared
// copy makes it its own.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/clock.h"
#include "testbench/index_iterator.h"

// One step of a scripted operator: at a virtual instant, or a delay after the
// slave's message line first shows a text, set some switches.
struct operator_step {
    std::string wait_for_message; // empty: `at` is absolute
    sim::vtime at = 0;            // absolute instant, or delay after the message appeared
    std::uint8_t set_down = 0;    // switches to turn down (bit k-1 = switch k)
    std::uint8_t set_up = 0;      // switches to turn up
};

class operator_steps {
public:
    // A step as it is held: text 0 waits for nothing, text t for text(t).
    struct packed {
        sim::vtime at;
        std::uint32_t text;
        std::uint8_t set_down;
        std::uint8_t set_up;
    };

    operator_steps() = default;
    operator_steps(std::initializer_list<operator_step> steps);

    void push_back(const operator_step& step);
    void clear() { held.reset(); }
    std::size_t size() const { return held ? held->count : 0; }
    bool empty() const { return size() == 0; }
    // Step i as a script line gives it.
    operator_step operator[](std::size_t i) const;

    // Step i as it is held.
    const packed& step(std::size_t i) const;
    // The texts the steps wait for: 1 to text_count(); 0 is the empty text.
    std::size_t text_count() const { return held ? held->texts.size() : 0; }
    const std::string& text(std::uint32_t t) const;

    // The steps in order, each made whole as operator[] makes it.
    using iterator = index_iterator<operator_steps, operator_step>;
    iterator begin() const { return {*this, 0}; }
    iterator end() const { return {*this, size()}; }

    bool operator==(const operator_steps& o) const;

private:
    struct data {
        std::vector<packed> steps;        // a run of like steps as one
        std::vector<std::uint32_t> first; // per run: its first step's number; it lasts to the next
        std::size_t count = 0;
        std::deque<std::string> texts; // text t at texts[t - 1]; a deque keeps them where they are
        std::unordered_map<std::string_view, std::uint32_t> numbers; // into texts
        data() = default;
        data(const data& o);
        data(data&&) = delete;
        data& operator=(const data&) = delete;
    };
    data& own(); // the steps, no longer shared with any copy
    std::uint32_t text_number(const std::string& text);

    std::shared_ptr<data> held;
};
