#include "testbench/reports/report_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "faults/words.h"

namespace {

std::string errno_text() { return std::strerror(errno); }

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

report_file::~report_file() {
    if (!temporary.empty())
        unlink(temporary.c_str());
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
        if (!S_ISREG(st.st_mode)) {
            direct = true;
            return access(target.c_str(), W_OK) == 0 || fail(errno_text(), error);
        }
    }
    const std::size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = dir + (slash == std::string::npos ? "/." : ".") + base + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return fail(errno_text(), error);
    temporary = pattern;
    // The mode a new file would have, or the one the report had.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~mask));
    ::close(fd);
    return true;
}

bool report_file::commit(const std::function<bool(std::FILE*)>& put, std::string& error) {
    if (!wanted())
        return true;
    if (to_stdout())
        return (put(stdout) && std::fflush(stdout) == 0) || fail(errno_text(), error);
    const std::string& file = direct ? target : temporary;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr)
        return fail(errno_text(), error);
    errno = 0;
    const bool good = put(f) && std::fflush(f) == 0 && std::ferror(f) == 0;
    const int write_errno = errno;
    if (std::fclose(f) != 0 || !good) {
        errno = write_errno != 0 ? write_errno : errno;
        return fail(errno != 0 ? errno_text() : "the write was cut short", error);
    }
    if (direct)
        return true;
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(errno_text(), error);
    temporary.clear();
    return true;
}

std::string report_file::identity() const {
    if (to_stdout())
        return "-";
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? path : p.string();
}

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

std::string commit_reports(const std::vector<report_write>& writes) {
    std::string failed;
    for (const auto& [file, put] : writes) {
        std::string error;
        if (!file->commit(put, error))
            failed += (failed.empty() ? "" : "\n") + error;
    }
    return failed;
}
