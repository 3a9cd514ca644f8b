/*
 * Replaces a regular report file by filling a temporary file in the same folder and renaming it
 * over the target, so a failed write leaves the old report in place. Preparing must come before
 * committing: it settles the target, decides whether to write to it directly, and tries out the
 * folder. The set-wide functions first check the reports against each other and against the
 * inputs, then write each one and gather the failures. Writers that want a std::ostream are
 * adapted to stdio, and a scoped object turns two fatal signals into ordinary write errors.
 */
#include "testbench/reports/report_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <streambuf>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "faults/words.h"

namespace {

std::string errno_text(int e) { return std::strerror(e); }
// Reads errno at the call; where other calls come in between, the code saves the value first and
// passes it in.
std::string errno_text() { return errno_text(errno); }

// Device and inode are compared, so hard and symbolic links to one file match; a path that does
// not exist matches nothing.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// "a/b.xml" gives "a", "/b.xml" gives "/" and "b.xml" gives ".".
std::string folder_of(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

// A std::ostream's bytes into a stdio stream; a byte not taken fails the stream.
class stdio_buffer final : public std::streambuf {
public:
    explicit stdio_buffer(std::FILE* f) : f_(f) {}

protected:
    // No put area is set up, so single characters arrive here and blocks in xsputn; buffering is
    // left to the FILE.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        return std::fputc(c, f_) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), f_));
    }

private:
    std::FILE* f_;
};

constexpr std::size_t WRITE_BUFFER = 1 << 20;

} // namespace

report_file::~report_file() { drop_temporary(); }

// For a direct target temporary is empty, so the error paths in commit can call this without
// deleting the target.
void report_file::drop_temporary() {
    if (!temporary.empty())
        unlink(temporary.c_str());
    temporary.clear();
}

bool report_file::prepare(std::string& error) {
    if (!wanted() || to_stdout())
        return true;
    target = path;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Written where the link points, which stays a link.
        char* real = realpath(path.c_str(), nullptr);
        if (real != nullptr) {
            target = real;
            std::free(real);
        }
    }
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return fail("it is a directory", error);
        // A device such as /dev/null must be written in place: a rename would put a regular file
        // where it stood.
        if (!S_ISREG(st.st_mode)) {
            direct = true;
            return access(target.c_str(), W_OK) == 0 || fail(errno_text(), error);
        }
    }
    // The folder must take the temporary file: one made and gone again.
    if (!make_temporary(error))
        return false;
    drop_temporary();
    return true;
}

// For "out/r.xml" the pattern is "out/.r.xml.XXXXXX". It stays in the target's folder because
// rename does not work across file systems.
bool report_file::make_temporary(std::string& error) {
    const std::string dir = folder_of(target);
    const std::size_t slash = target.find_last_of('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + base + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        // Saved at once, since the stat and access calls below change errno while they look for
        // the most telling reason.
        const int e = errno;
        struct stat folder {};
        if (stat(dir.c_str(), &folder) != 0)
            return fail("its folder " + quote(dir) + ": " + errno_text(), error);
        if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0)
            return fail(errno_text(), error);
        // /proc, a read-only mount: the file may be there, but no report is made beside it.
        return fail("a report is made beside its file and renamed over it, and the folder " + quote(dir) + " takes no new file (" +
                        errno_text(e) + ")",
                    error);
    }
    temporary = pattern;
    // The mode a new file would have, or the one the report had.
    const mode_t mask = umask(0);
    // umask can be read only by setting it, so the mask is put straight back.
    umask(mask);
    struct stat st {};
    // mkstemp creates the file with mode 0600; with a mask of 022 a new report gets 0666 & ~022 =
    // 0644 instead.
    fchmod(fd, stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~mask));
    ::close(fd);
    return true;
}

