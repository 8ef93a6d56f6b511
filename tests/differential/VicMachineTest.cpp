// The VIC in the whole machine of each program: a still picture, a save of the other video standard
// and the monitor's fetch map of a bad line.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "frontend/IO.h"
#include "machine/StateManager.h"
#include "support/ChunkFuzz.h"
#include "support/TextLines.h"
#include "tests/monitor/MonitorTestSupport.h"

namespace {

std::vector<uint8_t> readProgram(const std::string& name) {
    std::ifstream in(std::string(BRINVALE_ASM_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint64_t frameHash(const std::vector<uint32_t>& pixels) {
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t pixel : pixels) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (pixel >> shift) & 0xFF;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

// Coloured text on every cell and eight sprites over the first rows' bad lines, interrupts off: both
// programs show the same picture, pixel for pixel (the hash was taken from the current program).
TEST(VicPicture, StillTextAndSpritesDrawTheSamePixelsInBothPrograms) {
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(), 0);
    ASSERT_TRUE(machine.startPrg(readProgram("vicstill.prg")));
    for (int frame = 0; frame < 4; ++frame) machine.session->runFrame();
    const IO& io = *machine.parts().io;
    const std::set<uint32_t> colours(io.frontPixels().begin(), io.frontPixels().end());
    EXPECT_EQ(colours.size(), 16u);
    EXPECT_EQ(frameHash(io.frontPixels()), 14616349548370405993ull);

    // The sprites are part of it.
    machine.parts().memory->pokeRam(0xD015, 0x00);
    machine.session->runFrame();
    EXPECT_NE(frameHash(io.frontPixels()), 14616349548370405993ull);
}

// A PAL save loaded into an NTSC machine: the early program refuses it after its first chunks were
// applied and puts the machine back as it was; the current one switches to PAL.
TEST(VicStandardLoad, PalSaveUnderNtsc) {
    BootedMachine pal("PAL");
    ASSERT_GT(pal.bootToReady(), 0);
    const std::vector<uint8_t> palSave = pal.parts().stateManager->saveToBuffer();

    BootedMachine ntsc("NTSC");
    ASSERT_GT(ntsc.bootToReady(), 0);
    StateManager& manager = *ntsc.parts().stateManager;
    manager.errorStream = nullptr;
    const std::vector<uint8_t> before = manager.saveToBuffer();
    const bool loaded = manager.loadFromBuffer(palSave, "pal.c64s");
    const Vic& vic = *ntsc.parts().vic;
#ifdef BRINVALE_EARLY
    EXPECT_FALSE(loaded);
    EXPECT_NE(manager.lastError().find("VICX"), std::string::npos) << manager.lastError();
    EXPECT_NE(manager.lastError().find("the machine was left as it was"), std::string::npos);
    EXPECT_EQ(vic.videoMode, VideoMode::NTSC);
    EXPECT_TRUE(manager.saveToBuffer() == before) << chunkfuzz::firstDifference(before, manager.saveToBuffer());
    for (int frame = 0; frame < 5; ++frame) ntsc.session->runFrame();
    EXPECT_GE(ntsc.readyRow(), 0);
#else
    EXPECT_TRUE(loaded) << manager.lastError();
    EXPECT_EQ(vic.videoMode, VideoMode::PAL);
    EXPECT_EQ(vic.timing->lines, 312);
#endif
}

#ifdef BRINVALE_EARLY
// The early map of line 51 at READY: the sprite pointer slots (no sprite has DMA) and the forty
// character fetches.
const char* const kEarlyMap51 = R"(VIC Raster Fetch Map

Raster: 51
Badline: Yes

 0: SpritePtr3
 1: None
 2: SpritePtr4
 3: None
 4: SpritePtr5
 5: None
 6: SpritePtr6
 7: None
 8: SpritePtr7
 9: None
10: None
11: None
12: None
13: None
14: None
15: CharMatrix
16: CharMatrix
17: CharMatrix
18: CharMatrix
19: CharMatrix
20: CharMatrix
21: CharMatrix
22: CharMatrix
23: CharMatrix
24: CharMatrix
25: CharMatrix
26: CharMatrix
27: CharMatrix
28: CharMatrix
29: CharMatrix
30: CharMatrix
31: CharMatrix
32: CharMatrix
33: CharMatrix
34: CharMatrix
35: CharMatrix
36: CharMatrix
37: CharMatrix
38: CharMatrix
39: CharMatrix
40: CharMatrix
41: CharMatrix
42: CharMatrix
43: CharMatrix
44: CharMatrix
45: CharMatrix
46: CharMatrix
47: CharMatrix
48: CharMatrix
49: CharMatrix
50: CharMatrix
51: CharMatrix
52: CharMatrix
53: CharMatrix
54: CharMatrix
55: None
56: None
57: SpritePtr0
58: None
59: SpritePtr1
60: None
61: SpritePtr2
62: None
)";
#endif

// "vic map 51" on the READY screen's first bad line: the early map is one line per cycle with the
// character fetches at 15-54; the current one is its table with them at 14-53.
TEST(VicFetchMapCommand, MapOfTheFirstBadLine) {
    MonitorMachine m;
    ASSERT_GT(m.machine.bootToReady(), 0);
    // Stop late in the frame, so its lines 48-51 are behind the chip.
    for (int i = 0; i < 312 * 63 && m.vic().rasterLine != 300; ++i) stepMachineCycle(m.parts());
    const std::string map = m.run("vic map 51");
    size_t rows = 0;
    std::set<int> matrix;
    for (const std::string& line : textLines(map)) {
        const bool row = line.size() > 3 && std::isdigit(static_cast<unsigned char>(line[1])) &&
                         (line[0] == ' ' || std::isdigit(static_cast<unsigned char>(line[0]))) &&
                         (line[2] == ':' || line[2] == ' ');
        if (!row) continue;
        ++rows;
        if (line.find("CharMatrix") != std::string::npos) matrix.insert(std::stoi(line.substr(0, 2)));
    }
    EXPECT_EQ(rows, 63u) << map;
    std::set<int> expected;
#ifdef BRINVALE_EARLY
    for (int c = 15; c <= 54; ++c) expected.insert(c);
    EXPECT_EQ(map.find("Cyc BA AEC"), std::string::npos);
    EXPECT_EQ(map, kEarlyMap51);
#else
    for (int c = 14; c <= 53; ++c) expected.insert(c);
    EXPECT_NE(map.find("Cyc BA AEC Owner      Fetch        Mtx Spr Byt Flags\n"), std::string::npos);
#endif
    EXPECT_EQ(matrix, expected) << map;
}

} // namespace
