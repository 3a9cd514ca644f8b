#pragma once
// One scenario of a campaign, and what came of it once it ran and was judged.
#include <optional>
#include <string>
#include <vector>

#include "testbench/campaign/catalog.h"
#include "testbench/campaign/observation.h"
#include "testbench/campaign/textbook_tests.h"
#include "testbench/scenario/scenario.h"

struct campaign_item {
    std::string name;
    std::string fault_class;
    std::string fault;                     // what is broken, as text
    scenario run;
    std::optional<expected_outcome> expect; // nullopt: reported as observed only
    // For a memory fault, what the textbook March tests make of it and its
    // fault model (textbook_tests.h); nullopt and "" for any other.
    std::optional<textbook_verdict> textbook;
    std::string memory_model;
};

// The item with its textbook verdict and memory fault model filled in from its fault.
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
