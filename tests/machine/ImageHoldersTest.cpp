// One holder per image file among drives 8-11 and the IDE64 cartridge's two units. Each holder keeps
// its image in memory (a drive writes its whole copy back, a unit writes every sector through), so a
// second holder of one file would write over the first one's writes: every door refuses a file
// another holder has, by any spelling of its path and after the file was renamed away, naming the
// holder; the first holder's writes all stay in the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "board/Memory.h"
#include "cartridge/Cartridge.h"
#include "cartridge/IHasIDE64Storage.h"
#include "iec/Drive.h"
#include "machine/MediaManager.h"
#include "tests/cartridge/IDE64TestImage.h"
#include "tests/iec/DriveRomSupport.h"
#include "tests/machine/DriveSectorWrites.h"
#include "tests/machine/StateTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A machine at READY with an IDE64 cartridge in its port, the project's 1541 test ROM, and ROMs of
// no-operations for the 1571 and 1581 (they start and take disks; they write nothing).
struct HoldersMachine {
    HoldersMachine()
        : machine("PAL",
                  [this](Computer& computer) {
                      const std::string idle = dir.file("idle.rom");
                      writeFileBytes(idle, Bytes(32768, 0xEA));
                      computer.set1541LoRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-lo.bin");
                      computer.set1541HiRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-hi.bin");
                      computer.set1571Rom(idle);
                      computer.set1581Rom(idle);
                  }),
          media(*machine.parts().mediaManager) {
        plainIde64().writeTo(dir.file("ide64.crt"));
        media.cartridgePath = dir.file("ide64.crt");
        media.attachCartridge();
        EXPECT_TRUE(media.cartridgeAttached);
        EXPECT_GT(machine.bootToReady(), 0);
    }
    IHasIDE64Storage& units() { return dynamic_cast<IHasIDE64Storage&>(*machine.parts().cartridge->mapper); }

    // Unit `unit` writes sector `lba` as a C64 program does, through the cartridge's registers: the
    // sector's bytes are ide64Pattern(seed, offset). True when the unit reported the write done.
    bool unitWrites(int unit, uint32_t lba, uint8_t seed) {
        Memory& memory = *machine.parts().memory;
        auto set = [&](uint16_t address, uint8_t value) {
            memory.write(0xDE30, value);
            memory.write(address, 0);
        };
        set(0xDE22, 1);
        set(0xDE23, uint8_t(lba));
        set(0xDE24, uint8_t(lba >> 8));
        set(0xDE25, 0);
        set(0xDE26, uint8_t(0xE0 | unit << 4));
        set(0xDE27, 0x30);
        for (uint32_t word = 0; word < 256; ++word) {
            memory.write(0xDE30, ide64Pattern(seed, 2 * word));
            memory.write(0xDE31, ide64Pattern(seed, 2 * word + 1));
            memory.write(0xDE20, 0);
        }
        return memory.read(0xDE27) == 0x50;
    }

    ScratchDir dir;
    BootedMachine machine;
    MediaManager& media;
};

bool holdsSector(const Bytes& image, uint32_t lba, uint8_t seed) {
    if (image.size() < (lba + 1) * 512) return false;
    for (uint32_t i = 0; i < 512; ++i) {
        if (image[lba * 512 + i] != ide64Pattern(seed, i)) return false;
    }
    return true;
}

enum class Image { D64, D71, D81 };

// The file, and every other way of naming it; `renamed` names it once it was renamed away.
struct Names {
    Names(const ScratchDir& dir, Image kind) {
        const char* extension = kind == Image::D64 ? ".d64" : kind == Image::D71 ? ".d71" : ".d81";
        const size_t size = kind == Image::D64 ? 174848 : kind == Image::D71 ? 349696 : 819200;
        absolute = dir.file(std::string("disk") + extension);
        Bytes bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 13 + (i >> 9));
        writeFileBytes(absolute, bytes);
        fs::create_directory(dir.path() / "sub");
        spellings = {
            {"relative", fs::relative(absolute).string()},
            {"absolute", absolute},
            {"with ./", (dir.path() / "." / (std::string("disk") + extension)).string()},
            {"with ..", (dir.path() / "sub" / ".." / (std::string("disk") + extension)).string()},
            {"a symbolic link", dir.file(std::string("link") + extension)},
            {"a hard link", dir.file(std::string("hard") + extension)},
        };
        fs::create_symlink(absolute, spellings[4].path);
        fs::create_hard_link(absolute, spellings[5].path);
        renamed = dir.file(std::string("renamed") + extension);
    }
    struct Spelling {
        const char* name;
        std::string path;
    };
    std::string absolute;
    std::vector<Spelling> spellings;
    std::string renamed;
};

// A holder: a drive (device and model) or an IDE64 unit (device 0 or 1, model 0).
struct Holder {
    int device;
    int model;
    bool isUnit() const { return model == 0; }
    std::string name() const { return isUnit() ? "IDE64 unit " + std::to_string(device) : "drive " + std::to_string(device); }
    std::string title() const { return isUnit() ? name() : "Drive " + std::to_string(device); }
};

