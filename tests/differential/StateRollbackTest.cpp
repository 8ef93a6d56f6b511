// A load is all or nothing, also where the media record puts drives, disks and tapes in before a
// later chunk is refused: the rollback takes them out again, and the serial bus, CIA2 and the deck
// come back exactly as they were, with no image file written from the refused file. And a good state
// comes back as it was saved: its drives as the record lists them (an empty one too), the tape at
// its place. Built for both programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/Cassette.h"
#include "iec/CBMBlocks.h"
#include "iec/D1541.h"
#include "iec/DriveBase.h"
#include "iec/DiskFactory.h"
#include "iec/Drive.h"
#include "iec/IECBUS.h"
#include "machine/MediaManager.h"
#include "tests/board/TAPTestFiles.h"
#include "tests/iec/DriveRomSupport.h"
#include "tests/machine/StateTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

#ifdef BRINVALE_EARLY
constexpr bool kEarly = true;
#else
constexpr bool kEarly = false;
#endif

constexpr const char* kDriveTags[] = {"", "D541", "D157", "D158"};
constexpr const char* kModelNames[] = {"", "1541", "1571", "1581"};

// A machine at READY whose drives of every model start (the project's test ROMs).
std::unique_ptr<BootedMachine> machineWithDriveRoms(const ScratchDir& dir) {
    const std::string rom = testDriveRom(dir, "sectors1581");
    auto machine = std::make_unique<BootedMachine>("PAL", [&](Computer& computer) {
        computer.set1541LoRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-lo.bin");
        computer.set1541HiRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-hi.bin");
        computer.set1571Rom(rom);
        computer.set1581Rom(rom);
    });
    EXPECT_GT(machine->bootToReady(), 0) << "the free ROMs did not reach READY";
    return machine;
}

// A disk of the model's own kind, at a path of its own: a copy of the test disk for a 1541, a
// blank D71 for a 1571, and for a 1581 an 800 KB image whose bytes tell their offset (both
// programs' 1581 take it; the earlier one makes no blank D81).
std::string diskFor(const ScratchDir& dir, int model, const std::string& stem) {
    if (model == 1) {
        const std::string path = dir.file(stem + ".d64");
        fs::copy_file(TestData::path("media/testdisk.d64"), path, fs::copy_options::overwrite_existing);
        return path;
    }
    if (model == 2) {
        const std::string path = dir.file(stem + ".d71");
        EXPECT_NE(DiskFactory().createBlankImage(path, DiskImageType::D71, "BLANK", "00"), nullptr);
        return path;
    }
    Bytes bytes(819200);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 8) + stem.size());
    const std::string path = dir.file(stem + ".d81");
    writeFileBytes(path, bytes);
    return path;
}

MediaManager& mediaOf(BootedMachine& machine) { return *machine.parts().mediaManager; }

// A drive's model and disk as the tests compare them: "none", or "1541 with /path".
std::string driveOn(BootedMachine& machine, int device) {
    const Drive* drive = machine.parts().drives[size_t(device)].get();
    if (drive == nullptr) return "none";
    const int model = static_cast<int>(drive->driveModel());
    return std::string(kModelNames[model]) + " with '" + drive->mountedImagePath() + "'";
}

// Where two saves differ: each differing chunk's tag with the offsets in its payload of its first
// few differing bytes ("D541 +118 +2203"), "" when the saves are byte for byte the same.
std::string differingBytes(const Bytes& a, const Bytes& b) {
    if (a == b) return "";
    const StateFile left = StateFile::parse(a), right = StateFile::parse(b);
    if (left.tags() != right.tags()) return "the chunk lists";
    std::string text;
    for (size_t i = 0; i < left.chunks.size(); ++i) {
        const Bytes& x = left.chunks[i].payload;
        const Bytes& y = right.chunks[i].payload;
        if (x == y) continue;
        text += left.chunks[i].tag;
        if (x.size() != y.size()) text += " (length)";
        for (size_t at = 0, shown = 0; at < std::min(x.size(), y.size()) && shown < 8; ++at) {
            if (x[at] == y[at]) continue;
            text += " +" + std::to_string(at);
            ++shown;
        }
        text += "; ";
    }
    return text.empty() ? "the file headers" : text;
}

