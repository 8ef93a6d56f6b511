// A case that misses what it needs outside the repository is skipped, naming it, and fails where
// nothing may be skipped (tests/support/Prerequisite.h).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/Prerequisite.h"

namespace {

// Run only by the test below, in a process of its own (DISABLED_: GoogleTest runs it only when asked).
TEST(Prerequisite, DISABLED_WantsAToolNobodyHas) {
    SKIP_FOR_WANT_OF("brinvale-no-such-tool (nobody installs it)");
    ADD_FAILURE() << "the case went on past what it misses";
}

struct ChildRun {
    int status = -1;
    std::string output;
};

// This binary, running only the case above, with BRINVALE_REQUIRE_TESTDATA set or not. Its report
// goes nowhere but here: the skip it shows on purpose is no skip of the test run's.
ChildRun runTheCaseThatMisses(bool required) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = std::string("env -u GTEST_OUTPUT ") +
                                (required ? "BRINVALE_REQUIRE_TESTDATA=1 " : "-u BRINVALE_REQUIRE_TESTDATA ") + "'" +
                                self + "' --gtest_also_run_disabled_tests "
                                       "--gtest_filter=Prerequisite.DISABLED_WantsAToolNobodyHas 2>&1";
    ChildRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(Prerequisite, AMissingToolIsASkipThatNamesItOrAFailureWhereNothingMaySkip) {
    const ChildRun skipped = runTheCaseThatMisses(false);
    EXPECT_EQ(skipped.status, 0) << skipped.output;
    EXPECT_NE(skipped.output.find("missing: brinvale-no-such-tool (nobody installs it)"), std::string::npos)
        << skipped.output;
    EXPECT_NE(skipped.output.find("[  SKIPPED ] Prerequisite.DISABLED_WantsAToolNobodyHas"), std::string::npos)
        << skipped.output;

    const ChildRun failed = runTheCaseThatMisses(true);
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_NE(failed.output.find("missing: brinvale-no-such-tool (nobody installs it) (BRINVALE_REQUIRE_TESTDATA is "
                                 "set: nothing may be skipped)"),
              std::string::npos)
        << failed.output;
    EXPECT_NE(failed.output.find("[  FAILED  ] Prerequisite.DISABLED_WantsAToolNobodyHas"), std::string::npos)
        << failed.output;
    EXPECT_EQ(failed.output.find("went on past"), std::string::npos) << failed.output;
}

}  // namespace
