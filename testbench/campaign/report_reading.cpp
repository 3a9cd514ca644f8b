// Reading a report: the file opened once, its bytes through a buffer that
// refuses to go past the bound of the part being read.
#include "testbench/campaign/report_reading.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "faults/words.h"

namespace {

// Opens a campaign report and parses it under byte limits. report_input::open must succeed first;
// it leaves a descriptor that can be read again from offset 0, either the regular file's own or
// that of a temporary copy. read_report then parses through a bounded_buffer, and the parser's
// callback moves that buffer's limit as the text passes from the top-level members into the runs
// and out again. Each finished run goes to the visitor and is dropped, so runs do not pile up in
// memory.
constexpr std::size_t CHUNK = 64u << 10;

// A larger unit is used when the division is exact, so no message shows a rounded bound: 262144
// gives "256 KiB", while 1536 stays "1536 bytes".
std::string size_text(std::uint64_t bytes) {
    if (bytes >= (1u << 30) && bytes % (1u << 30) == 0)
        return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// An unnamed file for what a pipe held; -1 when none can be made.
int unnamed_file() {
    const char* dir = std::getenv("TMPDIR");
    const std::string base = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    int fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // Reached when O_TMPFILE fails, as on a file system without support for it. mkstemp writes the
    // chosen name into pattern, which unlink then removes; the data lives on until the descriptor
    // is closed.
    std::string pattern = base + "/report-XXXXXX";
    fd = mkstemp(pattern.data());
    if (fd >= 0)
        unlink(pattern.c_str());
    return fd;
}

// The report's bytes from its start, up to a limit that the reading moves.
class bounded_buffer final : public std::streambuf {
public:
    explicit bounded_buffer(int fd) : fd_(fd), chunk_(CHUNK) { setg(chunk_.data(), chunk_.data(), chunk_.data()); }

    std::uint64_t position() const { return base_ + static_cast<std::uint64_t>(gptr() - eback()); }
    void limit_to(std::uint64_t end) { limit_ = end; }
    bool over() const { return over_; }
    int read_errno() const { return errno_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        // The used-up chunk is counted into base_ before the next one is read. On the first call
        // the area is empty and this adds 0.
        base_ += static_cast<std::uint64_t>(egptr() - eback());
        // limit_ starts at 0, so a limit has to be set before the first read. The flag lets
        // read_report tell a bound that was hit from a real end of file, since the parser sees
        // both as end of input.
        if (base_ >= limit_) {
            over_ = true;
            return traits_type::eof();
        }
        const std::uint64_t room = limit_ - base_;
        // No request goes past the limit: with 100000 bytes of room the first read asks for 65536
        // and the next for 34464.
        const std::size_t want = room < chunk_.size() ? static_cast<std::size_t>(room) : chunk_.size();
        ssize_t n;
        // pread takes its offset from base_ and leaves the descriptor's own position alone, so a
        // report can be read many times without seeking, even a copy whose position was left at
        // its end by writing.
        do
            n = ::pread(fd_, chunk_.data(), want, static_cast<off_t>(base_));
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            errno_ = n < 0 ? errno : 0;
            setg(chunk_.data(), chunk_.data(), chunk_.data());
            return traits_type::eof();
        }
        setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    int fd_;
    std::vector<char> chunk_;
    std::uint64_t base_ = 0; // the report's offset of the chunk's first byte
    std::uint64_t limit_ = 0;
    bool over_ = false;
    int errno_ = 0;
};

} // namespace

report_input::~report_input() {
    if (fd_ >= 0)
        ::close(fd_);
}

report_input::report_input(report_input&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), size_(other.size_), device_(other.device_), inode_(other.inode_) {
    // The moved-from object must not close the descriptor that now belongs to this one.
    other.fd_ = -1;
}

std::string report_input::shown() const { return quote(path_); }

bool report_input::open(const std::string& path, std::string& error) {
    path_ = path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + shown() + ": " + std::strerror(errno);
        return false;
    }
    // Stored before any further check, so the destructor closes it on every failure below.
    fd_ = fd;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = "cannot read " + shown() + ": " + std::strerror(errno);
        return false;
    }
    // Taken from the path as given, before a pipe is replaced by its copy; otherwise same_as would
    // compare temporary files.
    device_ = st.st_dev;
    inode_ = st.st_ino;
    // Opening a directory for reading succeeds, so it has to be caught here.
    if (S_ISDIR(st.st_mode)) {
        error = shown() + " is a directory, not a report (give the JSON report of each shard)";
        return false;
    }
    const std::string too_large = shown() + " is larger than " + size_text(LARGEST_REPORT) +
                                  ", far more than the report of the largest campaign: it is not read";
    if (S_ISREG(st.st_mode)) {
        size_ = static_cast<std::uint64_t>(st.st_size);
        if (size_ > LARGEST_REPORT) {
            error = too_large;
            return false;
        }
        return true;
    }
    // Not a file to read twice: its bytes into one that is, once.
    const int copy = unnamed_file();
    if (copy < 0) {
        error = "cannot keep what " + shown() + " holds: no temporary file (" + std::strerror(errno) + ")";
        return false;
    }
    std::vector<char> chunk(CHUNK);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The message is built before the copy is closed, because close may change errno.
            error = "cannot read " + shown() + ": " + std::strerror(errno);
            ::close(copy);
            return false;
        }
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        // Checked before the chunk is written, so the copy never grows past the bound even though
        // a pipe's size is unknown beforehand.
        if (total > LARGEST_REPORT) {
            error = too_large;
            ::close(copy);
            return false;
        }
        // A write may take only part of the chunk; at moves on by what was taken.
        for (ssize_t at = 0; at < n;) {
            const ssize_t w = ::write(copy, chunk.data() + at, static_cast<std::size_t>(n - at));
            if (w < 0 && errno == EINTR)
                continue;
            // A write of 0 sets no errno, so it is reported as a full disk instead of being
            // retried forever.
            if (w <= 0) {
                error = "cannot keep what " + shown() + " holds: " + std::strerror(w < 0 ? errno : ENOSPC);
                ::close(copy);
                return false;
            }
            at += w;
        }
    }
    ::close(fd_);
    // From here on the object owns the copy, and its size is what was counted.
    fd_ = copy;
    size_ = total;
    return true;
}

