#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "conformance/ProgramRunner.h"

// Runs jobs in child processes, a given number at once. Each child is a copy of this process that takes
// jobs one after another (a job must not count on what an earlier one left in its process). A machine
// that crashes or hangs ends its own run only: a child that outlives a job's time limit is killed and
// that run reported as an error, and so is one that dies of a signal; a fresh copy takes its place.
class ParallelRuns {
public:
    struct Job {
        std::function<RunOutcome()> work;  // runs in the child
        double timeLimitSeconds = 0;       // wall clock; 0 for none
    };
    using Done = std::function<void(size_t index, const RunOutcome& outcome)>;

    // Starts the jobs in `launchOrder` (indexes into `jobs`), at most `parallel` at a time, and calls
    // `done` in this process as each ends.
    static void run(const std::vector<Job>& jobs, const std::vector<size_t>& launchOrder, unsigned parallel,
                    const Done& done);

    // The text form a child sends its outcome in, and back.
    static std::string encode(const RunOutcome& outcome);
    static RunOutcome decode(const std::string& text);
};
