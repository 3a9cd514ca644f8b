#pragma once
// Names the rows of a parameterised test after their `name` field, so that a
// failure names the case:  INSTANTIATE_TEST_SUITE_P(card, x, Values(...), case_name{});
// Give the row type a PrintTo that prints its name too, or GoogleTest lists
// the row as raw bytes:  void PrintTo(const row& r, std::ostream* os) { *os << r.name; }
#include <gtest/gtest.h>

#include <string>

struct case_name {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& row) const {
        return std::string(row.param.name);
    }
};
