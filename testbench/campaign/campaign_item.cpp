#include "testbench/campaign/campaign_item.h"

campaign_item catalog_item(const catalog_entry& entry) {
    return {entry.name, entry.fault_class, fault_text_of(entry.scenario_text), catalog_scenario(entry), entry.expect};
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
