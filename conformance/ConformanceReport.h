#pragma once

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "conformance/ProgramRunner.h"
#include "conformance/RunList.h"

// What the runner prints: a line a run (pass, FAIL $xx, a picture's FAIL with its differing pixels,
// timeout, skip), optionally the failing run's screen, then a table per top folder and the closing count.
class ConformanceReport {
public:
    ConformanceReport(std::ostream& out, bool showScreens) : out(out), showScreens(showScreens) {}

    // `exemptReason` not empty: the run is listed as one that cannot pass on these ROMs or at all, for
    // the reason given (its list's label first), so failing it counts as a skip.
    void add(const ListedRun& run, const RunOutcome& outcome, const std::string& exemptReason);
    void printSummary() const;

    static std::string lineFor(const ListedRun& run, const RunOutcome& outcome, const std::string& exemptReason);

    // Every run's name and whether it passed, in the order they were added.
    const std::vector<std::pair<std::string, bool>>& results() const { return passes; }
    size_t passed() const { return totals.passed; }
    size_t failed() const { return totals.failed; }
    size_t skipped() const { return totals.skipped; }

private:
    struct Count {
        size_t passed = 0;
        size_t failed = 0;
        size_t skipped = 0;
    };
    std::ostream& out;
    bool showScreens;
    std::map<std::string, Count> byFolder;
    Count totals;
    std::vector<std::pair<std::string, bool>> passes;
};
