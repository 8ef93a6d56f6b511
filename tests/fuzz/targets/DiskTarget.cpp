// A disk image (a sketch: see DiskSketch.h) inserted from the menu into a machine at READY, in a
// drive of the model its kind calls for (D64 and G64 in a 1541, D71 in a 1571, D81 in a 1581; the
// drives run the project's test ROMs), the drive then run for part of a frame with its motor on,
// the image's directory and first file read through the disk layer, and the disk ejected (which
// writes changes back). And the image read alone by its kind, no drive behind it, its directory
// listed, every file it names read along its chain and a file written over the first (a G64
// parsed, its tracks checked and its own save parsed again).
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "iec/CBMImage.h"
#include "iec/D1541.h"
#include "iec/D1571.h"
#include "iec/D1581.h"
#include "iec/DiskFactory.h"
#include "iec/Drive.h"
#include "iec/G64.h"
#include "tests/fuzz/DiskSketch.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/MachineRig.h"

namespace fuzz {

namespace {

// The drive model an image of the type goes into.
int modelFor(DiskImageType type) {
    switch (type) {
    case DiskImageType::D71: return 2;
    case DiskImageType::D81: return 3;
    default: return 1;
    }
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

// What a disk runs for: the drive builds the track under its head from the image when the first bit
// of it passes and turns a few dozen bytes of it under the head. The corpus reaches the same edges
// in 2,000 cycles as in 5,000 (or 300), and the rest of the run was a third of what an input cost.
constexpr uint32_t kDiskRunCycles = 2000;

// The input as the file `name` in the scratch folder, written over the last one in place: truncating
// it first gives the file system's pages back, and taking them again costs more than the copy.
std::string rewrittenFile(Input bytes, const std::string& name) {
    const std::string path = scratch().file(name);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) fault("the input file could not be opened: " + path);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(file, bytes.data() + written, bytes.size() - written);
        if (count <= 0) fault("the input file could not be written: " + path);
        written += size_t(count);
    }
    if (::ftruncate(file, off_t(bytes.size())) != 0) fault("the input file could not be cut to its size: " + path);
    ::close(file);
    return path;
}

// A machine at READY with an empty drive of the model on the bus, saved: a drive is built, its ROMs
// read and its memory and tracks allocated once per model, not once per input.
struct DiskMachine : SavedMachine {
    explicit DiskMachine(int model) : SavedMachine(Start::Ready, configureDriveRoms) {
        if (!mediaOf(machine).disks.fitDrive(8, model)) fault("the drive could not be fitted");
        runFrames(machine, 1);
        keepMoment();
        keepsDrives = true;
    }
};

DiskMachine& diskMachine(int model) {
    static std::unique_ptr<DiskMachine> machines[4];
    if (!machines[model]) machines[model] = std::make_unique<DiskMachine>(model);
    return *machines[model];
}

}  // namespace

