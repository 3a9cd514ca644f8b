#pragma once
// Names each row of a parameterised test after its `name` field, so that a
// failure names the case.
#include <gtest/gtest.h>

#include <string>

struct row_name {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};