bool read_report(const report_input& in, const run_visit& visit, nlohmann::json& rest, std::string& error) {
    bounded_buffer bytes(in.fd());
    std::istream stream(&bytes);
    // Where the reading is: in the runs (a bound for each) or in the rest (one bound for all of it).
    bool in_runs = false;
    // rest_used sums the finished stretches outside the runs, and rest_from is where the current
    // one began. If 1000 bytes came before the runs, the stretch after them may take 4194304 -
    // 1000 = 4193304.
    std::uint64_t rest_used = 0, rest_from = 0;
    std::size_t runs_read = 0;
    std::string top_key, visit_error;
    const auto enter_rest = [&] {
        in_runs = false;
        rest_from = bytes.position();
        // The values are unsigned: without the comparison, an overspent allowance would wrap round
        // to a huge limit.
        bytes.limit_to(rest_from + (LARGEST_REST > rest_used ? LARGEST_REST - rest_used : 0));
    };
    const auto leave_rest = [&] { rest_used += bytes.position() - rest_from; };
    const auto next_run = [&] {
        in_runs = true;
        bytes.limit_to(bytes.position() + LARGEST_RUN);
    };
    enter_rest();

    using event = nlohmann::json::parse_event_t;
    const auto callback = [&](int depth, event e, nlohmann::json& parsed) {
        // Depth 1 keys are the members of the top-level object. Each one settles the stretch
        // before it, then sets the limit for its own value.
        if (depth == 1 && e == event::key) {
            if (!in_runs)
                leave_rest();
            top_key = parsed.get<std::string>();
            if (top_key == "runs")
                next_run();
            else
                enter_rest();
            return true;
        }
        // The end of the runs array goes back to the shared allowance at once, so bytes after it
        // are not charged to, or blamed on, another run.
        if (depth == 1 && e == event::array_end && top_key == "runs" && in_runs) {
            enter_rest();
            return true;
        }
        // Start events are left out: a run is complete, and fit to be visited, only at its end.
        // Plain values count too, so the visitor may be given an element that is no object.
        const bool element_end = e == event::object_end || e == event::array_end || e == event::value;
        if (depth == 2 && top_key == "runs" && element_end) {
            ++runs_read;
            // The callback cannot stop the parser, so after the first error the later runs are
            // still parsed and dropped, but not visited. "stopped" stands in for an empty message
            // because a non-empty visit_error is what marks the failure.
            if (visit_error.empty() && !visit(parsed, visit_error))
                visit_error = visit_error.empty() ? "stopped" : visit_error;
            // The next run gets a full LARGEST_RUN from here, and returning false discards this
            // one from the array being built.
            next_run();
            return false;
        }
        // What the merge makes afresh is not kept.
        if (depth >= 2 && (top_key == "classes" || top_key == "textbook"))
            return false;
        return true;
    };
    // The last argument turns exceptions off: a syntax error gives a discarded value instead.
    rest = nlohmann::json::parse(stream, callback, false);
    // The causes are checked from the most specific on: a bound or a read error also cuts the JSON
    // short, and would otherwise be reported as a file that is no report.
    if (!visit_error.empty()) {
        error = in.shown() + ": " + visit_error;
        return false;
    }
    if (bytes.over()) {
        if (in_runs)
            error = in.shown() + ": its run " + std::to_string(runs_read + 1) + " goes on past " + size_text(LARGEST_RUN) +
                    " (at byte " + std::to_string(bytes.position()) + "), far more than a run's report: it is not read further";
        else
            error = in.shown() + ": what it holds besides its runs goes on past " + size_text(LARGEST_REST) + " (in " +
                    (top_key.empty() ? std::string("its start") : "its member " + quote(top_key)) + ", at byte " +
                    std::to_string(bytes.position()) + "), far more than a campaign report's: it is not read further";
        return false;
    }
    if (bytes.read_errno() != 0) {
        error = "cannot read " + in.shown() + ": " + std::strerror(bytes.read_errno());
        return false;
    }
    if (rest.is_discarded() || !rest.is_object()) {
        error = in.shown() + " is not a JSON report of a campaign";
        return false;
    }
    return true;
}
