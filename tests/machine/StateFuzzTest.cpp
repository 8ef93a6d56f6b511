/*
 * Runs the shared save-state fuzz loop as a single GoogleTest case.
 */
#include <gtest/gtest.h>

#include "tests/machine/StateFuzzRun.h"

namespace {

TEST(StateFuzz, DamagedFilesAreRefusedWithoutChangeOrLoadIntoARunnableMachine) { state_fuzz::feedDamagedFiles(); }

}  // namespace
