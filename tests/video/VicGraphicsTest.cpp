// The graphics sequencer through its own interface: the mode decoding, the g-access addresses, one
// line's cells decoded into the graphics planes from a line buffer and the bytes in memory, the
// pixel-pair latch on a line that switches MCM, and the bytes kept before a RAM write.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "VicUnitBench.h"
#include "video/VicBus.h"
#include "video/VicGraphics.h"
#include "video/VicMatrix.h"
#include "video/VicStateChunks.h"
#include "video/VicTimelines.h"

namespace {

constexpr int kLines = 312;
constexpr int kLine = 0x33; // the first bad line with YSCROLL 3: row 0, RC 0
constexpr int kFirstFetch = 15;

// One line drawn by the sequencer: registers, the register log and timelines, the matrix unit after the
// line's c-accesses (every cell the same matrix byte and colour nibble), the bus in bank 0 and memory.
struct GraphicsBench {
    GraphicsBench(uint8_t d011, uint8_t d016, uint8_t d018, uint8_t code, uint8_t colour) {
        registers.d011 = d011;
        registers.d016 = d016;
        registers.d018 = d018;
        registers.colors[0] = 0x0E;
        registers.colors[1] = 6;
        registers.colors[2] = 2;
        registers.colors[3] = 3;
        registers.colors[4] = 4;
        registerLog.resetLines(kLines);
        registerLog.latchLine(kLine, registers);
        bus.resetLines(kLines, 0);
        matrix.reset();
        matrix.frameStart();
        matrix.sampleDen(true);
        runMatrixLine(matrix, kLine, d011, [=](int) { return std::pair{code, colour}; });
    }
    // Draws the line; true when a write changed the mode bits on it.
    void render() {
        timelines.build(registerLog, kLine, kLines, registers);
        const bool modeVaries = timelines.buildModeLine(registerLog, kLine);
        graphics.render(VicGraphicsLine{kLine, kLines, kFirstFetch, registerLog, timelines, matrix, bus, &memory.view,
                                        registers, false, modeVaries, false, busValue},
                        VicGraphicsPlanes{color, foreground, source});
    }
    // The colours of frame x [from, from + count) as hex digits, and the foreground as 0/1.
    std::string colours(int from, int count) const {
        std::string out;
        for (int x = from; x < from + count; ++x) out += "0123456789ABCDEF"[color[size_t(x)] & 15];
        return out;
    }
    std::string foregroundAt(int from, int count) const {
        std::string out;
        for (int x = from; x < from + count; ++x) out += foreground[size_t(x)] ? '1' : '0';
        return out;
    }

    VicTestMemory memory;
    VicRegisterFile registers;
    VicRegisterLog registerLog;
    VicTimelines timelines;
    VicMatrix matrix;
    VicBus bus;
    VicGraphics graphics;
    uint8_t busValue = 0;
    std::array<uint8_t, VicTiming::kFrameWidth> color{}, foreground{}, source{};
};

} // namespace

// ECM, BMM and MCM pick one of five modes; ECM with BMM or MCM is invalid.
TEST(VicGraphics, ModeBitsDecode) {
    struct Case {
        uint8_t d011, d016;
        VicGraphicsMode mode;
    };
    for (const Case& tc : {Case{0x00, 0x00, VicGraphicsMode::StandardText}, Case{0x00, 0x10, VicGraphicsMode::MulticolorText},
                           Case{0x20, 0x00, VicGraphicsMode::StandardBitmap},
                           Case{0x20, 0x10, VicGraphicsMode::MulticolorBitmap},
                           Case{0x40, 0x00, VicGraphicsMode::ExtendedColorText}, Case{0x40, 0x10, VicGraphicsMode::Invalid},
                           Case{0x60, 0x00, VicGraphicsMode::Invalid}, Case{0x60, 0x10, VicGraphicsMode::Invalid},
                           Case{0x9F, 0xEF, VicGraphicsMode::StandardText}}) {
        EXPECT_EQ(VicGraphics::modeOf(tc.d011, tc.d016), tc.mode) << int(tc.d011) << " " << int(tc.d016);
    }
}

