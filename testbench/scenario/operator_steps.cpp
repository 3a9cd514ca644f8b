/*
 * Keeps a script's steps as runs of equal steps, with the index at which each run begins held
 * beside it, so step() can find any step by binary search. The texts that steps wait for are
 * numbered from 1 in a table, and a packed step carries just the number. push_back goes through
 * own(), which gives this object data of its own before anything in it changes.
 */
#include "testbench/scenario/operator_steps.h"

#include <algorithm>

operator_steps::operator_steps(std::initializer_list<operator_step> steps) {
    for (const operator_step& s : steps)
        push_back(s);
}

operator_steps::data& operator_steps::own() {
    if (!held)
        held = std::make_shared<data>();
    else if (held.use_count() > 1)
        held = std::make_shared<data>(*held);
    return *held;
}

// The keys of numbers are views into texts. A copied map would still point into the other object's
// strings, so it is rebuilt here over this copy's own.
operator_steps::data::data(const data& o) : steps(o.steps), first(o.first), count(o.count), texts(o.texts) {
    for (std::size_t i = 0; i < texts.size(); ++i)
        numbers.emplace(texts[i], static_cast<std::uint32_t>(i + 1));
}

std::uint32_t operator_steps::text_number(const std::string& text) {
    if (text.empty())
        return 0;
    data& d = *held;
    if (const auto found = d.numbers.find(text); found != d.numbers.end())
        return found->second;
    d.texts.push_back(text);
    const auto t = static_cast<std::uint32_t>(d.texts.size());
    // The key views the string in the deque, not the caller's text, which may be gone after the
    // call.
    d.numbers.emplace(d.texts.back(), t);
    return t;
}

void operator_steps::push_back(const operator_step& step) {
    data& d = own();
    const std::uint32_t t = text_number(step.wait_for_message);
    if (!d.steps.empty()) {
        const packed& last = d.steps.back();
        if (last.at == step.at && last.text == t && last.set_down == step.set_down && last.set_up == step.set_up) {
            ++d.count;
            return;
        }
    }
    d.steps.push_back({step.at, t, step.set_down, step.set_up});
    d.first.push_back(static_cast<std::uint32_t>(d.count));
    ++d.count;
}

const operator_steps::packed& operator_steps::step(std::size_t i) const {
    // With first = {0, 3, 5} and i = 4, the first entry above 4 is at index 2, so the step is in
    // run 1. i must be below size(): nothing checks it here.
    const auto after = std::upper_bound(held->first.begin(), held->first.end(), i);
    return held->steps[static_cast<std::size_t>(after - held->first.begin()) - 1];
}

const std::string& operator_steps::text(std::uint32_t t) const {
    static const std::string none;
    return t == 0 ? none : held->texts[t - 1];
}

operator_step operator_steps::operator[](std::size_t i) const {
    const packed& p = step(i);
    return operator_step{text(p.text), p.at, p.set_down, p.set_up};
}

bool operator_steps::operator==(const operator_steps& o) const {
    if (size() != o.size())
        return false;
    for (std::size_t i = 0; i < size(); ++i) {
        const packed& a = step(i);
        const packed& b = o.step(i);
        // Text numbers follow the order in which each list met its texts, so the texts themselves
        // are compared.
        if (a.at != b.at || a.set_down != b.set_down || a.set_up != b.set_up || text(a.text) != o.text(b.text))
            return false;
    }
    return true;
}
