#pragma once
// Where a campaign keeps its judged runs while it goes: on disk, so that a
// campaign of any size holds in memory only its runs in progress and one
// place (16 bytes) per run, never the runs themselves.
//
// The store is an unnamed temporary file (in $TMPDIR, else /tmp) that goes
// away with the process. A run is written as it comes, in whatever order the
// runs end, at the position it has in the campaign; runs() reads them back
// in the campaign's order, skipping positions no run reached (a stopped
// campaign), as often as the reports ask.
//
// A stored run keeps what the reports show of it and nothing more (see
// report_form): its item without scenario, screen-line or status-cell
// expectations; its observation without screens or status cells. It is kept
// in its binary form (result_binary.h): texts keep their bytes exactly,
// durations their nanoseconds. A campaign that draws its HTML picture keeps
// each run's picture_form instead: its screens too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testbench/campaign/campaign_item.h"

// The part of a judged run that the matrix, its JSON and its JUnit show.
campaign_result report_form(const campaign_result& r);
// The report form with both screens and their reverse video, for the picture.
campaign_result picture_form(const campaign_result& r);

class result_store {
public:
    // A store for a campaign of `positions` runs; error says why when it could not be made.
    explicit result_store(std::size_t positions);
    ~result_store();
    result_store(const result_store&) = delete;
    result_store& operator=(const result_store&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

    // Keeps r's report form at position (< positions); false when the disk
    // would not take it (error() says why). A position is kept once.
    bool put(std::size_t position, const campaign_result& r);

    std::size_t positions() const { return places_.size(); }
    std::size_t stored() const { return stored_; }
    bool has(std::size_t position) const { return places_[position].size != 0; }

    // The stored runs in position order; valid while the store lives.
    campaign_runs runs() const;
    // Why a pass over runs() ended early (the temporary file would not read
    // back), "" when none did.
    const std::string& read_error() const { return read_error_; }

private:
    struct place {
        std::uint64_t offset = 0;
        std::uint32_t size = 0; // 0: nothing stored there
    };
    class cursor;

    int fd_ = -1;
    std::string error_;
    mutable std::string read_error_;
    std::vector<place> places_;
    std::uint64_t end_ = 0;
    std::size_t stored_ = 0;
};