// Each door of a second holder: it is refused the file, naming the first holder; the file stays as
// it was and the second holder holds nothing.
void secondHolderIsRefused(HoldersMachine& m, const Holder& first, const Holder& second, const std::string& path,
                           const std::string& held) {
    const Bytes before = fileBytesOf(held);
    const std::string refusal = "Error: " + second.title() + ": '" + path + "' is already in " + first.name();
    const std::vector<std::pair<const char*, std::function<void()>>> doors = {
        {"insert", [&] {
             if (second.isUnit()) {
                 EXPECT_FALSE(m.media.ide64.ide64LoadImage(unsigned(second.device), path, false));
             } else {
                 m.media.disks.attachDisk(second.device, second.model, path);
             }
         }},
        {"blank", [&] {
             if (second.isUnit()) {
                 EXPECT_FALSE(m.media.ide64.ide64CreateImage(unsigned(second.device), path, 2048));
             } else {
                 m.media.disks.createBlankDisk(second.device, second.model, path);
             }
         }},
    };
    for (const auto& [door, open] : doors) {
        SCOPED_TRACE(door);
        testing::internal::CaptureStderr();
        open();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), refusal + "\n");
        EXPECT_EQ(m.media.lastMessage, refusal);
        EXPECT_EQ(fileBytesOf(held), before) << "the refused door changed the file";
        if (second.isUnit()) {
            EXPECT_FALSE(m.units().hasImage(second.device)) << "the second unit took the file";
        } else {
            EXPECT_EQ(m.machine.parts().drives[size_t(second.device)], nullptr) << "a drive was started for the file";
        }
    }
}

// For every row, in a machine and folder of its own: the first holder takes the file by its absolute
// path and writes to it; a second holder asks for it by each spelling, and by the name it was renamed
// to while held, at each of its doors; the first holder writes again in between. Its writes are all
// in the file at the end. IDE64 images are whole 512-byte sectors: a D71 or a D81 is one, a D64 is
// not (the rule refuses it before its size is looked at).
TEST(ImageHolders, ASecondHolderIsRefusedByEverySpellingAndTheFirstKeepsItsWrites) {
    const struct Row {
        const char* name;
        Image image;
        Holder first;
        std::vector<Holder> seconds;
    } rows[] = {
        {"a D64 in drive 8", Image::D64, {8, 1}, {{0, 0}, {1, 0}, {9, 1}}},
        {"a D71 in drive 8", Image::D71, {8, 2}, {{0, 0}, {9, 2}}},
        {"a D81 in drive 8", Image::D81, {8, 3}, {{0, 0}, {1, 0}, {10, 3}}},
        {"a D71 in IDE64 unit 0", Image::D71, {0, 0}, {{1, 0}, {8, 2}}},
        {"a D81 in IDE64 unit 0", Image::D81, {0, 0}, {{1, 0}, {9, 3}}},
        {"a D81 in IDE64 unit 1", Image::D81, {1, 0}, {{0, 0}, {11, 3}}},
    };
    int lost = 0, writes = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HoldersMachine m;
        const Names names(m.dir, row.image);
        const Holder& first = row.first;
        // The first holder's writes: sectors through a unit's registers, or a 1541's head on a D64.
        std::vector<uint8_t> seeds;
        auto firstWrites = [&] {
            const uint8_t seed = uint8_t(0x40 + 0x11 * seeds.size());
            if (first.isUnit()) {
                EXPECT_TRUE(m.unitWrites(first.device, 3 + uint32_t(seeds.size()), seed));
            } else if (first.model == 1) {
                writeThroughDrive(m.machine, first.device, uint8_t(1 + seeds.size()), 0, seed);
            } else {
                return;  // the idle ROMs of the other models write nothing
            }
            seeds.push_back(seed);
        };
        if (first.isUnit()) {
            ASSERT_TRUE(m.media.ide64.ide64LoadImage(unsigned(first.device), names.absolute, false)) << m.media.lastMessage;
        } else {
            m.media.disks.attachDisk(first.device, first.model, names.absolute);
            ASSERT_EQ(m.media.lastMessage, "");
        }
        firstWrites();
        for (const Names::Spelling& spelling : names.spellings) {
            SCOPED_TRACE(spelling.name);
            for (const Holder& second : row.seconds) secondHolderIsRefused(m, first, second, spelling.path, names.absolute);
        }
        firstWrites();
        // Renamed away, the file is still the one the first holder read.
        fs::rename(names.absolute, names.renamed);
        {
            SCOPED_TRACE("renamed away");
            for (const Holder& second : row.seconds) secondHolderIsRefused(m, first, second, names.renamed, names.renamed);
        }
        // The first holder goes: a drive writes its disk back (to its path: the file is made anew
        // there), a unit has written every sector through to the file it read.
        std::string file = names.renamed;
        if (first.isUnit()) {
            EXPECT_TRUE(m.media.ide64.ide64EjectImage(unsigned(first.device)));
        } else {
            m.media.disks.detachDrive(first.device);
            file = names.absolute;
        }
        const Bytes image = fileBytesOf(file);
        for (size_t i = 0; i < seeds.size(); ++i) {
            ++writes;
            const bool kept = first.isUnit() ? holdsSector(image, 3 + uint32_t(i), seeds[i])
                                             : holdsPattern(image, unsigned(1 + i), 0, seeds[i]);
            lost += kept ? 0 : 1;
        }
    }
    EXPECT_EQ(writes, 8);
    EXPECT_EQ(lost, 0) << "writes of the first holder lost";
}

// The cartridge in the port holds its image and the file it keeps its flash or clock in: an image
// made over either would take them from under it (the clock's file would later be written over the
// image).
TEST(ImageHolders, TheCartridgesOwnFilesAreHeld) {
    HoldersMachine m;
    const std::string image = m.dir.file("ide64.crt");
    const Bytes before = fileBytesOf(image);
    for (const std::string& file : {image, m.machine.parts().cartridge->persistencePath}) {
        SCOPED_TRACE(file);
        ASSERT_FALSE(file.empty());
        EXPECT_FALSE(m.media.ide64.ide64CreateImage(0, file, 64));
        EXPECT_EQ(m.media.lastMessage, "Error: IDE64 unit 0: '" + file + "' is already in the cartridge port");
        EXPECT_FALSE(m.units().hasImage(0));
    }
    EXPECT_EQ(fileBytesOf(image), before);
}

}  // namespace
