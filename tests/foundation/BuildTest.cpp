#include <gtest/gtest.h>

#include <filesystem>

// The suite reads public hardware data from the shared folder beside the checkout.
TEST(Foundation, TestDataFolderIsReachable) {
    EXPECT_TRUE(std::filesystem::exists(BRINVALE_TESTDATA_DIR)) << BRINVALE_TESTDATA_DIR;
}
