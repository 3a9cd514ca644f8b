#pragma once
// The report files of a run, a campaign or a merge: one writer for all. Each
// is checked before the run, so that a bad path costs no run, and written
// after it whole or not at all: into a temporary file beside the report,
// made only when the report is written and renamed into place once
// complete, so that a run that fails or is stopped (even killed) leaves the
// report that was there (or none), never a part of one, and a write that
// fails (a full disk, ulimit -f) removes its temporary file and names the
// report's path. "-" is standard output. A path that is not a regular file
// (a terminal, /dev/null, a pipe) is written as it is: renaming onto it
// would replace it.
//
// While reports are written, SIGPIPE and SIGXFSZ are ignored
// (report_write_signals): a reader gone from standard output ends what goes
// there, not the process, and a file past its size limit fails its write
// with EFBIG, told like any other write error.
#include <csignal>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class report_file {
public:
    // option_name names the report in messages ("--json"); "" as the path: not wanted.
    report_file(std::string option_name, std::string file_path) : option(std::move(option_name)), path(std::move(file_path)) {}
    ~report_file();
    report_file(const report_file&) = delete;
    report_file& operator=(const report_file&) = delete;

    bool wanted() const { return !path.empty(); }
    bool to_stdout() const { return path == "-"; }
    const std::string& option_name() const { return option; }
    const std::string& given_path() const { return path; }

    // Checks that the report can be written: its folder takes a new file, or
    // the file that is not a regular one can be written (nothing to do for
    // standard output or a report not wanted); false with error set when not.
    // Leaves nothing behind.
    bool prepare(std::string& error);
    // Writes the report with put, then puts it in place; on failure nothing
    // of it is left, and the file that was there stays.
    bool commit(const std::function<bool(std::FILE*)>& put, std::string& error);
    // The file this report goes to, to tell two reports apart: "-" for standard output.
    std::string identity() const;

private:
    bool fail(const std::string& why, std::string& error) const;
    bool make_temporary(std::string& error);
    void drop_temporary();

    std::string option, path;
    std::string target;    // the file the report becomes: path, or where its link points
    std::string temporary; // "" once renamed or when not used
    bool direct = false;   // written in place: not a regular file
};

// Readies the reports wanted, none over another or over one of inputs (the
// files the run reads); "" when all are ready, else what stands in the way.
std::string prepare_reports(const std::vector<report_file*>& reports, const std::vector<std::string>& inputs);

// A report and what writes it.
using report_write = std::pair<report_file*, std::function<bool(std::FILE*)>>;

// Writes each report wanted; "" when all were written, else one line for each that was not.
std::string commit_reports(const std::vector<report_write>& writes);

// A report made on a std::ostream, as commit's put: true when every byte was taken.
std::function<bool(std::FILE*)> stream_report(std::function<void(std::ostream&)> write);

// For as long as it lives, SIGPIPE and SIGXFSZ are ignored (see above);
// then they are as they were. A process that forks workers or stations
// from inside one passes the ignoring on: those that exec a program of
// their own set SIGPIPE back.
class report_write_signals {
public:
    report_write_signals();
    ~report_write_signals();
    report_write_signals(const report_write_signals&) = delete;
    report_write_signals& operator=(const report_write_signals&) = delete;

private:
    struct sigaction old_pipe {}, old_size {};
};
