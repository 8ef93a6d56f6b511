// Every input a fuzz target once failed on, kept under tests/fuzz/regressions/<target>/, replayed
// through the same target in the normal test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTargets.h"

namespace {

namespace fs = std::filesystem;

#ifdef BRINVALE_EARLY
// Each name is both the folder under tests/fuzz/regressions and the suffix of the test's name, so
// renaming a row without its folder leaves that folder's inputs unreplayed.
const fuzz::Target kTargets[] = {
    {"state_early", fuzz::runState, fuzz::seedState},
    {"state_parse_early", fuzz::runStateChunks, fuzz::seedStateChunks},
    {"state_video_early", fuzz::runState, fuzz::seedStateVideo},
    {"disk_parse_early", fuzz::runDiskParse, fuzz::seedDisk},
    {"cartridge_parse_early", fuzz::runCartridgeParse, fuzz::seedCartridge},
    {"program_parse_early", fuzz::runProgramParse, fuzz::seedProgram},
};
#else
// Rows may share functions: state and state_video both run runState and differ in their seeds and
// their regression folder. Names must stay unique, since they tell the tests apart.
const fuzz::Target kTargets[] = {
    {"cartridge", fuzz::runCartridge, fuzz::seedCartridge}, {"tap", fuzz::runTap, fuzz::seedTap},
    {"t64", fuzz::runT64, fuzz::seedT64},                   {"program", fuzz::runProgram, fuzz::seedProgram},
    {"disk", fuzz::runDisk, fuzz::seedDisk},                {"ide64", fuzz::runIde64, fuzz::seedIde64},
    {"state", fuzz::runState, fuzz::seedState},             {"config", fuzz::runConfig, fuzz::seedConfig},
    {"monitor", fuzz::runMonitor, fuzz::seedMonitor},
    {"cartridge_parse", fuzz::runCartridgeParse, fuzz::seedCartridge},
    {"tap_parse", fuzz::runTapParse, fuzz::seedTap},
    {"t64_parse", fuzz::runT64Parse, fuzz::seedT64},
    {"program_parse", fuzz::runProgramParse, fuzz::seedProgram},
    {"disk_parse", fuzz::runDiskParse, fuzz::seedDisk},
    {"ide64_parse", fuzz::runIde64Parse, fuzz::seedIde64},
    {"state_parse", fuzz::runStateChunks, fuzz::seedStateChunks},
    {"state_video", fuzz::runState, fuzz::seedStateVideo},
    {"monitor_parse", fuzz::runMonitorParse, fuzz::seedMonitor},
};
#endif

std::vector<fs::path> regressionsOf(const char* target) {
    std::vector<fs::path> files;
    const fs::path folder = fs::path(BRINVALE_SOURCE_DIR) / "tests/fuzz/regressions" / target;
    std::error_code error;
    // With the error code passed in, a folder that does not exist gives an empty range instead of
    // an exception, so such a target comes back with no files.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting replays the inputs in the same order each time,
    // which matters to targets that keep a machine from one input to the next.
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzRegressions : public testing::TestWithParam<fuzz::Target> {};

TEST_P(FuzzRegressions, ReplayWithoutFault) {
    const std::vector<fs::path> files = regressionsOf(GetParam().name);
    // Nothing to replay passes, but is said: an input kept under a misspelt folder is never replayed.
    // Through C's stdout: the targets silence the C++ streams.
    if (files.empty()) {
        std::printf("[   NOTE   ] the target %s has no regression inputs (tests/fuzz/regressions/%s/)\n",
                    GetParam().name, GetParam().name);
    }
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        // The target gets only a span, so these bytes must outlive the call. There is no result to
        // check: a fault aborts the process, and returning is the pass.
        const fuzz::Bytes input = fuzz::readBytes(file.string());
        GetParam().run(input);
    }
}

// The target's own seeds (a few of them) go through without fault: the targets still fit the code.
TEST_P(FuzzRegressions, SeedsRunWithoutFault) {
    // The folder is named after the target because several targets share one seed writer; it goes
    // with the scratch folder at exit.
    const std::string folder = fuzz::scratch().file(std::string("seeds-") + GetParam().name);
    fs::create_directories(folder);
    GetParam().writeSeeds(folder);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    // Unlike missing regressions, a seed writer that leaves nothing behind is a failure.
    ASSERT_FALSE(files.empty());
    // Spreads the runs over the sorted list: 5 files give step 1 and all run, 40 give step 5 and 8
    // run, and at most 15 ever do. The minimum of 1 keeps the loop advancing when there are fewer
    // than 8.
    const size_t step = std::max<size_t>(1, files.size() / 8);
    for (size_t i = 0; i < files.size(); i += step) {
        SCOPED_TRACE(files[i].string());
        GetParam().run(fuzz::readBytes(files[i].string()));
    }
}

// Makes both tests once per row, as in Targets/FuzzRegressions.ReplayWithoutFault/tap. GoogleTest
// accepts only letters, digits and underscores in the suffix, which limits the names in kTargets.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<fuzz::Target>& info) { return std::string(info.param.name); });

}  // namespace
