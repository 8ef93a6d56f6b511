/*
 * Decides one picture run: checks its settings, loads program and reference, runs the program on
 * two machines and turns the pixel comparison into an outcome. Things that can fail cheaply come
 * first, so a missing file or machine is reported before anything is run. Both runs get the same
 * image and budget, since the difference between their pictures serves as the mask for the
 * comparison. A picture that cannot be had is an error, while differing pixels are a failure.
 */
#include "conformance/PictureCheck.h"

#include <chrono>
#include <exception>
#include <optional>

#include "conformance/PictureCapture.h"
#include "conformance/PictureComparer.h"
#include "conformance/PngFile.h"
#include "conformance/ReferencePalette.h"
#include "conformance/TextFile.h"

namespace {

using Clock = std::chrono::steady_clock;

// The picture is empty exactly when the run failed, and the outcome's detail then says why.
struct Shot {
    std::optional<IndexedPicture> picture;
    RunOutcome outcome;
};

// One of the two runs: the picture at its end (its report, or the budget used up). Without a program
// the machine runs alone from power-on (a cartridge that starts from its own ROM).
Shot shoot(ProgramRunner& runner, const std::optional<ProgramImage>& image, uint64_t budget) {
    Shot shot;
    PictureCapture capture;
    // The capture is passed as the run's watcher, so it sets the colours and receives the frames
    // while the machine runs.
    shot.outcome = image ? runner.run(*image, budget, false, &capture) : runner.runAlone(budget, false, &capture);
    if (shot.outcome.status == RunOutcome::Status::Error) return shot;
    // Asked for at the cycle the run ended, not the one the machine stopped at, as it may have
    // gone on to finish the frame.
    shot.picture = capture.pictureAt(shot.outcome.cycles);
    if (!shot.picture) {
        shot.outcome.status = RunOutcome::Status::Error;
        shot.outcome.detail = "the VIC finished no frame within the run";
    }
    return shot;
}

std::string place(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

}  // namespace

std::string PictureCheck::diffFileName(const std::string& runName) {
    std::string name;
    for (const char c : runName) {
        // Plain ranges, so the result does not depend on the locale. A slash is replaced as well,
        // which keeps the file directly in the diff folder: "vic/test 1" becomes "vic_test_1.png".
        const bool plainCharacter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                    c == '-' || c == '.' || c == '_';
        name += plainCharacter ? c : '_';
    }
    return name + ".png";
}

RunOutcome PictureCheck::run(const PictureRun& picture) const {
    const Clock::time_point started = Clock::now();
    RunOutcome outcome;
    outcome.picture = true;
    // Every return below goes through this, so the time taken is filled in for skips and errors
    // too. It completes the shared outcome, which is why cycles and pixel counts are set before it
    // is called.
    const auto finish = [&](RunOutcome::Status status, std::string detail) {
        outcome.status = status;
        outcome.detail = std::move(detail);
        outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        return outcome;
    };
    const ListedRun& run = picture.run;
    if (!run.settings.skipReason.empty()) return finish(RunOutcome::Status::Skip, run.settings.skipReason);
    if (!run.settings.error.empty()) return finish(RunOutcome::Status::Error, run.settings.error);
    std::string error;
    // Stays empty for a run from power-on, which makes shoot run the machine alone.
    std::optional<ProgramImage> image;
    if (!run.settings.fromPowerOn) {
        const std::optional<std::string> file = text_file::read(folder + "/" + run.path);
        if (!file) return finish(RunOutcome::Status::Error, "cannot read the program");
        image = ProgramImage::fromPrg({file->begin(), file->end()}, error);
        if (!image) return finish(RunOutcome::Status::Error, "not a program: " + error);
    }
    const std::optional<RgbPicture> referenceRgb = PngFile::read(folder + "/" + picture.reference, error);
    if (!referenceRgb) return finish(RunOutcome::Status::Error, "reference: " + error);
    IndexedPicture reference = ReferencePalette::indexed(*referenceRgb);
    // The corner comes from the run's list entry, as the image file gives only pixels; the
    // comparison lines the pictures up by it.
    reference.cornerX = picture.referenceX;
    reference.cornerY = picture.referenceY;

    ProgramRunner* const runner = plain->find(run.settings, error);
    if (runner == nullptr) return finish(RunOutcome::Status::Error, error);
    // A failed lookup leaves its reason in error; the next line supplies one for the case where
    // there was no set of machines to look in.
    ProgramRunner* const invertedRunner = glyphsInverted ? glyphsInverted->find(run.settings, error) : nullptr;
    if (glyphsInverted == nullptr) error = "no machine with inverted glyphs was booted";
    if (invertedRunner == nullptr) return finish(RunOutcome::Status::Error, error);
    const uint64_t boot = runner->cyclesToReady();
    // With a budget of 5000000 and a boot of 2000000 cycles, 3000000 are left for the program. A
    // budget no larger than the boot gives 0, where the unsigned subtraction would wrap to a huge
    // number.
    const uint64_t budget = run.budget > boot ? run.budget - boot : 0;
    const Shot shot = shoot(*runner, image, budget);
    if (!shot.picture) return finish(RunOutcome::Status::Error, shot.outcome.detail);
    const Shot inverted = shoot(*invertedRunner, image, budget);
    if (!inverted.picture) return finish(RunOutcome::Status::Error, "with inverted glyphs: " + inverted.outcome.detail);

    const PictureComparison comparison = PictureComparer::compare(*shot.picture, *inverted.picture, reference);
    // The boot is added back, so the reported cycles count from power-on as the budget does.
    outcome.cycles = boot + shot.outcome.cycles;
    outcome.differingPixels = comparison.differing;
    outcome.firstX = comparison.firstX;
    outcome.firstY = comparison.firstY;
    // Comes before the match test, because with no pixel compared there is no differing one
    // either.
    if (comparison.compared == 0) return finish(RunOutcome::Status::Error, "the pictures do not overlap");
    if (comparison.matches()) return finish(RunOutcome::Status::Pass, "");
    std::string detail = std::to_string(comparison.differing) + " of " + std::to_string(comparison.compared) +
                         " pixels differ, the first at " + place(comparison.firstX, comparison.firstY);
    // The glyphs then steered the program, not only the picture: the mask may hide or show too much.
    if (inverted.outcome.cycles != shot.outcome.cycles) detail += "; with inverted glyphs it ended at another cycle";
    if (!diffFolder.empty()) {
        const RgbPicture sideBySide = PictureComparer::sideBySide(*shot.picture, reference, comparison);
        // A diff picture that cannot be written only adds to the detail; the run is still reported
        // as failed for its pixels.
        if (!PngFile::write(diffFolder + "/" + diffFileName(run.name()), sideBySide, error)) detail += "; " + error;
    }
    return finish(RunOutcome::Status::Fail, detail);
}