void runDisk(Input input) {
    quietStandardStreams();
    static SketchedImage image;
    expandSketch(input, image);
    const int model = modelFor(image.type);
    DiskMachine& rig = diskMachine(model);
    rig.begin();
    // The drive runs whether or not it takes the disk.
    rig.accepted();
    const std::string path = rewrittenFile(image.file, std::string("input") + image.extension);
    MediaManager& media = mediaOf(rig.machine);
    media.diskAttached = false;
    media.disks.attachDisk(8, model, path);
    Drive* drive = rig.machine.parts().drives[8].get();
    if (drive == nullptr) fault("the drive left the bus");
    if (!media.diskAttached && drive->hasDisk()) fault("a refused disk is in the drive");
    drive->motorOn();
    runAccepted(rig.machine, kDiskRunCycles);
    if (Disk* disk = mountedDisk(*drive)) {
        const std::string name = firstFileName(disk->listDirectory());
        disk->readFile(name);
    }
    // Ejecting writes the changes back; a disk whose changes could not be written stays in, and
    // goes without them: the next input finds the drive empty.
    drive->ejectDisk();
    if (drive->hasDisk()) {
        drive->discardSurfaceWrites();
        drive->ejectDisk();
        if (drive->hasDisk()) fault("a disk stays in its drive with its changes dropped");
    }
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

// A G64 is parsed in memory (or read from its file); an accepted one keeps every track within the
// longest a drive can write, has nothing outside its slots, and what it saves parses to the same tracks.
void parseG64(const SketchedImage& sketched) {
    G64 image;
    const bool accepted = sketched.throughFile ? image.load(rewrittenFile(sketched.file, "parse.g64")) : image.parse(sketched.file);
    if (!accepted) {
        if (image.error().empty()) fault("a refused G64 gave no reason");
        return;
    }
    for (int halfTrack = 0; halfTrack < G64::kHalfTracks; ++halfTrack) {
        const G64::Track& track = image.track(halfTrack);
        if (track.bytes.size() > G64::kLongestTrack || track.zone > 3) fault("a G64 track is out of bounds");
    }
    if (!image.track(-1).bytes.empty() || !image.track(G64::kHalfTracks).bytes.empty()) fault("a G64 has bits outside its slots");
    G64 again;
    if (!again.parse(image.serialize())) fault("a G64's own save is refused: " + again.error());
    for (int halfTrack = 0; halfTrack < G64::kHalfTracks; ++halfTrack) {
        if (again.track(halfTrack).bytes != image.track(halfTrack).bytes) fault("a G64's save changed a track");
    }
}

void runDiskParse(Input input) {
    quietStandardStreams();
    // One image object per kind for every input: a load must replace all that the last one set, and
    // a fresh object's blocks would cost more than the parse under the sanitizers.
    static SketchedImage image;
    static std::map<DiskImageType, std::unique_ptr<Disk>> disks;
    expandSketch(input, image);
    if (image.type == DiskImageType::G64) return parseG64(image);
    std::unique_ptr<Disk>& made = disks[image.type];
    if (!made) made = DiskFactory::makeImage(image.type);
    auto* disk = dynamic_cast<CBMImage*>(made.get());
    if (disk == nullptr) return;
    // Through a file, the check of the file alone must agree with the load of its bytes.
    const bool checked = image.throughFile && disk->loadFile(rewrittenFile(image.file, std::string("parse") + image.extension));
    const bool accepted = disk->loadBytes(image.file);
    if (image.throughFile && checked != accepted) fault("the file's check and the load of its bytes disagree");
    if (!accepted) return;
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
    // A write is refused with the image untouched, or leaves an image whose directory and files
    // still agree with its BAM.
    const Bytes before = disk->imageData;
    const bool modified = disk->modified;
    if (!disk->writeFile(names.front() == "*" ? "FUZZ" : names.front(), Bytes(600, 0x5A))) {
        if (disk->imageData != before || disk->modified != modified) fault("a refused write changed the image");
    } else if (const std::string problem = disk->layoutProblem(); !problem.empty()) {
        fault("a write left the image damaged: " + problem);
    }
}

namespace {

// A formatted image of the type with `files` programs of assorted lengths (empty, one block, a
// block's edge, several blocks); none where the kind formats no image of its own.
std::unique_ptr<CBMImage> populatedImage(DiskImageType type, int files) {
    std::unique_ptr<Disk> disk = DiskFactory::makeImage(type);
    auto* image = dynamic_cast<CBMImage*>(disk.get());
    if (image == nullptr || !image->format("SEED DISK", "SD") || image->directoryTrack == 0) return nullptr;
    disk.release();
    const size_t lengths[] = {0, 1, 254, 255, 600, 3000};
    for (int file = 0; file < files; ++file) {
        Bytes data(lengths[size_t(file) % std::size(lengths)] + 2, uint8_t(file));
        data[0] = 0x01;
        data[1] = 0x08;
        if (!image->writeFile("FILE" + std::to_string(file), data)) fault("a seed file did not fit");
    }
    return std::unique_ptr<CBMImage>(image);
}

// The first directory entry's block at `entry` (0-based) and the blocks of its file's chain.
std::vector<std::pair<uint8_t, uint8_t>> fileChain(const CBMImage& image, int entry) {
    const Bytes directory = image.readSector(image.directoryTrack, image.directorySector);
    const size_t at = size_t(entry) * 32;
    std::vector<std::pair<uint8_t, uint8_t>> chain;
    image.chains.walk(directory[at + 3], directory[at + 4],
                    [&](uint8_t track, uint8_t sector, const uint8_t*) { chain.emplace_back(track, sector); });
    return chain;
}

void writeSketch(const std::string& path, const Bytes& file) { writeBytes(path, sketchOf(file)); }

// A raw G64 of the given half-tracks (slot, zone, byte count), each a sync mark and a run of bytes,
// `slots` slots long; a speed past 3 points at a per-byte map after the tracks.
Bytes smallG64(uint8_t slots, const std::vector<std::array<uint32_t, 3>>& halfTracks, bool speedMaps) {
    Bytes file(12 + 8 * size_t(slots), 0);
    const char signature[] = "GCR-1541";
    std::copy(signature, signature + 8, file.begin());
    file[9] = slots;
    file[10] = 0xF8;
    file[11] = 0x1E;
    const auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    for (const auto& [slot, zone, length] : halfTracks) {
        put(12 + 4 * slot, uint32_t(file.size()));
        put(12 + 4 * size_t(slots) + 4 * slot, zone);
        file.push_back(uint8_t(length));
        file.push_back(uint8_t(length >> 8));
        for (uint32_t i = 0; i < length; ++i) file.push_back(i < 5 ? 0xFF : uint8_t(0x52 + i * 7));
        if (speedMaps) {
            put(12 + 4 * size_t(slots) + 4 * slot, uint32_t(file.size()));
            file.insert(file.end(), (length + 3) / 4, uint8_t(0x1B));
        }
    }
    return file;
}

}  // namespace

void seedDisk(const std::string& folder) {
    // Each kind blank: one byte; and read through a file.
    for (size_t kind = 0; kind < kRawKind; ++kind) {
        writeBytes(folder + "/blank" + std::to_string(kind) + kDiskKinds[kind].extension, Bytes{uint8_t(kind)});
        writeBytes(folder + "/filed" + std::to_string(kind) + kDiskKinds[kind].extension,
                   Bytes{uint8_t(kind + kDiskKinds.size())});
    }
    // Each format with eight files, in every size it takes (chains of one to a dozen blocks), then
    // the same images damaged: a file's chain looping back and linking out of the disk, the
    // directory looping, a second directory block, entries of every file type, error bytes set.
    for (DiskImageType type : {DiskImageType::D64, DiskImageType::D71, DiskImageType::D81}) {
        std::unique_ptr<CBMImage> image = populatedImage(type, 8);
        if (!image) continue;
        const Bytes plain = image->imageData;
        const std::string stem = folder + "/files" + std::to_string(int(type)) + "-";
        for (const DiskKind& kind : kDiskKinds) {
            if (kind.type != type) continue;
            Bytes file = plain;
            const size_t blocks = size_t(kind.size / 256);
            file.resize(std::min<size_t>(blocks * 256, kind.size), 0);
            file.resize(size_t(kind.size), 1);
            for (size_t at = blocks * 256; at < file.size(); at += 37) file[at] = uint8_t(2 + at % 10);
            writeSketch(stem + std::to_string(kind.size), file);
        }
        const auto damaged = [&](const std::string& name, auto&& damage) {
            std::unique_ptr<CBMImage> copy = populatedImage(type, 8);
            damage(*copy);
            writeSketch(stem + name, copy->imageData);
        };
        damaged("loop", [](CBMImage& disk) {
            const auto chain = fileChain(disk, 5);
            if (chain.size() < 2) fault("the seed file is too short to loop");
            Bytes last = disk.readSector(chain.back().first, chain.back().second);
            last[0] = chain[1].first;
            last[1] = chain[1].second;
            disk.writeSector(chain.back().first, chain.back().second, last);
        });
        damaged("badlink", [](CBMImage& disk) {
            const auto chain = fileChain(disk, 4);
            Bytes first = disk.readSector(chain.front().first, chain.front().second);
            first[0] = 200;
            disk.writeSector(chain.front().first, chain.front().second, first);
        });
        damaged("dirloop", [](CBMImage& disk) {
            Bytes directory = disk.readSector(disk.directoryTrack, disk.directorySector);
            directory[0] = disk.directoryTrack;
            directory[1] = disk.directorySector;
            disk.writeSector(disk.directoryTrack, disk.directorySector, directory);
        });
        damaged("dir2", [](CBMImage& disk) {
            Bytes directory = disk.readSector(disk.directoryTrack, disk.directorySector);
            const uint8_t second = uint8_t(disk.directorySector + 3);
            Bytes more = directory;
            more[0] = 0;
            more[1] = 0xFF;
            for (size_t entry = 0; entry < 8; ++entry) more[entry * 32 + 5] = uint8_t('M');
            directory[0] = disk.directoryTrack;
            directory[1] = second;
            disk.writeSector(disk.directoryTrack, disk.directorySector, directory);
            disk.writeSector(disk.directoryTrack, second, more);
        });
        damaged("types", [](CBMImage& disk) {
            Bytes directory = disk.readSector(disk.directoryTrack, disk.directorySector);
            const uint8_t types[] = {0x00, 0x80, 0x81, 0x83, 0x84, 0x02, 0xC2, 0x85};
            for (size_t entry = 0; entry < 8; ++entry) directory[entry * 32 + 2] = types[entry];
            disk.writeSector(disk.directoryTrack, disk.directorySector, directory);
        });
    }
    // The test data's D64s (the drive programs' own disks, error bytes and 40 tracks among them),
    // but for the few whose every block is written (their sketch is the whole image again).
    const std::string copies = folder + "/.copies";
    std::filesystem::create_directories(copies);
    copyTestData(copies, ".d64", 1024 * 1024);
    for (const auto& entry : std::filesystem::directory_iterator(copies)) {
        const Bytes sketch = sketchOf(readBytes(entry.path().string()));
        if (sketch.size() <= 64 * 1024) writeBytes(folder + "/" + entry.path().filename().string(), sketch);
    }
    std::filesystem::remove_all(copies);
    // Small G64s: whole and half tracks in each zone, a slot table shorter than the 84 slots,
    // per-byte speed maps, a track at the longest a drive writes, and an empty image.
    const auto raw = [&](const std::string& name, const Bytes& file) {
        Bytes sketch{uint8_t(kRawKind)};
        sketch.insert(sketch.end(), file.begin(), file.end());
        writeBytes(folder + "/" + name + ".g64", sketch);
        sketch[0] = uint8_t(kRawKind + kDiskKinds.size());
        writeBytes(folder + "/" + name + "-filed.g64", sketch);
    };
    raw("halftracks", smallG64(84, {{0, 3, 40}, {1, 3, 24}, {34, 2, 40}, {35, 2, 16}, {50, 1, 32}, {83, 0, 24}}, false));
    raw("speedmaps", smallG64(84, {{0, 3, 40}, {35, 2, 33}}, true));
    raw("shortslots", smallG64(42, {{0, 3, 40}, {41, 0, 20}}, false));
    raw("longest", smallG64(84, {{34, 3, uint32_t(G64::kLongestTrack)}}, false));
    raw("empty", smallG64(84, {}, false));
    // A file named as a G64 without its signature.
    for (size_t kind = 0; kind < kRawKind; ++kind) {
        if (kDiskKinds[kind].type != DiskImageType::G64 || kDiskKinds[kind].size != 0) continue;
        Bytes unsigned64(24, uint8_t('X'));
        unsigned64[0] = uint8_t(kind);
        writeBytes(folder + "/nosignature.g64", unsigned64);
    }
}

}  // namespace fuzz
