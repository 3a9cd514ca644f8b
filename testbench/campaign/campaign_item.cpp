/*
 * Makes campaign items from catalog entries and lets reports walk the judged runs. A catalog
 * source holds only positions in the catalog and builds an item when asked; a shard maps its own
 * positions onto those of the source it owns. On the reading side, campaign_runs hides whether
 * runs sit in a vector or come from a cursor, and a null current run marks the end in both cases.
 */
#include "testbench/campaign/campaign_item.h"

#include <algorithm>

campaign_item with_textbook(campaign_item item, const fault_placement* fault) {
    item.textbook = fault == nullptr ? std::nullopt : textbook_verdict_of(fault->fault);
    item.memory_model = fault == nullptr ? std::string() : memory_fault_model(fault->fault);
    return item;
}

campaign_item with_textbook(campaign_item item) {
    item.textbook = textbook_verdict_of(item.fault);
    item.memory_model = memory_fault_model(item.fault);
    return item;
}

campaign_item catalog_item(const catalog_entry& entry) {
    campaign_item item;
    item.name = entry.name;
    item.fault_class = entry.fault_class;
    item.fault = entry.broken;
    item.run = catalog_scenario(entry);
    item.expect = entry.expect;
    // An entry without a fault placement passes nullptr, which leaves the textbook verdict and
    // memory model empty.
    return with_textbook(std::move(item), entry.fault ? &*entry.fault : nullptr);
}

std::vector<campaign_item> catalog_items() {
    std::vector<campaign_item> items;
    for (const catalog_entry& e : fault_catalog_entries())
        items.push_back(catalog_item(e));
    return items;
}

std::string expected_summary(const campaign_item& item) {
    return item.expect ? expected_summary(*item.expect) : std::string("(observed only)");
}

namespace {

// Entries of the catalog by their place in it.
class catalog_items_source final : public item_source {
public:
    explicit catalog_items_source(std::vector<std::size_t> picked) : picked_(std::move(picked)) {}
    std::size_t size() const override { return picked_.size(); }
    campaign_item make(std::size_t i) override { return catalog_item(fault_catalog_entries()[picked_[i]]); }

private:
    std::vector<std::size_t> picked_;
};

} // namespace

catalog_pick catalog_source(const std::vector<std::string>& only) {
    const std::vector<catalog_entry>& entries = fault_catalog_entries();
    std::vector<std::size_t> picked;
    if (only.empty()) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            picked.push_back(i);
    }
    // A name given twice is picked twice, and the first unknown one ends the search with null
    // items, so callers check those before use.
    for (const std::string& name : only) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const catalog_entry& e) { return e.name == name; });
        if (it == entries.end())
            return {nullptr, "no scenario \"" + name + "\" in the catalog (testbench faults lists them)"};
        picked.push_back(static_cast<std::size_t>(it - entries.begin()));
    }
    return {std::make_unique<catalog_items_source>(std::move(picked)), ""};
}

shard_items::shard_items(std::unique_ptr<item_source> whole, std::size_t k, std::size_t count)
    : whole_(std::move(whole)), k_(k), count_(count) {}

std::size_t shard_items::size() const {
    const std::size_t n = whole_->size();
    // The guard keeps the unsigned n - k_ from wrapping when the shard gets nothing. With n = 10
    // and 4 shards, shard 2 holds positions 1, 5 and 9: (10 - 2) / 4 + 1 = 3.
    return n < k_ ? 0 : (n - k_) / count_ + 1;
}

campaign_item shard_items::make(std::size_t i) { return whole_->make(whole_position(i)); }

// ---- the judged runs ------------------------------------------------------------

campaign_runs::campaign_runs(const std::vector<campaign_result>& results) : vector_(&results), count_(results.size()) {}

// A pass ends when its cursor does; count serves size(), empty() and the early return in begin().
campaign_runs::campaign_runs(std::size_t count, std::function<std::unique_ptr<result_cursor>()> cursors)
    : count_(count), cursors_(std::move(cursors)) {}

campaign_runs::iterator campaign_runs::begin() const {
    iterator it;
    if (vector_ != nullptr) {
        it.vector_ = vector_;
        it.current_ = vector_->empty() ? nullptr : &vector_->front();
        return it;
    }
    if (count_ == 0 || !cursors_)
        return it;
    it.cursor_ = cursors_();
    // On the heap, so that current_ still points at the run after the iterator is moved.
    it.read_ = std::make_unique<campaign_result>();
    // Reads the first run; a cursor with none leaves the iterator equal to end().
    ++it;
    return it;
}

campaign_runs::iterator& campaign_runs::iterator::operator++() {
    if (vector_ != nullptr) {
        ++index_;
        current_ = index_ < vector_->size() ? &(*vector_)[index_] : nullptr;
        return *this;
    }
    // Each step overwrites the same campaign_result, so a reference to the previous run does not
    // keep its contents.
    current_ = cursor_ && cursor_->next(*read_) ? read_.get() : nullptr;
    return *this;
}
