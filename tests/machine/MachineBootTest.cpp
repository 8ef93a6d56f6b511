/*
 * Boots a headless PAL machine once on the free ROMs and checks what it shows and how far a frame
 * runs. The MachineBoot tests share that machine and carry on from the state the previous one
 * left, so each first asserts that the boot reached READY. and then runs the frames it needs.
 * Expected pixels are worked out from the machine's own registers, colour RAM and character ROM
 * file instead of a stored picture. The NTSC test builds its own machine, because the video mode
 * is set before power-on.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "tests/machine/MachineTestSupport.h"

namespace {

// A file that cannot be opened gives an empty vector, which the caller has to catch by checking
// the size.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The front buffer is stored row by row, frameWidth pixels each. There is no bounds check, so x
// and y must lie inside the frame.
uint32_t frontPixel(IO& io, int x, int y) { return io.frontPixels()[size_t(y) * size_t(io.frameWidth) + size_t(x)]; }

class MachineBoot : public ::testing::Test {
protected:
    // Booting can take up to 300 frames, so it is done once for the suite. framesToReady is -1
    // when READY. never showed.
    static void SetUpTestSuite() {
        machine = new BootedMachine("PAL");
        framesToReady = machine->bootToReady(300);
    }
    static void TearDownTestSuite() {
        delete machine;
        machine = nullptr;
    }
    static BootedMachine* machine;
    static int framesToReady;
};

BootedMachine* MachineBoot::machine = nullptr;
int MachineBoot::framesToReady = -1;

TEST_F(MachineBoot, FreeRomsReachReadyAndTheCursorBlinks) {
    ASSERT_GT(framesToReady, 0) << "no READY. in screen memory within 300 frames";
    const int row = machine->readyRow();
    ASSERT_GE(row, 0);
    // The cursor sits at the start of the line below READY.; the KERNAL's blink (driven by CIA1's
    // timer interrupt) flips the reverse bit of the screen code under it.
    std::set<uint8_t> seen;
    // 100 PAL frames are about two seconds. A single flip in that time is enough: a space is 0x20
    // and its reversed form 0xA0, which makes two values in the set.
    for (int frame = 0; frame < 100; ++frame) {
        machine->session->runFrame();
        seen.insert(machine->screenCode(0, row + 1));
    }
    EXPECT_GE(seen.size(), 2u) << "screen code under the cursor never changed";
}

TEST_F(MachineBoot, FrontBufferShowsBorderBackgroundAndReadyText) {
    ASSERT_GT(framesToReady, 0);
    MachineComponents& c = machine->parts();
    // Two more frames so the front buffer holds a whole picture of the current screen.
    machine->session->runFrame();
    machine->session->runFrame();
    IO& io = *c.io;
    const uint8_t border = c.memory->dmaRead(0xD020) & 0x0F;
    const uint8_t background = c.memory->dmaRead(0xD021) & 0x0F;
    EXPECT_EQ(frontPixel(io, 4, 4), io.palette[border]);
    EXPECT_EQ(frontPixel(io, io.frameWidth - 5, io.frameHeight - 5), io.palette[border]);
    // Text column 0 starts one pixel inside the 32-pixel border at XSCROLL 0 (the border opens at x 31).
    const int left = io.borderSize - 1, top = io.borderSize;
    // The last column of the last text row is blank in a freshly booted screen.
    EXPECT_EQ(frontPixel(io, left + 39 * 8 + 4, top + 24 * 8 + 4), io.palette[background]);

    const std::vector<uint8_t> chargen = readFile(BootedMachine::romPath("chargen_openroms.rom"));
    // Two character sets of 256 glyphs at 8 bytes each make 4096; the check also catches a missing
    // file.
    ASSERT_EQ(chargen.size(), 4096u);
    const int row = machine->readyRow();
    ASSERT_GE(row, 0);
    // The KERNAL points the VIC at one of the two character sets of the ROM ($1000 or $1800 of bank 0).
    const uint8_t d018 = c.memory->dmaRead(0xD018);
    // Bits 1-3 of $D018 select the character base in 2K steps, and the mask drops the $1000 base.
    // 0x15 gives 0x1000 and so offset 0; 0x17 gives 0x1800 and so offset 0x800.
    const size_t charset = size_t(((d018 & 0x0E) << 10) & 0x0FFF);
    // Counted over 6 * 8 * 8 = 384 pixels, so a shifted picture gives one failure with a number
    // instead of hundreds.
    int mismatches = 0;
    for (int column = 0; column < 6; ++column) {
        const uint8_t code = machine->screenCode(column, row);
        const uint8_t colour = c.memory->readColorRam(uint16_t(0xD800 + row * 40 + column)) & 0x0F;
        for (int line = 0; line < 8; ++line) {
            const uint8_t bits = chargen[charset + size_t(code) * 8 + size_t(line)];
            for (int bit = 0; bit < 8; ++bit) {
                // Bit 7 of a glyph byte is the leftmost pixel.
                const bool set = (bits & (0x80 >> bit)) != 0;
                const uint32_t expected = io.palette[set ? colour : background];
                if (frontPixel(io, left + column * 8 + bit, top + row * 8 + line) != expected) ++mismatches;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "pixels of READY. differ from the character ROM's glyphs";
}

TEST_F(MachineBoot, BorderRegisterTurnsBorderRedAndLeavesBackground) {
    ASSERT_GT(framesToReady, 0);
    MachineComponents& c = machine->parts();
    IO& io = *c.io;
    const int left = io.borderSize, top = io.borderSize;
    machine->session->runFrame();
    machine->session->runFrame();
    const uint32_t backgroundBefore = frontPixel(io, left + 39 * 8 + 4, top + 24 * 8 + 4);
    // Nothing here restores the register, so the shared machine keeps its red border; a test that
    // needs the border colour must read it from $D020.
    c.memory->write(0xD020, 2);
    machine->session->runFrame();
    machine->session->runFrame();
    EXPECT_EQ(frontPixel(io, 4, 4), io.palette[2]);
    EXPECT_EQ(frontPixel(io, 4, io.frameHeight / 2), io.palette[2]);
    EXPECT_EQ(frontPixel(io, left + 39 * 8 + 4, top + 24 * 8 + 4), backgroundBefore);
    EXPECT_EQ(io.palette[2], 0xFF000000u | IO::paletteRgb()[2]);
}

TEST_F(MachineBoot, OneFrameRunsTheBudgetAndAPausedMachineRunsNothing) {
    ASSERT_GT(framesToReady, 0);
    MachineComponents& c = machine->parts();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(machine->session->runFrame());
        // 312 lines of 63 cycles are 19656. A frame ends between instructions and may run over,
        // here up to 19696.
        EXPECT_GE(machine->session->lastFrameCycles, 19656u);
        EXPECT_LE(machine->session->lastFrameCycles, 19656u + 32u + 8u);
    }
    const uint32_t cpuCycles = c.cpu->totalCycles;
    const uint16_t line = c.vic->rasterLine;
    const int32_t cycle = c.vic->rasterCycle;
    machine->computer->paused.exchange(1);
    EXPECT_TRUE(machine->session->runFrame());
    EXPECT_EQ(machine->session->lastFrameCycles, 0u);
    EXPECT_EQ(c.cpu->totalCycles, cpuCycles);
    EXPECT_EQ(c.vic->rasterLine, line);
    EXPECT_EQ(c.vic->rasterCycle, cycle);
    // The machine is shared, so leaving it paused would stop the tests that follow.
    machine->computer->paused.exchange(0);
    EXPECT_TRUE(machine->session->runFrame());
    EXPECT_GE(machine->session->lastFrameCycles, 19656u);
}

TEST(MachineFrame, NtscFrameRunsItsOwnBudget) {
    BootedMachine machine("NTSC");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(machine.session->runFrame());
        // 263 lines of 65 cycles are 17095, with the same allowance for running over as in PAL.
        EXPECT_GE(machine.session->lastFrameCycles, 17095u);
        EXPECT_LE(machine.session->lastFrameCycles, 17095u + 32u + 8u);
    }
}

}  // namespace
