/*
 * Runs a program or picture test once undisturbed, then again with save-and-load round trips on
 * the way, and reports any difference between the two. program() and picture() each build two
 * callbacks, one that runs with given points and one that compares with the undisturbed run, and
 * hand them to verdict(). The undisturbed run has to come first, because its length decides where
 * pointsFor() puts the points. verdict() repeats the run with fewer points when something differs,
 * to name the point responsible.
 */
#include "conformance/RoundTripCheck.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>

#include "conformance/PictureCapture.h"
#include "conformance/StateDigest.h"
#include "conformance/TextFile.h"

namespace {

using Clock = std::chrono::steady_clock;

// A picture run's points lie this far before its end at least: two PAL frames and two lines, so that
// the picture at the end is drawn wholly by the machine that loaded the last state.
constexpr uint64_t kPictureMargin = 2 * 312 * 63 + 2 * 65;
// The last point falls within this many cycles of the end (about four frames), where a test measures.
constexpr uint64_t kNearEnd = 80000;

// 64-bit FNV-1a. The cast to uint8_t makes characters above 127 hash alike whether char is signed
// or not, so a name gives the same points on every platform.
uint64_t nameHash(const std::string& name) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : name) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// The SplitMix64 step: it spreads neighbouring inputs over the whole 64-bit range, which lets
// pointsFor() draw separate values from hash, hash + 1 and hash + 2.
uint64_t mix(uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

const char* statusName(RunOutcome::Status status) {
    switch (status) {
        case RunOutcome::Status::Pass: return "pass";
        case RunOutcome::Status::Fail: return "fail";
        case RunOutcome::Status::Timeout: return "timeout";
        case RunOutcome::Status::Skip: return "skip";
        case RunOutcome::Status::Error: return "error";
    }
    return "?";
}

std::string cycleList(const std::vector<uint64_t>& points) {
    std::string text;
    for (const uint64_t point : points) text += (text.empty() ? "" : ", ") + std::to_string(point);
    return text;
}

// What one run leaves for comparison. The picture stays empty in program runs, and the state keeps
// its default when the run ended in an error, so the outcome has to be compared before either of
// them.
struct Tripped {
    RunOutcome outcome;
    std::optional<IndexedPicture> picture;
    // The machine's state where the run stopped.
    StateDigest state;
};

using RunWith = std::function<Tripped(const std::vector<uint64_t>&)>;
using Compare = std::function<std::string(const Tripped&)>;

// The first point whose round trip makes a difference: the run again with the points up to it only.
RunOutcome verdict(const std::vector<uint64_t>& points, const RunWith& runWith, const Compare& compare,
                   Clock::time_point started, bool picture) {
    RunOutcome outcome;
    outcome.picture = picture;
    const Tripped all = runWith(points);
    std::string differs = compare(all);
    size_t culprit = points.size();
    if (!differs.empty()) {
        // Tries the first point alone, then the first two, and so on, stopping at the first set
        // that differs. The full set is not run again: if no shorter one differs, the last point
        // is the culprit and the text from the full run stands.
        for (size_t count = 1; count < points.size(); ++count) {
            const Tripped some = runWith({points.begin(), points.begin() + static_cast<std::ptrdiff_t>(count)});
            std::string first = compare(some);
            if (!first.empty()) {
                culprit = count;
                differs = std::move(first);
                break;
            }
        }
    }
    outcome.cycles = all.outcome.cycles;
    // Counted from before the undisturbed run, so it covers that run and the repeats of the search
    // too.
    outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (differs.empty()) {
        outcome.status = RunOutcome::Status::Pass;
        return outcome;
    }
    outcome.status = RunOutcome::Status::Error;
    outcome.detail = "round trip at point " + std::to_string(culprit) + " (cycle " +
                     std::to_string(points[culprit - 1]) + " of points " + cycleList(points) + "): " + differs;
    return outcome;
}

}  // namespace

std::vector<uint64_t> RoundTripCheck::pointsFor(const std::string& name, uint64_t end, uint64_t margin,
                                                uint64_t seed) {
    std::vector<uint64_t> points(kPoints, 0);
    // Keeps span at 2 or more below, so that neither the subtraction nor the remainders can go
    // wrong.
    if (end <= margin + 1) return points;
    const uint64_t span = end - margin;
    // Seed 0 adds nothing, so the points of the default run stay where they always were.
    const uint64_t hash = nameHash(name) + (seed == 0 ? 0 : mix(seed ^ 0x5EEDull));
    // One anywhere in the run, one in its last quarter, one shortly before its end.
    points[0] = mix(hash) % span;
    // With a span of 1,000,000 this lies in 750,000-999,999. The max() avoids a remainder by zero
    // when span is below 4.
    points[1] = span - 1 - mix(hash + 1) % std::max<uint64_t>(1, span / 4);
    // With the same span this lies in 920,000-999,999. The min() keeps a span shorter than
    // kNearEnd from taking the subtraction below zero.
    points[2] = span - 1 - mix(hash + 2) % std::min(span, kNearEnd);
    // The later draws can fall before the first one, and verdict() needs ascending order for its
    // prefixes to mean "the points up to this one". Equal points are kept.
    std::sort(points.begin(), points.end());
    return points;
}

// Reports the first difference only, in the order error, status, value, cycle. An error comes
// first because its own detail says more than a mere change of status.
std::string RoundTripCheck::difference(const RunOutcome& plain, const RunOutcome& tripped) {
    char text[160];
    if (tripped.status == RunOutcome::Status::Error) return "the run with round trips failed: " + tripped.detail;
    if (plain.status != tripped.status) {
        std::snprintf(text, sizeof text, "%s without round trips, %s with", statusName(plain.status),
                      statusName(tripped.status));
        return text;
    }
    if (plain.value != tripped.value) {
        std::snprintf(text, sizeof text, "reported $%02x without round trips, $%02x with", plain.value, tripped.value);
        return text;
    }
    if (plain.cycles != tripped.cycles) {
        std::snprintf(text, sizeof text, "ended at cycle %llu without round trips, %llu with",
                      static_cast<unsigned long long>(plain.cycles), static_cast<unsigned long long>(tripped.cycles));
        return text;
    }
    return {};
}

