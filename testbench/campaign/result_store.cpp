// The store's file: each run's record (result_binary.h) where the file ends,
// its place kept in memory.
#include "testbench/campaign/result_store.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include "backplane/le_bytes.h"
#include "backplane/whole_io.h"
#include "testbench/campaign/result_binary.h"

namespace {

// Keeps encoded campaign results in a temporary file and reads them back in position order. put
// appends each record at the end of the file and notes its offset and size under the run's
// position, so runs may arrive in any order. runs() hands out cursors that walk those places, skip
// the empty ones and decode one record at a time. The first form functions strip a result of what
// the reports do not need, and are to be applied before put.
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
    // done is the number of bytes already transferred, so each call carries on from there in both
    // the buffer and the file.
    return whole_io(bytes.size(), [&](std::size_t done) {
        return ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    });
}

bool read_at(int fd, std::string& bytes, std::size_t size, std::uint64_t offset) {
    // Sized first, because pread writes straight into the string's own storage.
    bytes.resize(size);
    return whole_io(size, [&](std::size_t done) {
        return ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
    });
}

} // namespace

campaign_result report_form(const campaign_result& r) {
    // Starts from the picture form, so whatever is dropped there is dropped here as well.
    campaign_result k = picture_form(r);
    k.observed.slave_screen.clear();
    k.observed.master_screen.clear();
    k.observed.slave_reverse.clear();
    k.observed.master_reverse.clear();
    return k;
}

campaign_result picture_form(const campaign_result& r) {
    campaign_result k{r.item, r.observed, r.differences};
    k.item.run = {};
    if (k.item.expect) {
        k.item.expect->cells.clear();
        k.item.expect->lines.clear();
    }
    k.observed.cells = {};
    return k;
}

// ---- the store --------------------------------------------------------------------

result_store::result_store(std::size_t positions) : places_(positions) { fd_ = temporary_file(error_); }

result_store::~result_store() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool result_store::put(std::size_t position, const campaign_result& r) {
    // The range is checked before has(), which indexes without a check. A position already filled
    // is refused, so its first record stays.
    if (fd_ < 0 || position >= places_.size() || has(position))
        return false;
    const std::string bytes = encode_result(r);
    // A place holds the size in 32 bits; a longer record would be noted with a wrong length.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        error_ = "a run too large to keep (" + r.item.name + ")";
        return false;
    }
    // end_ and the place change only after the write succeeded, so a failed write leaves no entry
    // and the next put starts at the same offset.
    if (!write_at(fd_, bytes, end_)) {
        error_ = std::string("cannot keep the campaign's runs in a temporary file: ") + std::strerror(errno);
        return false;
    }
    // Records of 300 and then 200 bytes get offsets 0 and 300, and end_ becomes 500. An encoded
    // result is never empty, which leaves size 0 free to mean an empty place.
    places_[position] = {end_, static_cast<std::uint32_t>(bytes.size())};
    end_ += bytes.size();
    ++stored_;
    return true;
}

// One pass over the store, with its own position and a buffer reused from record to record.
class result_store::cursor final : public result_cursor {
public:
    explicit cursor(const result_store& s) : store_(s) {}
    bool next(campaign_result& r) override {
        for (; at_ < store_.places_.size(); ++at_) {
            const place& p = store_.places_[at_];
            if (p.size == 0)
                continue;
            // Moved on before the read, so the next call starts at the following place and the
            // message counts from 1: position 4 is "run 5".
            ++at_;
            if (read_at(store_.fd_, bytes_, p.size, p.offset) && decode_result(bytes_, r))
                return true;
            store_.read_error_ = "the campaign's temporary file no longer reads back (run " + std::to_string(at_) + ")";
            // Ends the pass for good: later calls return false too.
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
    // Each call of the lambda makes a new cursor at position 0, which is what lets the runs be
    // gone over repeatedly.
    return campaign_runs(stored_, [this] { return std::unique_ptr<result_cursor>(std::make_unique<cursor>(*this)); });
}