// The g-access address by the state and the mode: in display state the character (matrix byte * 8 |
// RC in the character set) or the bitmap byte (VC * 8 | RC), in idle state $3FFF; ECM holds address
// lines 9 and 10 low. The cell after a write that made a bad line in idle state reads $38FF.
TEST(VicGraphics, GAccessAddressByStateAndMode) {
    struct Case {
        const char* name;
        bool display;
        uint8_t d011, d018;
        uint16_t address;
    };
    const Case cases[] = {
        {"text", true, 0x1B, 0x14, 0x1000 | 0x41 * 8 | 1},
        {"bitmap", true, 0x3B, 0x18, 0x2000 | 5 * 8 | 1},
        {"ECM text", true, 0x5B, 0x14, (0x1000 | 0x41 * 8 | 1) & 0x39FF},
        {"idle", false, 0x1B, 0x14, 0x3FFF},
        {"idle, ECM", false, 0x5B, 0x14, 0x39FF},
    };
    for (const Case& tc : cases) {
        VicMatrix matrix;
        matrix.reset();
        matrix.frameStart();
        matrix.sampleDen(true);
        if (tc.display) runMatrixLine(matrix, kLine, 0x1B, [](int) { return std::pair{uint8_t(0x41), uint8_t(1)}; });
        // Cell 5 of the line after the bad line: VC 5, RC 1.
        EXPECT_EQ(VicGraphics::fetchAddress(5, matrix, kFirstFetch, tc.d011, tc.d018), tc.address) << tc.name;
    }
    VicMatrix matrix;
    matrix.reset();
    matrix.frameStart();
    matrix.sampleDen(true);
    runMatrixLine(matrix, kLine, 0x1A, [](int) { return std::pair{uint8_t(0x41), uint8_t(1)}; }, 20, 0x1B);
    EXPECT_EQ(VicGraphics::fetchAddress(4, matrix, kFirstFetch, 0x1B, 0x14), 0x3FFF) << "before the switch";
    EXPECT_EQ(VicGraphics::fetchAddress(5, matrix, kFirstFetch, 0x1B, 0x14), VicMatrix::kIdleSwitchAddress);
    EXPECT_EQ(VicGraphics::fetchAddress(6, matrix, kFirstFetch, 0x1B, 0x14), 0x1000 | 0x41 * 8 | 1) << "slot 0";
}

// Each mode's pixels of cell 0 (frame x 31-38) for one pattern byte: the colour and whether it is
// foreground (what sprites collide with). Background 0 is 6, 1 is 2, 2 is 3; the cell's colour nibble
// and matrix byte as given. Multicolour text decodes pairs only with the nibble's bit 3; in the
// multicolour modes the pair 01 is background. The invalid modes show black and still collide.
TEST(VicGraphics, ModesDecodeACell) {
    struct Case {
        const char* name;
        uint8_t d011, d016, d018;
        uint8_t code, colour, pattern;
        const char* colours;
        const char* foreground;
    };
    const Case cases[] = {
        {"standard text", 0x1B, 0x08, 0x14, 1, 0x07, 0xF0, "77776666", "11110000"},
        {"multicolour text", 0x1B, 0x18, 0x14, 1, 0x0F, 0x1B, "66223377", "00001111"},
        {"multicolour text, nibble without bit 3", 0x1B, 0x18, 0x14, 1, 0x07, 0x1B, "66677677", "00011011"},
        {"extended colour text", 0x5B, 0x08, 0x14, 0x81, 0x07, 0xF0, "77773333", "11110000"},
        {"hires bitmap", 0x3B, 0x08, 0x18, 0x25, 0x07, 0xF0, "22225555", "11110000"},
        {"multicolour bitmap", 0x3B, 0x18, 0x18, 0x25, 0x07, 0x1B, "66225577", "00001111"},
        {"ECM with BMM", 0x7B, 0x08, 0x18, 0x25, 0x07, 0xF0, "00000000", "11110000"},
        {"ECM with MCM", 0x5B, 0x18, 0x14, 1, 0x0F, 0xF0, "00000000", "11110000"},
    };
    for (const Case& tc : cases) {
        GraphicsBench bench(tc.d011, tc.d016, tc.d018, tc.code, tc.colour);
        bench.memory.charRom[8] = tc.pattern; // character 1, RC 0
        bench.memory.ram[0x2000] = tc.pattern; // cell 0's bitmap byte
        bench.render();
        EXPECT_EQ(bench.colours(31, 8), tc.colours) << tc.name;
        EXPECT_EQ(bench.foregroundAt(31, 8), tc.foreground) << tc.name;
    }
}

