#pragma once

#include <string>

#include "conformance/BootedMachines.h"
#include "conformance/ProgramRunner.h"
#include "conformance/ScreenshotList.h"

// Runs one picture run and holds its picture against the reference. The program runs twice, from the
// same state at READY and for the same cycles: on a machine with the plain character ROM and on one
// whose glyphs are inverted; the pixels the two pictures differ in follow the glyphs and are not
// compared. The budget counts from power-on, so the boot's cycles are taken off it.
class PictureCheck {
public:
    // `diffFolder` not empty: a failing run writes its pictures side by side there.
    PictureCheck(BootedMachines* plain, BootedMachines* glyphsInverted, std::string folder, std::string diffFolder)
        : plain(plain), glyphsInverted(glyphsInverted), folder(std::move(folder)), diffFolder(std::move(diffFolder)) {}

    // Runs in a worker process, on its copies of the booted machines.
    RunOutcome run(const PictureRun& picture) const;

    // The diff picture's file name for a run: its name with every character a file name should not
    // hold made '_'.
    static std::string diffFileName(const std::string& runName);

private:
    BootedMachines* plain;
    BootedMachines* glyphsInverted;
    std::string folder;
    std::string diffFolder;
};