std::string RoundTripCheck::pictureDifference(const IndexedPicture& plain, const IndexedPicture& tripped) {
    // Has to come before the loops, which read both pictures with the bounds of the plain one.
    if (plain.width != tripped.width || plain.height != tripped.height) return "the pictures differ in size";
    uint64_t count = 0;
    int firstX = 0, firstY = 0;
    for (int y = 0; y < plain.height; ++y) {
        for (int x = 0; x < plain.width; ++x) {
            if (plain.at(x, y) == tripped.at(x, y)) continue;
            if (count++ == 0) {
                // Given relative to the plain picture's corner: with cornerX at 32, column 40 is
                // reported as 8. Pixels left of or above the corner come out negative.
                firstX = x - plain.cornerX;
                firstY = y - plain.cornerY;
            }
        }
    }
    if (count == 0) return {};
    return std::to_string(count) + " pixels differ, the first at " + std::to_string(firstX) + "," +
           std::to_string(firstY);
}

RunOutcome RoundTripCheck::program(ProgramRunner& runner, const ListedRun& run, const std::optional<ProgramImage>& image,
                                   const Options& options) {
    runner.cutOnly = options.cutOnly;
    const Clock::time_point started = Clock::now();
    const auto once = [&] {
        Tripped ran;
        ran.outcome = image ? runner.run(*image, run.budget, false) : runner.runAlone(run.budget, false);
        // After an error no state is taken; difference() reports such a run before the states are
        // looked at.
        if (ran.outcome.status != RunOutcome::Status::Error) ran.state = StateDigest::of(runner.savedState());
        return ran;
    };
    const Tripped plain = once();
    if (plain.outcome.status == RunOutcome::Status::Error) return plain.outcome;
    const RunWith runWith = [&](const std::vector<uint64_t>& points) {
        runner.roundTripAt(points);
        return once();
    };
    const Compare compare = [&](const Tripped& tripped) {
        std::string differs = difference(plain.outcome, tripped.outcome);
        if (differs.empty()) differs = StateDigest::difference(plain.state, tripped.state);
        return differs;
    };
    // With a margin of 1 the last point falls at least two cycles before the cycle where the plain
    // run ended.
    return verdict(pointsFor(run.name(), plain.outcome.cycles, 1, options.seed), runWith, compare, started, false);
}

RunOutcome RoundTripCheck::picture(BootedMachines& machines, const std::string& folder, const PictureRun& picture,
                                   const Options& options) {
    const Clock::time_point started = Clock::now();
    RunOutcome outcome;
    outcome.picture = true;
    const ListedRun& run = picture.run;
    std::string error;
    std::optional<ProgramImage> image;
    // A run from power on has no program file to load; image stays empty and shoot() uses
    // runAlone().
    if (!run.settings.fromPowerOn) {
        const std::optional<std::string> file = text_file::read(folder + "/" + run.path);
        if (!file) {
            outcome.detail = "cannot read the program";
            return outcome;
        }
        image = ProgramImage::fromPrg({file->begin(), file->end()}, error);
        if (!image) {
            outcome.detail = "not a program: " + error;
            return outcome;
        }
    }
    ProgramRunner* const runner = machines.find(run.settings, error);
    if (runner == nullptr) {
        outcome.detail = error;
        return outcome;
    }
    runner->cutOnly = options.cutOnly;
    const uint64_t boot = runner->cyclesToReady();
    // The cycles the machine took to reach READY come off the listed budget. A budget no larger
    // than that becomes 0 instead of wrapping round to a huge unsigned number.
    const uint64_t budget = run.budget > boot ? run.budget - boot : 0;
    const auto shoot = [&]() {
        PictureCapture capture;
        Tripped shot;
        shot.outcome = image ? runner->run(*image, budget, false, &capture) : runner->runAlone(budget, false, &capture);
        if (shot.outcome.status != RunOutcome::Status::Error) {
            // Asks for the picture at the cycle where the run ended, so both runs are judged at
            // their own end.
            shot.picture = capture.pictureAt(shot.outcome.cycles);
            shot.state = StateDigest::of(runner->savedState());
        }
        return shot;
    };
    const Tripped plain = shoot();
    if (plain.outcome.status == RunOutcome::Status::Error || !plain.picture) {
        outcome.detail = plain.picture ? plain.outcome.detail : "the VIC finished no frame within the run";
        return outcome;
    }
    const RunWith runWith = [&](const std::vector<uint64_t>& points) {
        runner->roundTripAt(points);
        return shoot();
    };
    // The order matters: a run that failed is caught by difference(), and a missing picture is
    // caught before the optional is dereferenced. The whole state comes last, so a visible
    // difference is named in preference to an inner one.
    const Compare compare = [&](const Tripped& tripped) {
        std::string differs = difference(plain.outcome, tripped.outcome);
        if (differs.empty() && !tripped.picture) differs = "the VIC finished no frame with round trips";
        if (differs.empty()) differs = pictureDifference(*plain.picture, *tripped.picture);
        if (differs.empty()) differs = StateDigest::difference(plain.state, tripped.state);
        return differs;
    };
    return verdict(pointsFor(run.name(), plain.outcome.cycles, kPictureMargin, options.seed), runWith, compare,
                   started, true);
}