// XSCROLL moves the cells right; the pixels it opens before cell 0 show the empty pattern (here
// background 0), and the sequencer's output past the last cell too.
TEST(VicGraphics, XScrollMovesTheCells) {
    GraphicsBench bench(0x1B, 0x0B, 0x14, 1, 0x07);
    bench.memory.charRom[8] = 0xF0;
    bench.render();
    EXPECT_EQ(bench.colours(31, 11), "66677776666");
    EXPECT_EQ(bench.colours(31 + 8 * 39 + 3, 8), "77776666");
    EXPECT_EQ(bench.colours(354, 8), "66666666");
    EXPECT_EQ(bench.foregroundAt(354, 8), "00000000");
}

// The pixel-pair latch: MCM set by a write logged before cycle 27 reaches the decoder at frame x 115
// (pixel 4 of cell 10), the pair latch at 118 and the pair's low bit at 119. The rest of cell 10 shows
// (bit, 0) pairs, its last two pixels holding the pair of pixel 6; cell 11 is multicolour. Pattern
// 10 11 01 00, colour nibble $F.
TEST(VicGraphics, PairLatchOnALineThatSetsMcm) {
    GraphicsBench bench(0x1B, 0x08, 0x14, 1, 0x0F);
    bench.memory.charRom[8] = 0xB4;
    bench.registerLog.logChange(VicChangeKind::D016, kLine, 27, 0xD016, 0x08, 0x18);
    bench.registers.d016 = 0x18;
    bench.render();
    EXPECT_EQ(bench.colours(31 + 8 * 9, 8), "F6FF6F66") << "cell 9: hires";
    EXPECT_EQ(bench.colours(31 + 8 * 10, 8), "F6FF6366") << "cell 10: the switch";
    EXPECT_EQ(bench.colours(31 + 8 * 11, 8), "33772266") << "cell 11: multicolour";
}

// A cell whose g-access ran before a DMA write changed RAM draws the byte it fetched; the cells
// fetched later read RAM as it stands.
TEST(VicGraphics, KeptBytesDrawInPlaceOfRam) {
    GraphicsBench bench(0x3B, 0x08, 0x18, 0x25, 0x07);
    bench.memory.ram[0x2000] = 0xF0;
    bench.memory.ram[0x2008] = 0xF0;
    bench.graphics.keep(0, 0xFF);
    bench.graphics.keptUpTo(1);
    EXPECT_EQ(bench.graphics.keptCells(), 1);
    bench.render();
    EXPECT_EQ(bench.colours(31, 16), "2222222222225555");
    bench.graphics.clearKept();
    bench.render();
    EXPECT_EQ(bench.colours(31, 8), "22225555");
}

// A state holds the patterns of the cells kept so far and nothing of a line kept before: two chips
// that draw alike save alike.
TEST(VicGraphics, ASaveHoldsOnlyTheCellsKeptSoFar) {
    GraphicsBench bench(0x3B, 0x08, 0x18, 0x25, 0x07);
    for (int cell = 0; cell < 27; ++cell) bench.graphics.keep(cell, uint8_t(0x40 + cell));
    bench.graphics.keptUpTo(27);
    bench.graphics.clearKept();
    bench.graphics.keep(0, 0x3E);
    bench.graphics.keep(1, 0x3F);
    bench.graphics.keptUpTo(2);
    VicRuntimeChunk saved;
    bench.graphics.save(saved);
    std::array<uint8_t, 40> expected{};
    expected[0] = 0x3E;
    expected[1] = 0x3F;
    EXPECT_EQ(saved.keptCells, 2);
    EXPECT_EQ(saved.keptPatterns, expected);
}