// The head writes for a moment wherever it stands: the drive's chunk then holds a written track.
void writeUnderTheHead(D1541& drive) {
    GCRDiskSurface& surface = drive.surface();
    surface.motorRunning = true;
    surface.writeProtect = false;
    surface.writeMode = true;
    for (int i = 0; i < 3000; ++i) surface.advance(1);
    surface.writeMode = false;
}

// A drive chunk refused once the media record has put its drive on the bus and its disk in: for
// each model, on a machine without drives and on one whose drive 8 is of another model with a disk
// of its own; with the whole file and with only the chunks the fault needs (no bus chunk in it).
TEST(StateRollback, ADriveChunkRefusedAfterTheMediaRecordLeavesTheMachineAsItWas) {
    ScratchDir dir;
    for (int model = 1; model <= 3; ++model) {
        auto source = machineWithDriveRoms(dir);
        mediaOf(*source).disks.attachDisk(8, model, diskFor(dir, model, std::string("theirs") + kModelNames[model]));
        ASSERT_NE(source->parts().drives[8], nullptr) << mediaOf(*source).lastMessage;
        source->parts().drives[8]->motorOn();
        for (int frame = 0; frame < 3; ++frame) source->session->runFrame();
        const StateFile saved = StateFile::parse(stateManagerOf(*source->computer).saveToBuffer());

        for (const bool cutDown : {false, true}) {
            for (const int mine : {0, model % 3 + 1}) {
                SCOPED_TRACE(std::string(kModelNames[model]) +
                             (cutDown ? ", only SYS0, MED0 and the drive's chunk" : ", the whole file") +
                             (mine == 0 ? ", no drive on the bus" : std::string(", a ") + kModelNames[mine] + " on the bus"));
                StateFile file = saved;
                if (cutDown) {
                    std::erase_if(file.chunks, [model](const StateFile::Chunk& chunk) {
                        return chunk.tag != "SYS0" && chunk.tag != "MED0" && chunk.tag != kDriveTags[model];
                    });
                }
                file.chunks[size_t(file.indexOf(kDriveTags[model]))].payload.resize(8);

                auto target = machineWithDriveRoms(dir);
                std::string myDisk;
                if (mine != 0) {
                    myDisk = diskFor(dir, mine, "mine");
                    mediaOf(*target).disks.attachDisk(8, mine, myDisk);
                    ASSERT_NE(target->parts().drives[8], nullptr) << mediaOf(*target).lastMessage;
                }
                for (int frame = 0; frame < 2; ++frame) target->session->runFrame();
                StateManager& states = stateManagerOf(*target->computer);
                const Bytes before = states.saveToBuffer();
                const std::string driveBefore = driveOn(*target, 8);
                const Bytes myImage = myDisk.empty() ? Bytes{} : fileBytesOf(myDisk);

                EXPECT_FALSE(states.loadFromBytes(file.build(), "refused.c64s"));
                const std::string& message = states.lastError();
                EXPECT_NE(message.find(std::string("the ") + kDriveTags[model] + " chunk"), std::string::npos) << message;
                EXPECT_NE(message.find("the machine was left as it was"), std::string::npos) << message;
                EXPECT_EQ(differingChunks(states.saveToBuffer(), before), "");
                EXPECT_EQ(driveOn(*target, 8), driveBefore);
                if (!myDisk.empty()) EXPECT_EQ(fileBytesOf(myDisk), myImage) << "the refused load wrote my disk";
                // The machine runs on from there as it would have.
                target->session->runFrame();
            }
        }
    }
}

