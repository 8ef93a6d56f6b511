// A disk image inserted from the menu into a drive of the model its size calls for (D64 and G64 in
// a 1541, D71 in a 1571, D81 in a 1581; the drives run the project's test ROMs), the drive then
// run for a frame of cycles with its motor on, the image's directory and first file read through
// the disk layer, and the disk ejected (which writes changes back).
#include <filesystem>

#include "iec/D1541.h"
#include "iec/D1571.h"
#include "iec/D1581.h"
#include "iec/Drive.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/MachineRig.h"

namespace fuzz {

namespace {

void configureDriveRoms(Computer& computer) {
    computer.set1541LoRom(driveRom1541("lo"));
    computer.set1541HiRom(driveRom1541("hi"));
    computer.set1571Rom(assembledDriveRom("drive1571_load1mhz"));
    computer.set1581Rom(assembledDriveRom("drive1581_load"));
}

struct Kind {
    int model;
    const char* extension;
};

// The image kind its bytes suggest, as a user's file name would say it.
Kind kindOf(Input input) {
    static constexpr char kG64[] = "GCR-1541";
    if (input.size() >= 8 && std::equal(kG64, kG64 + 8, input.begin())) return {1, ".g64"};
    if (input.size() <= 200000) return {1, ".d64"};
    if (input.size() <= 400000) return {2, ".d71"};
    return {3, ".d81"};
}

Disk* mountedDisk(Drive& drive) {
    if (auto* d1541 = dynamic_cast<D1541*>(&drive)) return d1541->disk();
    if (auto* d1571 = dynamic_cast<D1571*>(&drive)) return d1571->disk();
    if (auto* d1581 = dynamic_cast<D1581*>(&drive)) return d1581->disk();
    return nullptr;
}

// The first file name of a listing: the text between the second pair of quotes.
std::string firstFileName(const std::vector<uint8_t>& listing) {
    const std::string text(listing.begin(), listing.end());
    size_t open = text.find('"');
    if (open == std::string::npos) return "*";
    open = text.find('"', text.find('"', open + 1) + 1);
    const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close == std::string::npos) return "*";
    return text.substr(open + 1, close - open - 1);
}

}  // namespace

void runDisk(Input input) {
    quietStandardStreams();
    static BootedMachine machine("PAL", configureDriveRoms);
    const Kind kind = kindOf(input);
    const std::string path = inputFile(input, std::string("input") + kind.extension);
    MediaManager& media = mediaOf(machine);
    media.attachDisk(8, kind.model, path);
    Drive* drive = machine.parts().drives[8].get();
    if (drive != nullptr) {
        drive->motorOn();
        runFrames(machine, 1);
        if (Disk* disk = mountedDisk(*drive)) {
            const std::string name = firstFileName(disk->listDirectory());
            disk->readFile(name);
        }
    }
    media.detachDrive(8);
    // A disk whose changes could not be written back stays in its drive; the next input gets a new one.
    machine.parts().drives[8].reset();
}

void seedDisk(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::copy_file(std::string(BRINVALE_TESTDATA_DIR) + "/media/testdisk.d64", folder + "/testdisk.d64",
                               std::filesystem::copy_options::overwrite_existing, ignored);
    // A G64 as a nibbler writes one: 84 half-track slots, every track a turn of its zone.
    std::filesystem::copy_file(std::string(BRINVALE_TESTDATA_DIR) + "/testprogs/drive/scanner/scan35.g64",
                               folder + "/scan35.g64", std::filesystem::copy_options::overwrite_existing, ignored);
    // Blank disks of each model, made the way the menu makes them.
    BootedMachine machine("PAL", configureDriveRoms);
    MediaManager& media = mediaOf(machine);
    const Kind kinds[] = {{1, ".d64"}, {2, ".d71"}, {3, ".d81"}};
    for (const Kind& kind : kinds) {
        media.createBlankDisk(8, kind.model, folder + "/blank" + kind.extension);
        media.detachDrive(8);
    }
}

}  // namespace fuzz
