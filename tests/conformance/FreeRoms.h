#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "conformance/RomSet.h"
#include "tests/support/TestData.h"

// The free ROMs of the test data, the set the runner's own cases boot from; a folder that does not
// hold them fails the case, which then goes on with an empty set.
inline RomSet freeRoms() {
    std::string error;
    const std::optional<RomSet> roms = RomSet::inFolder(TestData::path("roms-free"), error);
    EXPECT_TRUE(roms) << error;
    return roms.value_or(RomSet{});
}