// A refused load leaves every chunk byte for byte as it was: for drive 8 of each model alone and for
// a 1541, a 1571 and a 1581 on 8-10, each with its disk, put in just before (no drive has run since)
// or run on for two frames, and for each cause of refusal: a folder named as drive 8's disk, a
// joystick key past the host's keys, drive 8's own chunk cut short, a damaged chunk after the media
// record. The whole state saved after the refused load is the one saved before it.
TEST(StateRollback, ARefusedLoadLeavesTheWholeStateByteForByte) {
    ScratchDir dir;
    const std::string folder = dir.file("a-folder.d64");
    fs::create_directory(folder);
    struct Cause {
        const char* name;
        std::function<void(StateFile&, int model8)> damage;
    };
    const Cause causes[] = {
        {"a folder as drive 8's disk", [&](StateFile& f, int) { nameDiskOfDrive8(f, folder); }},
        {"a joystick key out of range",
         [](StateFile& f, int) {
             Bytes& ports = f.chunks.at(size_t(f.indexOf("INPT"))).payload;
             for (size_t i = 0; i < 4; ++i) ports.at(6 + i) = uint8_t(0x7FFFFFFF >> (8 * i));
         }},
        {"drive 8's chunk cut short",
         [](StateFile& f, int model8) { f.chunks.at(size_t(f.indexOf(kDriveTags[model8]))).payload.resize(8); }},
        {"a damaged chunk after the media record", [](StateFile& f, int) { f.chunks.push_back({"REU0", {0x63, 0, 0, 0}}); }},
    };
    // The models on devices 8, 9, ...
    const std::vector<int> setUps[] = {{1}, {2}, {3}, {1, 2, 3}};
    for (const std::vector<int>& models : setUps) {
        for (const bool ran : {false, true}) {
            for (const Cause& cause : causes) {
                std::string drives;
                for (const int model : models) drives += std::string(drives.empty() ? "" : ", ") + kModelNames[model];
                SCOPED_TRACE(drives + (ran ? ", run for two frames, " : ", not run since the disks went in, ") + cause.name);
                auto machine = machineWithDriveRoms(dir);
                for (size_t i = 0; i < models.size(); ++i) {
                    const int device = 8 + int(i);
                    mediaOf(*machine).disks.attachDisk(device, models[i], diskFor(dir, models[i], "disk" + std::to_string(device)));
                    ASSERT_NE(machine->parts().drives[size_t(device)], nullptr) << mediaOf(*machine).lastMessage;
                }
                for (int frame = 0; ran && frame < 2; ++frame) machine->session->runFrame();
                StateManager& states = stateManagerOf(*machine->computer);
                const Bytes before = states.saveToBuffer();
                StateFile file = StateFile::parse(before);
                cause.damage(file, models[0]);

                // The earlier 1581 takes a chunk whose disk did not come back: its state loads, the
                // drive empty.
                if (kEarly && models == std::vector<int>{3} && std::string(cause.name) == causes[0].name) {
                    EXPECT_TRUE(states.loadFromBytes(file.build(), "loads.c64s")) << states.lastError();
                    EXPECT_EQ(driveOn(*machine, 8), "1581 with ''");
                    continue;
                }
                EXPECT_FALSE(states.loadFromBytes(file.build(), "refused.c64s"));
                EXPECT_NE(states.lastError().find("the machine was left as it was"), std::string::npos) << states.lastError();
                EXPECT_EQ(differingBytes(states.saveToBuffer(), before), "");
            }
        }
    }
}

// A refused file whose drive 8 took its chunk (a track written on its disk) before drive 9's chunk
// was refused: the disk it names is the user's, and none of that track reaches its file.
TEST(StateRollback, ARefusedFileWritesNothingToTheDisksItNames) {
    ScratchDir dir;
    const std::string disk = dir.file("users.d64");
    ASSERT_NE(DiskFactory().createBlankImage(disk, DiskImageType::D64, "BLANK", "00"), nullptr);
    auto source = machineWithDriveRoms(dir);
    mediaOf(*source).disks.attachDisk(8, 1, disk);
    ASSERT_TRUE(mediaOf(*source).disks.fitDrive(9, 1)) << mediaOf(*source).lastMessage;
    auto* drive8 = dynamic_cast<D1541*>(source->parts().drives[8].get());
    ASSERT_NE(drive8, nullptr);
    writeUnderTheHead(*drive8);
    StateFile file = StateFile::parse(stateManagerOf(*source->computer).saveToBuffer());
    ASSERT_EQ(file.chunks.back().tag, "D541");
    file.chunks.back().payload.resize(8);  // drive 9's
    // The user's disk holds something else by the time the file comes back.
    fs::copy_file(TestData::path("media/testdisk.d64"), disk, fs::copy_options::overwrite_existing);
    const Bytes image = fileBytesOf(disk);

    auto target = machineWithDriveRoms(dir);
    StateManager& states = stateManagerOf(*target->computer);
    EXPECT_FALSE(states.loadFromBytes(file.build(), "refused.c64s"));
    EXPECT_NE(states.lastError().find("the machine was left as it was"), std::string::npos) << states.lastError();
    EXPECT_EQ(driveOn(*target, 8), "none");
    EXPECT_EQ(fileBytesOf(disk), image) << "the refused file's written track reached the disk";
}

