#pragma once

// Where a test finds the test data (free ROMs, media, test programs, processor vectors): the folder
// the build was configured with, unless BRINVALE_TESTDATA_DIR in the environment points elsewhere (a
// folder that is not there shows what a clone without the data meets).
//
// A case that reads the data is named in its folder's testdata.cmake, whose CTest entry skips it,
// naming the paths, where the data is absent. The folder's own entry runs every other case with
// BRINVALE_TESTDATA_UNLISTED set to that file's path, and a case there that asks for the data fails
// at once, data or no data: a case left out of the list shows in the first run, not only in a clone.
// The failure is an exception, which GoogleTest reports as the case's failure; the fuzz programs,
// which share these helpers, never run with the variable set.

#include <cstdlib>
#include <stdexcept>
#include <string>

class TestData {
public:
    static std::string dir() {
        if (const char* listing = std::getenv("BRINVALE_TESTDATA_UNLISTED"); listing != nullptr && *listing != '\0') {
            throw std::logic_error(std::string("this case reads the test data but is not named in ") + listing +
                                   " (brinvale_testdata_cases): there it is skipped, not failed, where the data is "
                                   "absent");
        }
        const char* chosen = std::getenv("BRINVALE_TESTDATA_DIR");
        return chosen != nullptr && *chosen != '\0' ? chosen : BRINVALE_CONFIGURED_TESTDATA_DIR;
    }

    // `relative` below the data's folder, e.g. "media/testdisk.d64".
    static std::string path(const std::string& relative) { return dir() + "/" + relative; }
};
