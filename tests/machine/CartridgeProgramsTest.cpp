/*
 * Runs cartridge images on a whole emulated PAL machine and checks what they leave in RAM, in the
 * processor, in the border colour and on the picture. A test builds a CRT image in memory,
 * FixtureMachine writes it to a scratch file and attaches it through the media manager, and frames
 * are run before the results are read back. Reads through ram see the memory under a cartridge,
 * while dmaRead sees what is mapped at the address. The same attach path also has to refuse
 * damaged images without disturbing a running machine.
 */
#include <gtest/gtest.h>

#include <string>

#include "frontend/IO.h"
#include "machine/MediaManager.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/machine/StateTestSupport.h"
#include "tests/machine/ProgramTestSupport.h"
#include "tests/support/CrtWriter.h"
#include "tests/support/UnsupportedKind.h"

// Cartridges assembled from tests/machine/asm/*.asm at build time, run on the free ROMs.

namespace {

using Bytes = std::vector<uint8_t>;

// An assembled cartridge's bytes, without the load address in front.
Bytes fixture(const char* name) {
    const std::string text = readWholeFile(std::string(BRINVALE_ASM_DIR) + "/" + name);
    // Text too short to hold the two address bytes gives an empty result, which the size
    // assertions in the tests then report.
    return text.size() < 2 ? Bytes() : Bytes(text.begin() + 2, text.end());
}

struct FixtureMachine {
    FixtureMachine() : media(*machine.parts().mediaManager), memory(*machine.parts().memory) {}

    // Also true when an earlier cartridge stays in after a refusal, so the result tells success
    // only for the first image attached.
    bool attach(const CrtWriter& image) {
        const std::string path = dir.file("fixture.crt");
        image.writeTo(path);
        media.cartridgePath = path;
        media.attachCartridge();
        return media.cartridgeAttached;
    }
    void run(int frames) {
        for (int frame = 0; frame < frames; ++frame) machine.session->runFrame();
    }