// A refusal at a chunk after the deck's: the deck keeps the tape it had, where it was, or stays
// empty. The file names the other test tape, and carries a drive chunk for a drive not on the bus.
TEST(StateRollback, ARefusedLoadLeavesTheDeckWithItsOwnTape) {
    ScratchDir dir;
    const std::string tapeA = TestData::path("media/testtape-c64-pal-normal.tap");
    const std::string tapeB = TestData::path("media/testtape-c64-pal-turbo.tap");
    auto source = machineWithDriveRoms(dir);
    mediaOf(*source).tapePath = tapeB;
    mediaOf(*source).insertTape();
    ASSERT_TRUE(mediaOf(*source).tapeAttached) << mediaOf(*source).lastMessage;
    for (int i = 0; i < 30000; ++i) source->parts().cassette->tapeImage->tick();
    StateFile file = StateFile::parse(stateManagerOf(*source->computer).saveToBuffer());
    ASSERT_GT(file.indexOf("TAP0"), file.indexOf("CASS"));
    {
        auto withDrive = machineWithDriveRoms(dir);
        ASSERT_TRUE(mediaOf(*withDrive).disks.fitDrive(9, 1));
        const StateFile other = StateFile::parse(stateManagerOf(*withDrive->computer).saveToBuffer());
        file.chunks.push_back(other.chunks[size_t(other.indexOf("D541"))]);
    }

    for (const bool tapeIn : {true, false}) {
        SCOPED_TRACE(tapeIn ? "tape A in the deck" : "an empty deck");
        auto target = machineWithDriveRoms(dir);
        MediaManager& media = mediaOf(*target);
        const Cassette& deck = *target->parts().cassette;
        uint64_t position = 0, pulses = 0;
        if (tapeIn) {
            media.tapePath = tapeA;
            media.insertTape();
            ASSERT_TRUE(media.tapeAttached) << media.lastMessage;
            media.tapePlay();
            for (int i = 0; i < 20000; ++i) deck.tapeImage->tick();
            position = deck.tapeImage->pulseIndex();
            pulses = deck.tapeImage->pulseCount();
        }
        StateManager& states = stateManagerOf(*target->computer);
        const Bytes before = states.saveToBuffer();
        EXPECT_FALSE(states.loadFromBytes(file.build(), "tape-b.c64s"));
        EXPECT_NE(states.lastError().find("the machine was left as it was"), std::string::npos) << states.lastError();
        EXPECT_EQ(differingChunks(states.saveToBuffer(), before), "");
        EXPECT_EQ(media.tapePath, tapeIn ? tapeA : "");
        ASSERT_EQ(deck.tapeImage != nullptr, tapeIn);
        if (tapeIn) {
            EXPECT_EQ(deck.tapeImage->pulseCount(), pulses) << "the deck holds the other tape";
            EXPECT_EQ(deck.tapeImage->pulseIndex(), position);
            EXPECT_TRUE(deck.playPressed);
        }
    }
}

