// Damaged "MEM0"/"PLA0" chunks and ROM files of every wrong shape.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/Memory.h"
#include "board/PLA.h"
#include "support/ChunkFuzz.h"

namespace {

// Memory with its PLA, RAM written through the processor path and the port set to all-RAM-but-I/O.
struct MemoryRig {
    // The PLA has to be attached before the first write, because a processor write without one
    // throws. The port is set last, so the fill loops run under the banking in force after the
    // reset.
    MemoryRig() {
        memory.pla = &pla;
        pla.reset();
        // The counter is 32 bits wide because a 16-bit one would wrap before reaching $10000 and
        // the loop would not end. Stepping by $0101 moves page and offset together: $0200 gets
        // $40, $0301 gets $60.
        for (uint32_t a = 0x0200; a < 0x10000; a += 0x0101) memory.write(uint16_t(a), uint8_t(a >> 3));
        for (uint16_t a = 0xD800; a < 0xDC00; a += 7) memory.write(a, uint8_t(a));
        memory.write(0x0000, 0x2F);
        memory.write(0x0001, 0x35);
    }
    void save(StateWriter& w) const {
        memory.saveState(w);
        pla.saveState(w);
    }
    // A chunk whose tag was damaged also goes to Memory, whose loadState has to turn it down.
    bool load(const ChunkHeader& h, StateReader& r) {
        return h.tagIs("PLA0") ? pla.loadState(h, r) : memory.loadState(h, r);
    }
    // Every address through the processor, the VIC's and the DMA paths, under two bankings.
    void exercise() {
        // The port is stored after the reads, so the first pass runs under the banking the rig or
        // a loaded chunk left, the second after $37, and the writes below after $30.
        for (uint8_t port : {uint8_t(0x37), uint8_t(0x30)}) {
            for (uint32_t a = 0; a < 0x10000; ++a) (void)memory.read(uint16_t(a));
            for (uint32_t a = 0; a < 0x10000; a += 3) (void)memory.dmaRead(uint16_t(a));
            for (uint32_t a = 0; a < 0x4000; a += 5) (void)memory.vicRead(uint16_t(a), uint16_t(a % 312));
            for (uint32_t a = 0xD800; a < 0xDC00; ++a) (void)memory.readColorRam(uint16_t(a));
            memory.write(0x0001, port);
        }
        // Starts at $0002 so that the port keeps its last value.
        for (uint32_t a = 0x0002; a < 0x10000; a += 257) memory.write(uint16_t(a), 0x5A);
        (void)pla.describe();
    }

    Memory memory;
    PLA pla;
};

TEST(MemoryFuzz, DamagedMemoryChunksAreRefusedWithoutChangeOrRun) {
    // The chunk is ~90 KB, so few cases; they still reach every kind of damage.
    const auto outcome = chunkfuzz::fuzz<MemoryRig>("MEM0", 36, 0x3E30);
    // Without a single refusal the run would say nothing about the path that turns chunks down.
    EXPECT_GT(outcome.refused, 0);
}

TEST(MemoryFuzz, DamagedPlaChunksAreRefusedWithoutChangeOrRun) {
    chunkfuzz::fuzz<MemoryRig>("PLA0", 60, 0x91A0);
}

// ROM files: missing, a directory, empty, one byte short or long, twice the size.
class RomFiles : public ::testing::Test {
protected:
    RomFiles() {
        dir = std::filesystem::temp_directory_path() /
              ("brinvale_rom_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    // The error_code overload is used because an exception leaving a destructor would end the
    // program.
    ~RomFiles() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // The stream closes on return, so the bytes are written before the caller opens the path.
    std::string file(const std::string& name, size_t size, uint8_t fill) {
        const auto path = dir / name;
        std::ofstream out(path, std::ios::binary);
        const std::vector<char> bytes(size, char(fill));
        out.write(bytes.data(), std::streamsize(bytes.size()));
        return path.string();
    }

    std::filesystem::path dir;
};

TEST_F(RomFiles, WrongFilesAreRefusedAndLeaveTheBuffersWhole) {
    const std::string basic = file("basic.rom", Memory::basicRomSize, 0xBA);
    const std::string kernal = file("kernal.rom", Memory::kernalRomSize, 0x4E);
    const std::string chars = file("char.rom", Memory::charRomSize, 0xC4);
    struct Bad {
        const char* what;
        std::string path;
    };
    // Each entry is tried in all three slots, so the sizes are chosen to fit none of them.
    const std::vector<Bad> bad = {
        {"missing", (dir / "absent.rom").string()},
        {"directory", dir.string()},
        {"empty", file("empty.rom", 0, 0)},
        {"4095 bytes", file("short4k.rom", 4095, 0x11)},
        {"4097 bytes", file("long4k.rom", 4097, 0x11)},
        {"8191 bytes", file("short8k.rom", 8191, 0x11)},
        {"8193 bytes", file("long8k.rom", 8193, 0x11)},
        {"16384 bytes", file("double8k.rom", 16384, 0x11)},
        {"empty path", ""},
    };
    for (const Bad& b : bad) {
        for (int slot = 0; slot < 3; ++slot) {
            SCOPED_TRACE(std::string(b.what) + " in slot " + std::to_string(slot));
            Memory memory;
            const std::vector<uint8_t> kernalBefore = memory.kernalRom, charBefore = memory.charRom;
            const bool ok = memory.loadRoms(slot == 0 ? b.path : basic, slot == 1 ? b.path : kernal,
                                            slot == 2 ? b.path : chars);
            EXPECT_FALSE(ok);
            EXPECT_EQ(memory.basicRom.size(), Memory::basicRomSize);
            EXPECT_EQ(memory.kernalRom.size(), Memory::kernalRomSize);
            EXPECT_EQ(memory.charRom.size(), Memory::charRomSize);
            // Loading stops at the first bad file: the ones after it are not touched.
            if (slot <= 1) {
                EXPECT_EQ(memory.charRom, charBefore);
            }
            // In slot 2 the good KERNAL has already been taken by then, so its buffer may differ
            // from the copy.
            if (slot == 1) {
                EXPECT_EQ(memory.kernalRom, kernalBefore);
            }
        }
    }
    // The same three good files must load, which ties the refusals above to the bad file. Distinct
    // fill bytes would show images stored in the wrong buffer.
    Memory memory;
    ASSERT_TRUE(memory.loadRoms(basic, kernal, chars));
    EXPECT_EQ(memory.basicRom.front(), 0xBA);
    EXPECT_EQ(memory.kernalRom.back(), 0x4E);
    EXPECT_EQ(memory.charRom[100], 0xC4);
}

}  // namespace
