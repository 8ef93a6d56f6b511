/*
 * Expects a PAL machine to boot to ready with a positive result, and the version text to start
 * with a fixed prefix.
 */
#include <gtest/gtest.h>

#include <string>

#include "machine/MachineTestSupport.h"
#include "program/ProgramOptions.h"

namespace {

TEST(EarlyProgram, BootsTheFreeRomsToReady) {
    BootedMachine machine("PAL");
    EXPECT_GT(machine.bootToReady(300), 0);
}

TEST(EarlyProgram, VersionTextIsItsOwn) {
    const std::string text = ProgramOptions::versionText();
    EXPECT_EQ(text.rfind("Brinvale early v0.8.1-alpha built ", 0), 0u) << text;
}

}  // namespace
