#pragma once
// The report files of a run. Each is checked before the run, so that a bad
// path costs no run, and written after it whole or not at all: into a
// temporary file beside the report, renamed into place once complete, so
// that a run that fails or is stopped leaves the report that was there (or
// none), never a part of one. "-" is standard output. A path that is not a
// regular file (a terminal, /dev/null, a pipe) is written as it is: renaming
// onto it would replace it.
#include <cstdio>
#include <functional>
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

    // Makes the temporary file ready (nothing to do for standard output or a
    // report not wanted); false with error set when the report cannot be written.
    bool prepare(std::string& error);
    // Writes the report with put, then puts it in place.
    bool commit(const std::function<bool(std::FILE*)>& put, std::string& error);
    // The file this report goes to, to tell two reports apart: "-" for standard output.
    std::string identity() const;

private:
    bool fail(const std::string& why, std::string& error) const;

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
