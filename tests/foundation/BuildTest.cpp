#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TestData.h"

// The suite reads public hardware data from the shared folder beside the checkout.
TEST(Foundation, TestDataFolderIsReachable) {
    EXPECT_TRUE(std::filesystem::exists(TestData::dir())) << TestData::dir();
}
