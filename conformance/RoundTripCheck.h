#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conformance/BootedMachines.h"
#include "conformance/IndexedPicture.h"
#include "conformance/ProgramRunner.h"
#include "conformance/ScreenshotList.h"

struct RoundTripOptions {
    // See ProgramRunner.
    bool cutOnly = false;
    // Moves every run's points elsewhere; 0 keeps the points the run's name alone gives.
    uint64_t seed = 0;
};

// Holds a run against itself through saved states: the run goes once as usual, then again from the
// same state at READY with three round trips (save, a new machine, load, run on there) before its
// end. It passes when the second run ends as the first did: the same result, the same report cycle,
// for a picture run the same picture in every pixel, and the machine alike in its whole state where
// the run stops (StateDigest: a lost field that no result shows still differs there). A difference
// names the points and what differed.
class RoundTripCheck {
public:
    static constexpr size_t kPoints = 3;

    using Options = RoundTripOptions;

    // Runs in a worker process, on its copies of the booted machines.
    static RunOutcome program(ProgramRunner& runner, const ListedRun& run, const std::optional<ProgramImage>& image,
                              const Options& options = {});
    static RunOutcome picture(BootedMachines& machines, const std::string& folder, const PictureRun& picture,
                              const Options& options = {});

    // Where a run ending at run cycle `end` stops, ascending: from its name (and the seed) alone, so
    // the same run always stops at the same cycles and the runs of a list stop at every phase of a
    // line, a frame and an instruction; another seed reaches other phases. None lies in the last
    // `margin` cycles (all at 0 when the run is shorter).
    static std::vector<uint64_t> pointsFor(const std::string& name, uint64_t end, uint64_t margin,
                                           uint64_t seed = 0);

    // What differs between the run without and the run with round trips; empty when nothing does.
    static std::string difference(const RunOutcome& plain, const RunOutcome& tripped);
    static std::string pictureDifference(const IndexedPicture& plain, const IndexedPicture& tripped);
};
