#pragma once
// Walks a container that makes each element whole when asked (operator[]
// returning a value, not a reference) by its index, for range-for.
#include <cstddef>
#include <iterator>

template <class Container, class Value>
class index_iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;
    index_iterator(const Container& c, std::size_t i) : of(&c), at(i) {}
    Value operator*() const { return (*of)[at]; }
    index_iterator& operator++() {
        ++at;
        return *this;
    }
    bool operator==(const index_iterator& o) const { return at == o.at; }
    bool operator!=(const index_iterator& o) const { return at != o.at; }

private:
    const Container* of;
    std::size_t at;
};
