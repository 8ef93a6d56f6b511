#pragma once

// What a case needs that the repository does not hold and a developer's machine may lack: a tool on
// the PATH, an X server, a driver SDL was built with, a program the build makes. A case that does not
// find it is skipped, naming what is missing (./test.sh lists every skipped case at its end), so the
// rest still runs there; with BRINVALE_REQUIRE_TESTDATA set (CI, whose machine has all that
// tools/install-deps.sh installs) it fails instead, so a missing tool never turns a run green. The
// test data itself is asked for through TestData.h and the CTest entries of testdata.cmake.
//
//   if (!onPath("cc1541")) SKIP_FOR_WANT_OF("cc1541 (tools/install-deps.sh installs it)");

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

struct Prerequisite {
    // Nothing may be skipped.
    static bool required() {
        const char* value = std::getenv("BRINVALE_REQUIRE_TESTDATA");
        return value != nullptr && *value != '\0';
    }
};

// Skips the case (returns from the calling function), or fails it where nothing may be skipped.
#define SKIP_FOR_WANT_OF(missing)                                                                       \
    do {                                                                                                \
        const std::string brinvaleMissing_ = (missing);                                                 \
        if (Prerequisite::required())                                                                   \
            GTEST_FAIL() << "missing: " << brinvaleMissing_                                             \
                         << " (BRINVALE_REQUIRE_TESTDATA is set: nothing may be skipped)";              \
        GTEST_SKIP() << "missing: " << brinvaleMissing_;                                                \
    } while (false)