// A state comes back with its drives as its media record lists them, an empty drive too, whatever
// drives the machine has: into a fresh machine and into one whose 1541 on device 8 is at work on the
// bus.
// Saved again at once, the machine gives the file back.
TEST(StateRollback, AStateBringsItsDrivesAsSavedAnEmptyOneToo) {
    ScratchDir dir;
    struct Row {
        const char* name;
        std::function<void(MediaManager&)> fit;
        const char* drive8;  // as driveOn tells it
    };
    const std::string disk71 = diskFor(dir, 2, "saved");
    const Row rows[] = {
        {"an empty 1541", [](MediaManager& media) { EXPECT_TRUE(media.disks.fitDrive(8, 1)); }, "1541 with ''"},
        {"an empty 1571", [](MediaManager& media) { EXPECT_TRUE(media.disks.fitDrive(8, 2)); }, "1571 with ''"},
        {"an empty 1581", [](MediaManager& media) { EXPECT_TRUE(media.disks.fitDrive(8, 3)); }, "1581 with ''"},
        {"a 1571 with its disk", [&](MediaManager& media) { media.disks.attachDisk(8, 2, disk71); },
         nullptr},
        {"no drive", [](MediaManager&) {}, "none"},
    };
    for (const Row& row : rows) {
        auto source = machineWithDriveRoms(dir);
        row.fit(mediaOf(*source));
        for (int frame = 0; frame < 3; ++frame) source->session->runFrame();
        const Bytes saved = stateManagerOf(*source->computer).saveToBuffer();
        const std::string expected = row.drive8 != nullptr ? row.drive8 : "1571 with '" + disk71 + "'";

        for (const bool busy : {false, true}) {
            SCOPED_TRACE(std::string(row.name) +
                         (busy ? ", into a machine whose 1541 lists its disk" : ", into a fresh machine"));
            auto target = machineWithDriveRoms(dir);
            if (busy) {
                mediaOf(*target).disks.attachDisk(8, 1, diskFor(dir, 1, "mine"));
                ASSERT_NE(target->parts().drives[8], nullptr);
                // The drive at work on the bus when the state comes.
                typeIntoKeyboardBuffer(*target->parts().memory, "LOAD\"$\",8\r");
                for (int frame = 0; frame < 20; ++frame) target->session->runFrame();
            }
            StateManager& states = stateManagerOf(*target->computer);
            ASSERT_TRUE(states.loadFromBytes(saved, "saved.c64s")) << states.lastError();
            EXPECT_EQ(driveOn(*target, 8), expected);
            EXPECT_EQ(differingChunks(states.saveToBuffer(), saved), "");
            target->session->runFrame();
        }
    }
}

// A load puts the disk in its drive anew from its file, and writes back first what the machine had
// written to it ("Disk saved successfully"): the drive then goes on with the file as saved, so a
// later save keeps both writes.
TEST(StateRollback, ALoadPuttingTheSameDiskInAgainKeepsWhatItSavedToIt) {
    ScratchDir dir;
    auto machine = machineWithDriveRoms(dir);
    const std::string disk = diskFor(dir, 1, "disk");
    mediaOf(*machine).disks.attachDisk(8, 1, disk);
    StateManager& states = stateManagerOf(*machine->computer);
    const Bytes saved = states.saveToBuffer();
    auto writeBlock = [&](uint8_t track, uint8_t fill) -> uint64_t {
        auto* blocks = dynamic_cast<CBMBlocks*>(dynamic_cast<DriveBase&>(*machine->parts().drives[8]).disk());
        if (blocks == nullptr) {
            ADD_FAILURE() << "drive 8 holds no sector image";
            return 0;
        }
        blocks->writeSector(track, 0, Bytes(256, fill));
        return blocks->sectorOffset(track, 0);
    };
    const uint64_t first = writeBlock(5, 0xAA);
    ASSERT_TRUE(states.loadFromBytes(saved, "saved.c64s")) << states.lastError();
    EXPECT_EQ(fileBytesOf(disk).at(first), 0xAA) << "the load wrote the first block back";
    const uint64_t second = writeBlock(30, 0xBB);
    mediaOf(*machine).disks.detachDrive(8);
    const Bytes image = fileBytesOf(disk);
    EXPECT_EQ(image.at(first), 0xAA) << "the first block was lost";
    EXPECT_EQ(image.at(second), 0xBB);
}

