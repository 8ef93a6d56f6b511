/*
 * Turns run outcomes into printed lines and tallies. add() prints the line from lineFor(), then
 * counts the run both for its top folder and in the totals, which printSummary() later sets out as
 * a table. An exempt reason turns any outcome but a pass into a skip, in the line and in the
 * counts alike.
 */
#include "conformance/ConformanceReport.h"

#include <cstdio>
#include <sstream>

namespace {

std::string hexByte(uint8_t value) {
    // Room for the dollar sign, two digits and the terminating zero.
    char text[4];
    std::snprintf(text, sizeof text, "$%02x", value);
    return text;
}

// "a/b/c" is counted under "a"; a path without a slash goes under ".".
std::string topFolder(const std::string& path) {
    const size_t slash = path.find('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

std::string ConformanceReport::lineFor(const ListedRun& run, const RunOutcome& outcome,
                                       const std::string& exemptReason) {
    using Status = RunOutcome::Status;
    std::string verdict;
    switch (outcome.status) {
        case Status::Pass: return "pass " + run.name() + (outcome.detail.empty() ? "" : " (" + outcome.detail + ")");
        // A picture comparison has no result byte to show, so its verdict carries no hex value.
        case Status::Fail: verdict = outcome.picture ? std::string("FAIL") : "FAIL " + hexByte(outcome.value); break;
        case Status::Timeout: verdict = "timeout"; break;
        case Status::Skip: return "skip " + run.name() + " (" + outcome.detail + ")";
        case Status::Error: verdict = "FAIL ---"; break;
    }
    std::string line;
    if (!exemptReason.empty()) {
        // The real verdict stays visible, as in "skip name (reason; here FAIL $ff)", but the
        // outcome's own detail is left out.
        line = "skip " + run.name() + " (" + exemptReason + "; here " + verdict + ")";
    } else {
        line = verdict + " " + run.name();
        if (!outcome.detail.empty()) line += " (" + outcome.detail + ")";
    }
    return line;
}

void ConformanceReport::add(const ListedRun& run, const RunOutcome& outcome, const std::string& exemptReason) {
    out << lineFor(run, outcome, exemptReason) << '\n';
    const bool passed = outcome.status == RunOutcome::Status::Pass;
    // An exempt run that passes anyway still counts as passed.
    const bool skipped = outcome.status == RunOutcome::Status::Skip || (!passed && !exemptReason.empty());
    Count& folder = byFolder[topFolder(run.path)];
    for (Count* count : {&folder, &totals}) {
        if (passed) {
            ++count->passed;
        } else if (skipped) {
            ++count->skipped;
        } else {
            ++count->failed;
        }
    }
    if (!passed && !skipped && showScreens && !outcome.screen.empty()) {
        std::istringstream screen(outcome.screen);
        for (std::string row; std::getline(screen, row);) out << "    | " << row << '\n';
    }
    // Skipped runs get no entry, so results() holds just those counted as passed or failed.
    if (!skipped) passes.emplace_back(run.name(), passed);
    out.flush();
}

void ConformanceReport::printSummary() const {
    char line[96];
    std::snprintf(line, sizeof line, "%-12s %8s %8s %8s", "folder", "passed", "run", "skipped");
    out << '\n' << line << '\n';
    for (const auto& [folder, count] : byFolder) {
        // The "run" column leaves skips out: 3 passed, 1 failed and 2 skipped print as 3, 4 and 2.
        std::snprintf(line, sizeof line, "%-12s %8zu %8zu %8zu", folder.c_str(), count.passed,
                      count.passed + count.failed, count.skipped);
        out << line << '\n';
    }
    std::snprintf(line, sizeof line, "%-12s %8zu %8zu %8zu", "all", totals.passed, totals.passed + totals.failed,
                  totals.skipped);
    out << line << "\n\n";
    out << totals.passed << " passed, " << totals.failed << " failed, " << totals.skipped << " skipped\n";
    out.flush();
}
