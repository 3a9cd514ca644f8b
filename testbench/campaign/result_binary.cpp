// The record's binary form: one writer and one reader over its field list.
#include "testbench/campaign/result_binary.h"

#include <concepts>
#include <cstdint>
#include <limits>

#include "testbench/campaign/result_fields.h"

namespace {

// Turns observations and campaign results into bytes and back by walking the same field list with
// a writer or a reader. Overloads chosen by each value's type do the work, and nested records go
// through visit_fields again, so both sides keep the same order without tags in the data. The two
// sets of overloads must therefore change together. The reader notes the first bad value in a flag
// and yields zeros from then on; the decode functions look at the flag once at the end and hand
// out a record only if all of it was sound.
class writer {
public:
    std::string bytes;

    // The name and the reach are ignored, so `kept` and `shown` fields are both written.
    template <class V, class Reach> void operator()(const char*, V&& value, Reach) { put(value); }

private:
    void byte(std::uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    void u64(std::uint64_t v) {
        // Lowest byte first, whatever the machine's order: 258 becomes 2, 1 and six zero bytes.
        for (int i = 0; i < 8; ++i)
            byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    // bool also satisfies std::unsigned_integral; this overload wins because it is no template,
    // which keeps a flag at one byte instead of eight.
    void put(bool v) { byte(v ? 1 : 0); }
    template <class E>
        requires std::is_enum_v<E>
    void put(E v) {
        static_assert(enum_names<E>::count <= 256, "an enumeration's value is one byte");
        byte(static_cast<std::uint8_t>(v));
    }
    template <std::unsigned_integral U> void put(U v) { u64(v); }
    // Widened with its sign first, so -1 becomes eight 0xFF bytes and reads back as -1.
    void put(int v) { u64(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
    void put(const std::string& s) {
        u64(s.size());
        bytes += s;
    }
    // The length is part of the type, so no count is written.
    template <class T, std::size_t N> void put(const std::array<T, N>& a) {
        for (const T& v : a)
            put(v);
    }
    template <class T> void put(const std::vector<T>& list) {
        u64(list.size());
        for (const T& v : list)
            put(v);
    }
    template <class T> void put(const std::optional<T>& v) {
        put(v.has_value());
        if (v)
            put(*v);
    }
    template <record T> void put(const T& r) { visit_fields(r, *this); }
    template <class T> void put(in_microseconds<T> d) { put(d.time); }
    // The text is written even when its flag is off, so the record comes back exactly as it was.
    template <class B, class T> void put(text_when<B, T> t) {
        put(t.present);
        put(t.text);
    }
};

class reader {
public:
    // Only a view is held: the bytes must outlive the reader.
    explicit reader(std::string_view bytes) : bytes_(bytes) {}
    // Every value read was sound, and no byte is left over.
    bool whole() const { return good_ && at_ == bytes_.size(); }

    template <class V, class Reach> void operator()(const char*, V&& value, Reach) { get(value); }

private:
    std::size_t left() const { return bytes_.size() - at_; }
    std::uint8_t byte() {
        // Once good_ is false it stays false and nothing more is consumed, so the callers need no
        // check of their own after each byte.
        if (!good_ || left() == 0) {
            good_ = false;
            return 0;
        }
        return static_cast<std::uint8_t>(bytes_[at_++]);
    }
    std::uint8_t below(std::size_t limit) {
        const std::uint8_t v = byte();
        if (v >= limit)
            good_ = false;
        return good_ ? v : 0;
    }
    std::uint64_t u64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<std::uint64_t>(byte()) << (8 * i);
        // A number cut off half-way yields 0, not the part that was read.
        return good_ ? v : 0;
    }
    // A length or a count: every text byte and every element takes at least a byte.
    std::uint64_t size() {
        const std::uint64_t n = u64();
        // Refusing here keeps a damaged count from driving a long loop: with 10 bytes left, a
        // count of 1000 is turned into 0.
        if (n > left())
            good_ = false;
        return good_ ? n : 0;
    }

    void get(bool& v) { v = below(2) == 1; }
    template <class E>
        requires std::is_enum_v<E>
    void get(E& v) {
        v = static_cast<E>(below(enum_names<E>::count));
    }
    template <std::unsigned_integral U> void get(U& v) {
        const std::uint64_t raw = u64();
        // The wire form is always eight bytes, so a narrower field must be checked: 4294967296
        // does not fit a 32-bit one and is refused, not truncated.
        if (raw > std::numeric_limits<U>::max())
            good_ = false;
        v = good_ ? static_cast<U>(raw) : 0;
    }
    void get(int& v) {
        const auto raw = static_cast<std::int64_t>(u64());
        if (raw < std::numeric_limits<int>::min() || raw > std::numeric_limits<int>::max())
            good_ = false;
        v = good_ ? static_cast<int>(raw) : 0;
    }
    void get(std::string& s) {
        const std::uint64_t n = size();
        // size() has made sure that n bytes are left, so at_ cannot pass the end; after a failure
        // n is 0 and the text comes out empty.
        s.assign(bytes_.substr(at_, n));
        at_ += n;
    }
    template <class T, std::size_t N> void get(std::array<T, N>& a) {
        for (T& v : a)
            get(v);
    }
    template <class T> void get(std::vector<T>& list) {
        const std::uint64_t n = size();
        list.clear();
        // good_ is tested on each turn, so the list stops growing at the first bad element.
        for (std::uint64_t i = 0; good_ && i < n; ++i)
            get(list.emplace_back());
    }
    template <class T> void get(std::optional<T>& v) {
        bool present = false;
        get(present);
        if (present)
            get(v.emplace());
        else
            v.reset();
    }
    template <record T> void get(T& r) { visit_fields(r, *this); }
    template <class T> void get(in_microseconds<T> d) { get(d.time); }
    template <class B, class T> void get(text_when<B, T> t) {
        get(t.present);
        get(t.text);
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    bool good_ = true;
};

template <class Record> std::string encoded(const Record& r) {
    writer w;
    visit_fields(r, w);
    // bytes is a member, not a local variable, so without std::move it would be copied.
    return std::move(w.bytes);
}

template <class Record> bool decoded(std::string_view bytes, Record& out) {
    reader in(bytes);
    // Read into a fresh record, so out keeps its old value when the bytes are refused.
    Record r;
    visit_fields(r, in);
    if (!in.whole())
        return false;
    out = std::move(r);
    return true;
}

// What reverse_rows makes: '#' for a reversed cell, ' ' for another.
bool reverse_rows_sound(const observed_outcome& o) {
    // Both screens' rows are checked; an empty row or an empty list passes. Any text decodes as a
    // string, so this rule needs a check of its own after decoding.
    for (const std::vector<std::string>* rows : {&o.slave_reverse, &o.master_reverse})
        for (const std::string& r : *rows)
            if (r.find_first_not_of("# ") != std::string::npos)
                return false;
    return true;
}

} // namespace

std::string encode_observation(const observed_outcome& o) { return encoded(o); }

bool decode_observation(std::string_view bytes, observed_outcome& o) {
    observed_outcome r;
    if (!decoded(bytes, r) || !reverse_rows_sound(r))
        return false;
    o = std::move(r);
    return true;
}

std::string encode_result(const campaign_result& r) { return encoded(r); }

bool decode_result(std::string_view bytes, campaign_result& r) {
    campaign_result back;
    // The same row check as for a bare observation, applied to the one inside the result.
    if (!decoded(bytes, back) || !reverse_rows_sound(back.observed))
        return false;
    r = std::move(back);
    return true;
}
