#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "iec/D1571.h"
#include "iec/D1581.h"
#include "tests/iec/DriveMachineSupport.h"
#include "tests/iec/DriveRomSupport.h"

namespace {

using Block = std::pair<uint8_t, uint8_t>;

// Byte offset of a block in the image: D64 and D71 (whose tracks 36-70 repeat the zones of 1-35),
// and D81 (40 blocks on every track).
size_t zonedOffset(unsigned track, unsigned sector) {
    size_t blocks = 0;
    for (unsigned t = 1; t < track; ++t) {
        const unsigned zone = t > 35 ? t - 35 : t;
        blocks += zone < 18 ? 21 : zone < 25 ? 19 : zone < 31 ? 18 : 17;
    }
    return (blocks + sector) * 256;
}
size_t d81Offset(unsigned track, unsigned sector) { return ((track - 1) * 40 + sector) * 256; }

struct Model {
    const char* label;
    int driveModel;
    const char* rom;
    const char* imageName;
    size_t imageSize;
    std::function<size_t(unsigned, unsigned)> offset;
    Block directory;
    std::vector<Block> chain;  // the file's blocks in order
    bool twoMhz;
};

// The file: a load address of $2000, then bytes of a pattern, filling all blocks of the chain but
// leaving the last one part-empty.
std::vector<uint8_t> fileFor(size_t blocks) {
    std::vector<uint8_t> file{0x00, 0x20};
    for (size_t i = 0; file.size() < (blocks - 1) * 254 + 77; ++i) file.push_back(uint8_t(i * 13 + 7 + (i >> 8)));
    return file;
}

// An otherwise empty image whose directory's first entry is the PRG "FIRST FILE" on the model's
// chain; a second entry names a file that the test never asks for.
void writeImage(const std::string& path, const Model& model, const std::vector<uint8_t>& file) {
    std::vector<uint8_t> image(model.imageSize, 0);
    uint8_t* dir = image.data() + model.offset(model.directory.first, model.directory.second);
    dir[0] = 0;
    dir[1] = 0xFF;
    const std::pair<const char*, Block> entries[] = {{"FIRST FILE", model.chain.front()}, {"SECOND", {1, 3}}};
    for (size_t e = 0; e < 2; ++e) {
        uint8_t* entry = dir + 32 * e;
        entry[2] = 0x82;
        entry[3] = entries[e].second.first;
        entry[4] = entries[e].second.second;
        const std::string name = entries[e].first;
        for (size_t i = 0; i < 16; ++i) entry[5 + i] = i < name.size() ? uint8_t(name[i]) : 0xA0;
        entry[30] = uint8_t(model.chain.size());
    }
    for (size_t b = 0, at = 0; b < model.chain.size(); ++b) {
        uint8_t* block = image.data() + model.offset(model.chain[b].first, model.chain[b].second);
        const size_t count = std::min<size_t>(254, file.size() - at);
        std::copy_n(file.begin() + ptrdiff_t(at), count, block + 2);
        at += count;
        const bool last = b + 1 == model.chain.size();
        block[0] = last ? 0 : model.chain[b + 1].first;
        block[1] = last ? uint8_t(count + 1) : model.chain[b + 1].second;
    }
    writeFileBytes(path, image);
}

// The C64 side: the project's loader program at $C000 calls SETLFS, SETNAM and LOAD.
struct KernalLoad {
    bool finished = false;
    bool carry = false;
    uint8_t a = 0;
    uint16_t end = 0;
    uint8_t status = 0;
};

// Puts the loader in with the device and the name and starts it; $C0F6 turns 1 when the load ends.
void startKernalLoad(DriveMachine& machine, int device, const std::string& name) {
    Memory& memory = *machine.parts().memory;
    const std::vector<uint8_t> program = fileBytesOf(std::string(BRINVALE_ASM_DIR) + "/kernal_load.prg");
    for (size_t i = 2; i < program.size(); ++i) memory.pokeRam(uint16_t(0xC000 + i - 2), program[i]);
    memory.pokeRam(0xC0F0, uint8_t(device));
    memory.pokeRam(0xC0F1, uint8_t(name.size()));
    for (size_t i = 0; i < name.size(); ++i) memory.pokeRam(uint16_t(0xC100 + i), uint8_t(name[i]));
    memory.pokeRam(0xC0F6, 0);
    machine.type("SYS 49152");
}

// A load to its end (1500 frames at the most), and what the loader reports.
KernalLoad kernalLoad(DriveMachine& machine, int device, const std::string& name) {
    Memory& memory = *machine.parts().memory;
    startKernalLoad(machine, device, name);
    KernalLoad result;
    for (int frame = 0; frame < 1500 && memory.dmaRead(0xC0F6) != 1; ++frame) machine.session->runFrame();
    result.finished = memory.dmaRead(0xC0F6) == 1;
    result.carry = (memory.dmaRead(0xC0F2) & 1) != 0;
    result.a = memory.dmaRead(0xC0F3);
    result.end = uint16_t(memory.dmaRead(0xC0F4) | memory.dmaRead(0xC0F5) << 8);
    result.status = memory.dmaRead(0xC0F7);
    return result;
}

const Model kModels[] = {
    {"1571 at 1 MHz, D64", 2, "drive1571_load1mhz", "disk.d64", 174848, zonedOffset, {18, 1},
     {{17, 0}, {19, 5}, {35, 16}, {1, 20}, {24, 18}}, false},
    {"1571 in 2 MHz mode, D71 side 1", 2, "drive1571_load2mhz", "disk.d71", 349696, zonedOffset, {18, 1},
     {{36, 0}, {53, 3}, {70, 16}, {52, 18}, {1, 0}}, true},
    {"1581, both halves and sides of its sectors", 3, "drive1581_load", "disk.d81", 819200, d81Offset, {40, 3},
     {{1, 0}, {1, 1}, {40, 19}, {40, 20}, {80, 39}}, true},
};

// A booted machine whose 1571 and 1581 ROM is the model's test ROM, with a fresh image holding the
// file attached as `device`.
struct LoadSetup {
    LoadSetup(const Model& model, int device) : machine(dir), file(fileFor(model.chain.size())) {
        const std::string rom = testDriveRom(dir, model.rom);
        machine.computer->set1571Rom(rom);
        machine.computer->set1581Rom(rom);
        const std::string image = dir.file(model.imageName);
        writeImage(image, model, file);
        booted = machine.bootToReady() > 0;
        machine.parts().mediaManager->disks.attachDisk(device, model.driveModel, image);
    }
    ScratchDir dir;
    DriveMachine machine;
    std::vector<uint8_t> file;
    bool booted = false;
};

TEST(DriveModelsLoad, KernalLoadGetsTheDirectorysFirstFileThroughTheController) {
    for (const Model& model : kModels) {
        for (int device : {8, 9}) {
            SCOPED_TRACE(std::string(model.label) + ", device " + std::to_string(device));
            LoadSetup setup(model, device);
            ASSERT_TRUE(setup.booted);
            DriveMachine& machine = setup.machine;
            const std::vector<uint8_t>& file = setup.file;
            Drive* drive = machine.parts().drives[size_t(device)].get();
            ASSERT_NE(drive, nullptr);
            ASSERT_TRUE(drive->hasDisk());

            Memory& memory = *machine.parts().memory;
            memory.pokeRam(uint16_t(0x2000 + file.size() - 2), 0xA5);
            const KernalLoad load = kernalLoad(machine, device, "FIRST FILE");
            ASSERT_TRUE(load.finished) << machine.screen();
            EXPECT_FALSE(load.carry) << "A=" << int(load.a) << " ST=" << int(load.status);
            EXPECT_EQ(load.end, 0x2000 + file.size() - 2);
            for (size_t i = 2; i < file.size(); ++i)
                ASSERT_EQ(memory.dmaRead(uint16_t(0x2000 + i - 2)), file[i]) << "byte " << i - 2;
            EXPECT_EQ(memory.dmaRead(uint16_t(0x2000 + file.size() - 2)), 0xA5) << "nothing past the file's end";
            if (auto* d1571 = dynamic_cast<D1571*>(drive)) {
                EXPECT_EQ(d1571->twoMhz, model.twoMhz);
            }
        }
    }
}

// A name the directory does not hold: LOAD fails with carry set and writes nothing; the drive then
// still serves the next request.
TEST(DriveModelsLoad, NameNotInTheDirectoryFailsAndTheNextLoadWorks) {
    for (const Model& model : kModels) {
        SCOPED_TRACE(model.label);
        LoadSetup setup(model, 8);
        ASSERT_TRUE(setup.booted);
        DriveMachine& machine = setup.machine;
        const std::vector<uint8_t>& file = setup.file;

        machine.parts().memory->pokeRam(0x2000, 0xA5);
        const KernalLoad missing = kernalLoad(machine, 8, "NO SUCH FILE");
        ASSERT_TRUE(missing.finished) << machine.screen();
        EXPECT_TRUE(missing.carry);
        EXPECT_EQ(missing.a, 4) << "FILE NOT FOUND";
        EXPECT_EQ(machine.parts().memory->dmaRead(0x2000), 0xA5);

        const KernalLoad found = kernalLoad(machine, 8, "FIRST FILE");
        ASSERT_TRUE(found.finished) << machine.screen();
        EXPECT_FALSE(found.carry);
        EXPECT_EQ(machine.parts().memory->dmaRead(0x2000), file[2]);
    }
}

// A state saved at any cycle of a load through each model (its processor, VIAs or CIA, controller
// and mechanics at work) loads back, and the load then goes on to its end.
TEST(DriveModelsLoad, StatesSavedDuringALoadLoadBack) {
    for (const Model& model : kModels) {
        SCOPED_TRACE(model.label);
        LoadSetup setup(model, 8);
        ASSERT_TRUE(setup.booted);
        DriveMachine& machine = setup.machine;
        StateManager& states = *machine.parts().stateManager;
        states.errorStream = nullptr;
        Memory& memory = *machine.parts().memory;
        startKernalLoad(machine, 8, "FIRST FILE");
        int saves = 0;
        for (int step = 0; step < 4000 && memory.dmaRead(0xC0F6) != 1; ++step) {
            ASSERT_TRUE(machine.session->runFramePart(uint32_t(3000 + (step * 7919) % 20000), true));
            if (step % 5 != 0) continue;
            const std::vector<uint8_t> saved = states.saveToBuffer();
            ASSERT_TRUE(states.loadFromBytes(saved, "step " + std::to_string(step))) << states.lastError();
            ++saves;
        }
        ASSERT_EQ(memory.dmaRead(0xC0F6), 1) << "the load ends";
        EXPECT_GT(saves, 10);
        EXPECT_EQ(memory.dmaRead(0x2000), setup.file[2]);
    }
}

}  // namespace
