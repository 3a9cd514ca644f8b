#pragma once
// One scenario of a campaign, and what came of it once it ran and was judged;
// where a campaign's items come from, and the judged runs as the reports go
// over them.
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testbench/campaign/catalog.h"
#include "testbench/campaign/observation.h"
#include "testbench/campaign/textbook_tests.h"
#include "testbench/scenario/scenario.h"

struct campaign_item {
    std::string name;
    std::string fault_class;
    std::string fault;                     // what is broken, as the reports say it
    scenario run;
    std::optional<expected_outcome> expect; // nullopt: reported as observed only
    // For a memory fault, what the textbook March tests make of it and its
    // fault model (textbook_tests.h); nullopt and "" for any other.
    std::optional<textbook_verdict> textbook;
    std::string memory_model;
};

// The item with its textbook verdict and memory fault model filled in from
// its fault: from the fault it was made with (nullptr: none), or from its
// fault's text, for an item read back from a report.
campaign_item with_textbook(campaign_item item, const fault_placement* fault);
campaign_item with_textbook(campaign_item item);

struct campaign_result {
    campaign_item item;
    observed_outcome observed;
    std::vector<std::string> differences; // empty when it matches (or has no expectation)
    bool matches() const { return observed.ran && differences.empty(); }
};

// A catalog entry as a campaign item.
campaign_item catalog_item(const catalog_entry& entry);

// The catalog's entries as campaign items, in catalog order.
std::vector<campaign_item> catalog_items();

// What the item expects, in one line: expected_summary of its expectation,
// "(observed only)" when it has none.
std::string expected_summary(const campaign_item& item);

// ---- where the items come from ----------------------------------------------

// A campaign's items, made one at a time as they are wanted, so that a
// campaign of any size holds only those it is running. The worker pool makes
// each item in the campaign's process (to judge its run) and again in the
// worker that runs it (for its scenario). Any position may be asked for at
// any time; ascending positions are the cheap way (random faults are drawn
// one after the other from their seed), and the pool asks for them so.
class item_source {
public:
    virtual ~item_source() = default;
    virtual std::size_t size() const = 0;
    // The item at position i, 0 <= i < size().
    virtual campaign_item make(std::size_t i) = 0;
};

// Items already made.
class listed_items final : public item_source {
public:
    explicit listed_items(std::vector<campaign_item> items) : items_(std::move(items)) {}
    std::size_t size() const override { return items_.size(); }
    campaign_item make(std::size_t i) override { return items_[i]; }

private:
    std::vector<campaign_item> items_;
};

// The fault catalog, or the entries of it named (in the order named). The
// error names the first name the catalog does not have.
struct catalog_pick {
    std::unique_ptr<item_source> items;
    std::string error;
};
catalog_pick catalog_source(const std::vector<std::string>& only = {});

// Shard k (1 .. count) of a campaign of n items: the items at positions
// k-1, k-1+count, k-1+2*count, ... Every shard gets items of every part of
// the campaign, and the count shards together hold each item exactly once.
class shard_items final : public item_source {
public:
    shard_items(std::unique_ptr<item_source> whole, std::size_t k, std::size_t count);
    std::size_t size() const override;
    campaign_item make(std::size_t i) override;
    // The position in the whole campaign of this shard's item i.
    std::size_t whole_position(std::size_t i) const { return k_ - 1 + i * count_; }

private:
    std::unique_ptr<item_source> whole_;
    std::size_t k_, count_;
};

// ---- the judged runs, as the reports read them --------------------------------

// One judged run at a time, from the first.
class result_cursor {
public:
    virtual ~result_cursor() = default;
    // The next run into r; false after the last.
    virtual bool next(campaign_result& r) = 0;
};

// The judged runs of a campaign in the campaign's order, for the reports to
// go over as many times as they need: the runs of a vector, or those of a
// campaign too large to hold, read back one at a time from where it keeps
// them (result_store.h). A range: `for (const campaign_result& r : runs)`.
class campaign_runs {
public:
    // The runs of a vector that outlives this.
    campaign_runs(const std::vector<campaign_result>& results); // not explicit: a vector of runs is a campaign's runs
    // count runs, each pass read through a cursor made afresh.
    campaign_runs(std::size_t count, std::function<std::unique_ptr<result_cursor>()> cursors);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    class iterator {
    public:
        using value_type = campaign_result;
        using difference_type = std::ptrdiff_t;
        const campaign_result& operator*() const { return *current_; }
        const campaign_result* operator->() const { return current_; }
        iterator& operator++();
        bool operator==(std::default_sentinel_t) const { return current_ == nullptr; }

    private:
        friend class campaign_runs;
        const std::vector<campaign_result>* vector_ = nullptr;
        std::size_t index_ = 0;
        std::unique_ptr<result_cursor> cursor_;
        std::unique_ptr<campaign_result> read_;
        const campaign_result* current_ = nullptr;
    };
    iterator begin() const;
    std::default_sentinel_t end() const { return {}; }

private:
    const std::vector<campaign_result>* vector_ = nullptr;
    std::size_t count_ = 0;
    std::function<std::unique_ptr<result_cursor>()> cursors_;
};
