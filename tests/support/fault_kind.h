#pragma once
// The kind of a catalog fault by its name, for tests that build fault values.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "faults/fault_text.h"

inline std::uint8_t kind_of(std::string_view name) {
    for (std::size_t k = 0; k < fault_catalog().size(); ++k)
        if (fault_catalog()[k].name == name)
            return static_cast<std::uint8_t>(k);
    ADD_FAILURE() << "no fault kind " << name;
    return 0;
}