    ScratchDir dir;
    // Members are built in the order declared here, so the machine has to stay above the two
    // references bound into its parts.
    BootedMachine machine{"PAL"};
    MediaManager& media;
    Memory& memory;
};


TEST(CartridgePrograms, EightKStartsThroughItsSignatureSeesBasicAndEjectsToReady) {
    const Bytes code = fixture("cart8k.prg");
    ASSERT_EQ(code.size(), 8192u);
    FixtureMachine m;
    ASSERT_TRUE(m.attach(CrtWriter().chip(0, 0x8000, code)));
    m.run(10);
    EXPECT_EQ(m.memory.ram[0xC002], 0x42);
    // An 8K cartridge leaves BASIC mapped at $A000, so the program can copy that ROM's first two
    // bytes to RAM.
    EXPECT_EQ(m.memory.ram[0xC000], m.memory.basicRom[0]);
    EXPECT_EQ(m.memory.ram[0xC001], m.memory.basicRom[1]);
    EXPECT_EQ(m.memory.dmaRead(0xD020) & 0x0F, 2);

    m.media.detachCartridge();
    EXPECT_GT(m.machine.bootToReady(), 0);
}

TEST(CartridgePrograms, SixteenKRunsItsCodeInRomh) {
    const Bytes code = fixture("cart16k.prg");
    ASSERT_EQ(code.size(), 16384u);
    FixtureMachine m;
    ASSERT_TRUE(m.attach(CrtWriter().lines(0, 0).chip(0, 0x8000, code)));
    m.run(10);
    EXPECT_EQ(m.memory.ram[0xC000], 0x16);
    // The upper 8K of the 16K image is mapped at $A000-$BFFF in place of BASIC.
    const uint16_t pc = m.machine.parts().cpu->pc;
    EXPECT_TRUE(pc >= 0xA000 && pc <= 0xBFFF) << std::hex << pc;

    // Images refused while it runs leave the whole machine state as it was.
    StateManager& states = stateManagerOf(*m.machine.computer);
    Bytes shortPacket = CrtWriter().chip(0, 0x8000, Bytes(8192, 1)).bytes();
    // The packet still announces 8192 bytes of ROM, but only 8191 follow.
    shortPacket.resize(shortPacket.size() - 1);
    std::vector<std::pair<const char*, Bytes>> refused = {
        {"header only", CrtWriter().bytes()},
        {"packet past the end", shortPacket},
        {"generic chip of no ROM's size", CrtWriter().chip(0, 0x8000, Bytes(3000, 1)).bytes()},
    };
    if (const std::optional<uint16_t> missing = unsupportedHardwareType()) {
        refused.push_back({"unsupported kind", CrtWriter().hardwareType(*missing).chip(0, 0x8000, Bytes(8192, 1)).bytes()});
    }
    testing::internal::CaptureStderr();
    for (const auto& [name, image] : refused) {
        SCOPED_TRACE(name);
        const Bytes before = states.saveToBuffer();
        const std::string path = m.dir.file("refused.crt");
        CrtWriter::writeBytes(path, image);
        m.media.cartridgePath = path;
        m.media.attachCartridge();
        EXPECT_TRUE(m.media.cartridgeAttached);
        // The manager was given the new path and has to go back to that of the running cartridge.
        EXPECT_NE(m.media.cartridgePath, path);
        EXPECT_TRUE(states.saveToBuffer() == before);
    }
    testing::internal::GetCapturedStderr();
    m.run(2);
    EXPECT_EQ(m.memory.ram[0xC000], 0x16);
}

TEST(CartridgePrograms, UltimaxStartsFromItsVectorAndShowsItsOwnGlyphs) {
    const Bytes code = fixture("ultimax.prg");
    ASSERT_EQ(code.size(), 8192u);
    FixtureMachine m;
    ASSERT_TRUE(m.attach(CrtWriter().lines(1, 0).chip(0, 0xE000, code)));
    const uint8_t under8000 = m.memory.ram[0x8000];
    const uint8_t underE000 = m.memory.ram[0xE000];
    m.run(10);
    EXPECT_EQ(m.memory.ram[0x0002], 0xA5);
    EXPECT_EQ(m.memory.ram[0x8000], under8000);
    EXPECT_EQ(m.memory.ram[0xE000], underE000);

    // Character 0 comes from $F000 of the cartridge: its left half is set, its right half clear.
    const IO& io = *m.machine.parts().io;
    const int top = (io.frameHeight - io.displayHeight) / 2;
    const int left = io.borderSize;
    const auto pixel = [&](int x, int y) { return io.frontPixels()[size_t(y) * size_t(io.frameWidth) + size_t(x)]; };
    // First, middle and last of the 40 columns; offset 0 lies in a glyph's left four pixels and
    // offset 5 in its right four.
    for (int column : {0, 20, 39}) {
        EXPECT_EQ(pixel(left + column * 8, top + 3), io.palette[1]) << column;
        EXPECT_EQ(pixel(left + column * 8 + 5, top + 3), io.palette[6]) << column;
    }
}

TEST(CartridgePrograms, ProgramLoadedBesideAnEightKCartridgeKeepsItAndStarts) {
    FixtureMachine m;
    ASSERT_TRUE(m.attach(CrtWriter().chip(0, 0x8000, CrtWriter::pattern(8192, 0x33))));
    ASSERT_GT(m.machine.bootToReady(), 0);
    const std::string path = m.dir.file("demo.prg");
    CrtWriter::writeBytes(path, program_images::demoPrg());
    m.memory.pokeRam(0xC100, 0x5C);  // a cold reset would refill RAM with its power-on pattern
    m.media.programPath = path;
    m.media.loadPendingProgram(true);
    EXPECT_TRUE(m.media.cartridgeAttached);
    for (int pass = 0; pass <= MediaManager::kAutoloadPasses + 1; ++pass) {
        m.machine.session->runFrame();
        m.media.tickAutoload();
    }
    EXPECT_TRUE(m.media.cartridgeAttached);
    EXPECT_EQ(m.memory.ram[0xC100], 0x5C);
    const Bytes prg = program_images::demoPrg();
    // The first two bytes are the load address, so prg[2] belongs at $0801.
    for (size_t i = 2; i < prg.size(); ++i) EXPECT_EQ(m.memory.ram[0x0801 + i - 2], prg[i]) << i;
    m.run(30);
    EXPECT_EQ(m.memory.dmaRead(0xD020) & 0x0F, 2);
    EXPECT_EQ(m.memory.dmaRead(0x8000), 0x33);
}

}  // namespace