// A tape position that does not fit the tape the file names refuses the file, the field named and
// the machine as it was; without a position the tape plays from its start.
TEST(StateRollback, ATapePositionThatDoesNotFitItsTapeIsRefused) {
    ScratchDir dir;
    auto machine = machineWithDriveRoms(dir);
    MediaManager& media = mediaOf(*machine);
    StateManager& states = stateManagerOf(*machine->computer);
    media.tapePath = TestData::path("media/testtape-c64-pal-turbo.tap");
    media.insertTape();
    ASSERT_TRUE(media.tapeAttached) << media.lastMessage;
    const TapeImage& tape = *machine->parts().cassette->tapeImage;
    const uint32_t pulses = uint32_t(tape.pulseCount());
    const uint32_t firstPulse = tape.pulseLength(0);
    const StateFile atStart = StateFile::parse(states.saveToBuffer());
    // A T64 in the deck: its file has no position.
    TempTapeFile t64(makeT64({T64Entry{1, 0x0801, 0x0803}}, {0x00, 0x00}), ".t64");
    media.tapePath = t64.path();
    media.insertTape();
    ASSERT_TRUE(media.tapeAttached);
    StateFile archive = StateFile::parse(states.saveToBuffer());
    ASSERT_LT(archive.indexOf("TAP0"), 0);
    archive.chunks.insert(archive.chunks.begin() + archive.indexOf("CASS") + 1,
                          atStart.chunks[size_t(atStart.indexOf("TAP0"))]);
    media.tapeEject();

    struct Row {
        const char* name;
        const char* field;
        std::function<void(Bytes&)> patch;  // the TAP0 payload: index, remaining, countdown, level, low cycles
    };
    auto putU32 = [](Bytes& payload, size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) payload.at(at + i) = uint8_t(value >> (8 * i));
    };
    const Row rows[] = {
        {"a pulse past the tape's end", "pulse index", [&](Bytes& p) { putU32(p, 0, pulses + 1); }},
        {"more cycles left than the pulse has", "remaining cycles", [&](Bytes& p) { putU32(p, 4, firstPulse + 1); }},
        {"cycles left past the tape's end", "remaining cycles",
         [&](Bytes& p) {
             putU32(p, 0, pulses);
             putU32(p, 4, 1);
         }},
        {"a low pulse of two cycles", "low pulse cycles", [](Bytes& p) { p.at(10) = 2; }},
        {"a low countdown longer than the low pulse", "low countdown", [](Bytes& p) { p.at(8) = 2; }},
    };
    // The machine to load into: the first test tape in, played a little.
    media.tapePath = TestData::path("media/testtape-c64-pal-normal.tap");
    media.insertTape();
    for (int i = 0; i < 5000; ++i) machine->parts().cassette->tapeImage->tick();
    const Bytes before = states.saveToBuffer();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StateFile file = atStart;
        row.patch(file.chunks[size_t(file.indexOf("TAP0"))].payload);
        EXPECT_FALSE(states.loadFromBytes(file.build(), "tape.c64s"));
        const std::string& message = states.lastError();
        EXPECT_NE(message.find("the TAP0 chunk at offset"), std::string::npos) << message;
        EXPECT_NE(message.find(row.field), std::string::npos) << message;
        EXPECT_EQ(differingChunks(states.saveToBuffer(), before), "");
    }
    EXPECT_FALSE(states.loadFromBytes(archive.build(), "archive.c64s"));
    EXPECT_NE(states.lastError().find("tape position"), std::string::npos) << states.lastError();
    EXPECT_EQ(differingChunks(states.saveToBuffer(), before), "");

    // The edges of the ranges load: the tape played out, the last cycle of the first pulse.
    StateFile end = atStart;
    putU32(end.chunks[size_t(end.indexOf("TAP0"))].payload, 0, pulses);
    putU32(end.chunks[size_t(end.indexOf("TAP0"))].payload, 4, 0);
    ASSERT_TRUE(states.loadFromBytes(end.build(), "end.c64s")) << states.lastError();
    EXPECT_EQ(machine->parts().cassette->tapeImage->pulseIndex(), pulses);
    // No position: the tape from its start.
    StateFile older = atStart;
    older.chunks.erase(older.chunks.begin() + older.indexOf("TAP0"));
    ASSERT_TRUE(states.loadFromBytes(older.build(), "older.c64s")) << states.lastError();
    EXPECT_EQ(machine->parts().cassette->tapeImage->playedCycles(), 0u);
    EXPECT_EQ(machine->parts().cassette->tapeImage->pulseCount(), pulses);
}

}  // namespace
