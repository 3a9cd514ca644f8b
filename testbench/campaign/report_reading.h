#pragma once
// A campaign's JSON report read back, bounded, for `testbench campaign
// merge`: a run at a time, never more of it held than a report of that
// many runs could need.
//
// - A report is opened once. A regular file is read where it is, as often
//   as the merge goes over it; anything else (a pipe, /dev/stdin) is read
//   once into an unnamed temporary file and read again from there. A
//   directory is refused, and so is a file larger than LARGEST_REPORT (far
//   more than the report of the largest campaign) before any of it is read.
// - While it is read, each run may take LARGEST_RUN bytes (a run's report
//   is a few kilobytes) and everything but the runs LARGEST_REST together;
//   the reading stops at the first byte past either, so that one long
//   value (a gigabyte string under a key no report has) costs nothing.
// - Every message names the report's path, made visible (words.h).
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

inline constexpr std::uint64_t LARGEST_RUN = 256u << 10;
inline constexpr std::uint64_t LARGEST_REST = 4u << 20;
inline constexpr std::uint64_t LARGEST_REPORT = std::uint64_t{4} << 30;

class report_input {
public:
    report_input() = default;
    ~report_input();
    report_input(const report_input&) = delete;
    report_input& operator=(const report_input&) = delete;
    report_input(report_input&& other) noexcept;
    report_input& operator=(report_input&&) = delete;

    // Opens path (a temporary copy of it when it is no regular file); false with error set when it cannot be read.
    bool open(const std::string& path, std::string& error);

    const std::string& path() const { return path_; }
    // The path as messages show it: in quotes, made visible.
    std::string shown() const;
    std::uint64_t size() const { return size_; }
    // Whether other is the same file opened again (the same report given twice).
    bool same_as(const report_input& other) const { return device_ == other.device_ && inode_ == other.inode_; }
    int fd() const { return fd_; }

private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t device_ = 0, inode_ = 0;
};

// visit sees each element of "runs" in order (and may stop the reading with
// an error); the document comes back without its runs, classes and
// textbook comparison. False with error set when the report is not such a
// document, breaks a bound or cannot be read.
using run_visit = std::function<bool(const nlohmann::json& run, std::string& error)>;
bool read_report(const report_input& in, const run_visit& visit, nlohmann::json& rest, std::string& error);