bool report_file::commit(const std::function<bool(std::FILE*)>& put, std::string& error) {
    if (!wanted())
        return true;
    // Cleared so that a value found after a failure comes from this write; if it is still 0, the
    // message says the write was cut short.
    errno = 0;
    if (to_stdout()) {
        const bool good = put(stdout) && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
        const int e = errno;
        std::clearerr(stdout);
        return good || fail(e != 0 ? errno_text(e) : "the write was cut short", error);
    }
    if (!direct && !make_temporary(error))
        return false;
    const std::string& file = direct ? target : temporary;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) {
        const int e = errno;
        drop_temporary();
        return fail(errno_text(e), error);
    }
    std::setvbuf(f, nullptr, _IOFBF, WRITE_BUFFER);
    errno = 0;
    // Buffered bytes may fail only when flushed, as on a full disk, so put returning true is not
    // enough.
    const bool good = put(f) && std::fflush(f) == 0 && std::ferror(f) == 0;
    const int write_errno = errno;
    // Closed even after a failed write, and before the rename, so that a failure shown only on
    // closing still keeps the old report.
    const bool closed = std::fclose(f) == 0;
    const int close_errno = errno;
    if (!closed || !good) {
        drop_temporary();
        const int e = write_errno != 0 ? write_errno : close_errno;
        return fail(e != 0 ? errno_text(e) : "the write was cut short", error);
    }
    if (direct)
        return true;
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        const int e = errno;
        drop_temporary();
        return fail(errno_text(e), error);
    }
    // The name has become the target, so the destructor has nothing left to unlink.
    temporary.clear();
    return true;
}

std::string report_file::identity() const {
    if (to_stdout())
        return "-";
    // Resolves the part of the path that exists, so "./r.xml" and "r.xml" agree even before the
    // file is made, when same_file cannot tell.
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? path : p.string();
}

// Returns false in every case, so callers can set the message and fail in one return.
bool report_file::fail(const std::string& why, std::string& error) const {
    error = "cannot write the " + option + " report to " + quote(path) + ": " + why;
    return false;
}

std::string prepare_reports(const std::vector<report_file*>& reports, const std::vector<std::string>& inputs) {
    for (std::size_t a = 0; a < reports.size(); ++a) {
        if (!reports[a]->wanted())
            continue;
        for (std::size_t b = a + 1; b < reports.size(); ++b) {
            if (!reports[b]->wanted())
                continue;
            if (reports[a]->identity() == reports[b]->identity() || same_file(reports[a]->given_path(), reports[b]->given_path()))
                return reports[a]->option_name() + " and " + reports[b]->option_name() + " both go to " +
                       (reports[b]->to_stdout() ? std::string("standard output (-)") : quote(reports[b]->given_path())) +
                       ": give each report a file of its own";
        }
        for (const std::string& input : inputs)
            if (!input.empty() && !reports[a]->to_stdout() && same_file(input, reports[a]->given_path()))
                return "the " + reports[a]->option_name() + " report would overwrite " + quote(input) + ", which the run reads";
    }
    for (report_file* r : reports) {
        std::string error;
        if (!r->prepare(error))
            return error;
    }
    return "";
}

// A failed report does not stop the ones after it; the messages are joined by line feeds, and ""
// means all were written.
std::string commit_reports(const std::vector<report_write>& writes) {
    std::string failed;
    for (const auto& [file, put] : writes) {
        std::string error;
        if (!file->commit(put, error))
            failed += (failed.empty() ? "" : "\n") + error;
    }
    return failed;
}

std::function<bool(std::FILE*)> stream_report(std::function<void(std::ostream&)> write) {
    return [write = std::move(write)](std::FILE* f) {
        stdio_buffer buffer(f);
        std::ostream out(&buffer);
        write(out);
        // This does not flush f, as stdio_buffer has no sync of its own; commit calls fflush
        // afterwards.
        out.flush();
        return out.good() && std::ferror(f) == 0;
    };
}

// With these ignored, a closed pipe or an exceeded file size limit makes the write fail with EPIPE
// or EFBIG instead of ending the process, so commit can clean up. The object must live for as long
// as reports are written.
report_write_signals::report_write_signals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_pipe);
    sigaction(SIGXFSZ, &ignore, &old_size);
}

report_write_signals::~report_write_signals() {
    sigaction(SIGPIPE, &old_pipe, nullptr);
    sigaction(SIGXFSZ, &old_size, nullptr);
}
