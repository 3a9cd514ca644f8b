#pragma once
// One fuzz input, read as a target needs it: bytes and small numbers from
// the front, a choice now and then from the back (so that the choices and
// the data of one input mutate apart), the rest as text. Reading past the
// end gives zeros; spent() says when the input has nothing left.
#include <cstddef>
#include <cstdint>
#include <string_view>

class fuzz_input {
public:
    fuzz_input(const std::uint8_t* data, std::size_t size) : bytes(data), front(0), back(size) {}

    bool spent() const { return front >= back; }
    std::size_t left() const { return back - front; }

    std::uint8_t byte() { return spent() ? 0 : bytes[front++]; }
    std::uint16_t u16() {
        const std::uint8_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }
    bool flag() { return (byte() & 1) != 0; }
    // A number from 0 to count - 1 (count at most 256), from the front.
    std::size_t pick(std::size_t count) { return count == 0 ? 0 : byte() % count; }

    // The same from the back.
    std::uint8_t back_byte() { return spent() ? 0 : bytes[--back]; }
    std::size_t back_pick(std::size_t count) { return count == 0 ? 0 : back_byte() % count; }

    // Up to n bytes from the front, as text.
    std::string_view take(std::size_t n) {
        if (n > left())
            n = left();
        const std::string_view t(reinterpret_cast<const char*>(bytes + front), n);
        front += n;
        return t;
    }
    std::string_view rest() { return take(left()); }

private:
    const std::uint8_t* bytes;
    std::size_t front;
    std::size_t back;
};
