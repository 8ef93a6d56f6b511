#include <gtest/gtest.h>

#include "tests/machine/StateFuzzRun.h"

namespace {

// The same damaged files on the early program, whose CIA chunks carry other fields.
TEST(StateFuzz, DamagedFilesAreRefusedWithoutChangeOrLoadIntoARunnableMachine) { state_fuzz::feedDamagedFiles(); }

}  // namespace
