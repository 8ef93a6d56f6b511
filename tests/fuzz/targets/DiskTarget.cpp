// A disk image inserted from the menu into a drive of the model its size calls for (D64 and G64 in
// a 1541, D71 in a 1571, D81 in a 1581; the drives run the project's test ROMs), the drive then
// run for a frame of cycles with its motor on, the image's directory and first file read through
// the disk layer, and the disk ejected (which writes changes back). And the image read alone by each
// image kind its size calls for, no drive behind it, its directory listed and every file it names read
// along its chain (a G64 parsed, its tracks checked and its own save parsed again).
#include <filesystem>

#include "iec/D1541.h"
#include "iec/D1571.h"
#include "iec/D1581.h"
#include "iec/DiskFactory.h"
#include "iec/Drive.h"
#include "iec/G64.h"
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

namespace {

// Every name between quotes in a listing after the header's, at most `count`.
std::vector<std::string> fileNames(const std::vector<uint8_t>& listing, size_t count) {
    std::vector<std::string> names;
    const std::string text(listing.begin(), listing.end());
    size_t open = text.find('"');
    if (open != std::string::npos) open = text.find('"', text.find('"', open + 1) + 1);
    while (open != std::string::npos && names.size() < count) {
        const size_t close = text.find('"', open + 1);
        if (close == std::string::npos) break;
        names.push_back(text.substr(open + 1, close - open - 1));
        open = text.find('"', close + 1);
    }
    return names;
}

// What an accepted image promises: every track of its geometry lies inside the image's bytes, and
// no file read from it is longer than the disk's blocks can hold.
void checkGeometry(Disk& disk) {
    if (disk.trackOffsets.size() != disk.trackSectors.size()) fault("the track tables differ in length");
    uint64_t blocks = 0;
    for (size_t track = 0; track < disk.trackSectors.size(); ++track) {
        const uint64_t end = disk.trackOffsets[track] + uint64_t(disk.trackSectors[track]) * unsigned(disk.sectorSize());
        if (end > disk.imageData.size()) fault("a track lies past the image's end");
        blocks += disk.trackSectors[track];
    }
    (void)blocks;
}

}  // namespace

// A G64 is parsed in memory; an accepted one keeps every track within the longest a drive can write,
// and what it saves parses to the same tracks.
void parseG64(Input input) {
    G64 image;
    if (!image.parse(Bytes(input.begin(), input.end()))) {
        if (image.lastError().empty()) fault("a refused G64 gave no reason");
        return;
    }
    for (int halfTrack = 0; halfTrack < G64::kHalfTracks; ++halfTrack) {
        const G64::Track& track = image.track(halfTrack);
        if (track.bytes.size() > G64::kLongestTrack || track.zone > 3) fault("a G64 track is out of bounds");
    }
    G64 again;
    if (!again.parse(image.serialize())) fault("a G64's own save is refused: " + again.lastError());
    for (int halfTrack = 0; halfTrack < G64::kHalfTracks; ++halfTrack) {
        if (again.track(halfTrack).bytes != image.track(halfTrack).bytes) fault("a G64's save changed a track");
    }
}

void runDiskParse(Input input) {
    quietStandardStreams();
    // The kind a file of this size (or signature) would be named as; each kind refuses the others'
    // sizes at once.
    const Kind kind = kindOf(input);
    if (std::string(kind.extension) == ".g64") return parseG64(input);
    const DiskImageType type = kind.model == 1 ? DiskImageType::D64 : kind.model == 2 ? DiskImageType::D71 : DiskImageType::D81;
    std::unique_ptr<Disk> disk = DiskFactory::makeImage(type);
    if (!disk || !disk->load(inputFile(input, std::string("parse") + kind.extension))) return;
    checkGeometry(*disk);
    const uint64_t capacity = disk->imageData.size();
    const std::vector<uint8_t> listing = disk->listDirectory();
    if (listing.size() > capacity + 65536) fault("the listing is longer than the disk could name");
    std::vector<std::string> names = fileNames(listing, 8);
    names.push_back("*");
    for (const std::string& name : names) {
        if (disk->readFile(name).size() > capacity) fault("a file is longer than its disk: " + name);
    }
    (void)disk->validate();
}

void seedDisk(const std::string& folder) {
    // The test data's images: the project's own disk, the drive programs' D64s (error bytes and 40
    // tracks among them) and their G64s (half tracks, speed zones, long tracks).
    copyTestData(folder, ".d64", 1024 * 1024);
    copyTestData(folder, ".g64", 1024 * 1024);
    // Blank disks of each model, made the way the menu makes them.
    BootedMachine machine("PAL", configureDriveRoms);
    MediaManager& media = mediaOf(machine);
    const Kind kinds[] = {{1, ".d64"}, {2, ".d71"}, {3, ".d81"}};
    for (const Kind& kind : kinds) {
        media.createBlankDisk(8, kind.model, folder + "/blank" + kind.extension);
        media.detachDrive(8);
    }
    // The blank D64 in every size the format has: 35, 40 and 42 tracks, each with and without the
    // error byte of every sector (a few of them set).
    const Bytes blank = readBytes(folder + "/blank.d64");
    const size_t sizes[][2] = {{174848, 175531}, {196608, 197376}, {205312, 206114}};
    for (const auto& [plain, withErrors] : sizes) {
        if (blank.empty()) break;
        Bytes image = blank;
        image.resize(plain, 0);
        writeBytes(folder + "/blank-" + std::to_string(plain) + ".d64", image);
        image.resize(withErrors, 1);
        for (size_t i = plain; i < withErrors; i += 97) image[i] = uint8_t(2 + i % 10);
        writeBytes(folder + "/blank-" + std::to_string(withErrors) + ".d64", image);
    }
}

}  // namespace fuzz
