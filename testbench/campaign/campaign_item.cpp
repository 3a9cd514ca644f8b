#include "testbench/campaign/campaign_item.h"

campaign_item with_textbook(campaign_item item) {
    item.textbook = textbook_verdict_of(item.fault);
    item.memory_model = memory_fault_model(item.fault);
    return item;
}

campaign_item catalog_item(const catalog_entry& entry) {
    campaign_item item;
    item.name = entry.name;
    item.fault_class = entry.fault_class;
    item.fault = fault_text_of(entry.scenario_text);
    item.run = catalog_scenario(entry);
    item.expect = entry.expect;
    return with_textbook(std::move(item));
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
