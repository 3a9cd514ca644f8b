// The store's file and its records: every field a report shows, lengths
// before texts, integers little-endian.
#include "testbench/campaign/result_store.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include "backplane/le64.h"
#include "backplane/whole_io.h"

namespace {

constexpr std::uint8_t NO_EXPECTATION = 0xFF;

class writer {
public:
    std::string bytes;
    void u8(std::uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    void u64(std::uint64_t v) { le64_append(bytes, v); }
    void text(const std::string& s) {
        u64(s.size());
        bytes += s;
    }
    template <std::size_t N> void rows(const std::array<verdict, N>& r) {
        for (verdict v : r)
            u8(static_cast<std::uint8_t>(v));
    }
};

class reader {
public:
    explicit reader(std::string_view b) : bytes_(b) {}
    bool good() const { return good_; }
    bool at_end() const { return at_ == bytes_.size(); }

    std::uint8_t u8() {
        if (at_ >= bytes_.size()) {
            good_ = false;
            return 0;
        }
        return static_cast<std::uint8_t>(bytes_[at_++]);
    }
    std::uint8_t below(std::uint8_t limit) {
        const std::uint8_t v = u8();
        if (v >= limit)
            good_ = false;
        return v;
    }
    std::uint64_t u64() {
        if (bytes_.size() - at_ < 8) {
            good_ = false;
            at_ = bytes_.size();
            return 0;
        }
        at_ += 8;
        return le64_get(bytes_.data() + at_ - 8);
    }
    std::string text() {
        const std::uint64_t n = u64();
        if (!good_ || n > bytes_.size() - at_) {
            good_ = false;
            return {};
        }
        std::string s(bytes_.substr(at_, n));
        at_ += n;
        return s;
    }
    template <std::size_t N> void rows(std::array<verdict, N>& r) {
        for (verdict& v : r)
            v = static_cast<verdict>(below(4));
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool good_ = true;
};

constexpr std::uint8_t RUN_ENDS = 5;
constexpr std::uint8_t OUTCOME_KINDS = 4;

int temporary_file(std::string& error) {
    const char* dir = std::getenv("TMPDIR");
    const std::string where = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // A file system without unnamed files: a named one, unlinked at once.
    std::string pattern = where + "/testbench-campaign-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot make a temporary file in " + where + " for the campaign's runs: " + std::strerror(errno);
        return -1;
    }
    ::unlink(pattern.c_str());
    return fd;
}

bool write_at(int fd, const std::string& bytes, std::uint64_t offset) {
    return whole_io(bytes.size(), [&](std::size_t done) {
        return ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    });
}

bool read_at(int fd, std::string& bytes, std::size_t size, std::uint64_t offset) {
    bytes.resize(size);
    return whole_io(size, [&](std::size_t done) {
        return ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
    });
}

} // namespace

campaign_result report_form(const campaign_result& r) {
    campaign_result k;
    k.item.name = r.item.name;
    k.item.fault_class = r.item.fault_class;
    k.item.fault = r.item.fault;
    k.item.textbook = r.item.textbook;
    k.item.memory_model = r.item.memory_model;
    if (r.item.expect) {
        const expected_outcome& e = *r.item.expect;
        expected_outcome& ke = k.item.expect.emplace();
        ke.kind = e.kind;
        ke.rows = e.rows;
        ke.message = e.message;
        ke.master_row20_matters = e.master_row20_matters;
        ke.master_row20 = e.master_row20;
        ke.reason = e.reason;
    }
    const observed_outcome& o = r.observed;
    observed_outcome& ko = k.observed;
    ko.ran = o.ran;
    ko.end = o.end;
    ko.rows = o.rows;
    ko.message = o.message;
    ko.master_row20 = o.master_row20;
    ko.error = o.error;
    ko.duration = o.duration;
    k.differences = r.differences;
    return k;
}

campaign_result picture_form(const campaign_result& r) {
    campaign_result k = report_form(r);
    k.observed.slave_screen = r.observed.slave_screen;
    k.observed.master_screen = r.observed.master_screen;
    k.observed.slave_reverse = r.observed.slave_reverse;
    k.observed.master_reverse = r.observed.master_reverse;
    return k;
}

std::string encode_result(const campaign_result& r) {
    writer w;
    w.text(r.item.name);
    w.text(r.item.fault_class);
    w.text(r.item.fault);
    w.u8(r.item.textbook ? static_cast<std::uint8_t>(1 | (r.item.textbook->march_c_minus ? 2 : 0) | (r.item.textbook->mats_plus ? 4 : 0))
                         : 0);
    w.text(r.item.memory_model);
    if (r.item.expect) {
        const expected_outcome& e = *r.item.expect;
        w.u8(static_cast<std::uint8_t>(e.kind));
        w.rows(e.rows);
        w.text(e.message);
        w.u8(e.master_row20_matters ? 1 : 0);
        w.text(e.master_row20);
        w.text(e.reason);
    } else {
        w.u8(NO_EXPECTATION);
    }
    const observed_outcome& o = r.observed;
    w.u8(o.ran ? 1 : 0);
    w.u8(static_cast<std::uint8_t>(o.end));
    w.rows(o.rows);
    w.text(o.message);
    w.text(o.master_row20);
    for (const std::vector<std::string>* lines : {&o.slave_screen, &o.master_screen, &o.slave_reverse, &o.master_reverse}) {
        w.u64(lines->size());
        for (const std::string& line : *lines)
            w.text(line);
    }
    w.text(o.error);
    w.u64(o.duration);
    w.u64(r.differences.size());
    for (const std::string& d : r.differences)
        w.text(d);
    return std::move(w.bytes);
}

bool decode_result(std::string_view bytes, campaign_result& out) {
    reader in(bytes);
    campaign_result r;
    r.item.name = in.text();
    r.item.fault_class = in.text();
    r.item.fault = in.text();
    const std::uint8_t textbook = in.u8();
    if (textbook > 7 || (textbook != 0 && (textbook & 1) == 0))
        return false;
    if (textbook != 0)
        r.item.textbook = textbook_verdict{(textbook & 2) != 0, (textbook & 4) != 0};
    r.item.memory_model = in.text();
    const std::uint8_t kind = in.u8();
    if (kind != NO_EXPECTATION) {
        if (kind >= OUTCOME_KINDS)
            return false;
        expected_outcome& e = r.item.expect.emplace();
        e.kind = static_cast<outcome_kind>(kind);
        in.rows(e.rows);
        e.message = in.text();
        e.master_row20_matters = in.below(2) == 1;
        e.master_row20 = in.text();
        e.reason = in.text();
    }
    observed_outcome& o = r.observed;
    o.ran = in.below(2) == 1;
    o.end = static_cast<run_end>(in.below(RUN_ENDS));
    in.rows(o.rows);
    o.message = in.text();
    o.master_row20 = in.text();
    for (std::vector<std::string>* lines : {&o.slave_screen, &o.master_screen, &o.slave_reverse, &o.master_reverse}) {
        const std::uint64_t count = in.u64();
        for (std::uint64_t i = 0; in.good() && i < count; ++i)
            lines->push_back(in.text());
    }
    o.error = in.text();
    o.duration = in.u64();
    const std::uint64_t differences = in.u64();
    for (std::uint64_t i = 0; in.good() && i < differences; ++i)
        r.differences.push_back(in.text());
    if (!in.good() || !in.at_end())
        return false;
    out = std::move(r);
    return true;
}

// ---- the store --------------------------------------------------------------------

result_store::result_store(std::size_t positions) : places_(positions) { fd_ = temporary_file(error_); }

result_store::~result_store() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool result_store::put(std::size_t position, const campaign_result& r) {
    if (fd_ < 0 || position >= places_.size() || has(position))
        return false;
    const std::string bytes = encode_result(r);
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        error_ = "a run too large to keep (" + r.item.name + ")";
        return false;
    }
    if (!write_at(fd_, bytes, end_)) {
        error_ = std::string("cannot keep the campaign's runs in a temporary file: ") + std::strerror(errno);
        return false;
    }
    places_[position] = {end_, static_cast<std::uint32_t>(bytes.size())};
    end_ += bytes.size();
    ++stored_;
    return true;
}

class result_store::cursor final : public result_cursor {
public:
    explicit cursor(const result_store& s) : store_(s) {}
    bool next(campaign_result& r) override {
        for (; at_ < store_.places_.size(); ++at_) {
            const place& p = store_.places_[at_];
            if (p.size == 0)
                continue;
            ++at_;
            if (read_at(store_.fd_, bytes_, p.size, p.offset) && decode_result(bytes_, r))
                return true;
            store_.read_error_ = "the campaign's temporary file no longer reads back (run " + std::to_string(at_) + ")";
            at_ = store_.places_.size();
            return false;
        }
        return false;
    }

private:
    const result_store& store_;
    std::size_t at_ = 0;
    std::string bytes_;
};

campaign_runs result_store::runs() const {
    return campaign_runs(stored_, [this] { return std::unique_ptr<result_cursor>(std::make_unique<cursor>(*this)); });
}
