#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VicRenderRig.h"
#include "board/PLA.h"
#include "frontend/IO.h"
#include "video/VicBankSource.h"

// Who writes RAM mid-line: the REU's DMA, the processor through the bus call (a cartridge in the port,
// or a watched page), or the processor on a fast page, as its bus cycle does it.
enum class RamWriter { Dma, ProcessorCall, ProcessorFastPage };

void writeRamAs(RamWriter writer, Memory& memory, uint16_t address, uint8_t value) {
    switch (writer) {
    case RamWriter::Dma: memory.dmaWrite(address, value); break;
    case RamWriter::ProcessorCall: memory.write(address, value); break;
    case RamWriter::ProcessorFastPage:
        if (uint8_t* page = memory.fastWritePage(address))
            page[address & 0xFF] = value;
        else
            memory.write(address, value);
        break;
    }
}

const char* writerName(RamWriter writer) {
    if (writer == RamWriter::Dma) return "DMA";
    return writer == RamWriter::ProcessorCall ? "processor, call" : "processor, fast page";
}

// The processor and a DMA controller write in phi2, after the chip's g-access of that cycle: a
// character byte rewritten mid-line is drawn, and collides, as each cell fetched it, not as it stands
// when the line is drawn; the next line that fetches it draws the new byte. The sprite's first line
// (150, RC 3) covers column 10 alone, whose g-access is in cycle 25; line 158 (row 13, RC 3) fetches
// the same byte again.
TEST(VicForesight, RamWriteMidLineReachesOnlyTheCellsFetchedAfterIt) {
    struct Case {
        const char* name;
        uint8_t before, written;
        int writeBefore; // the write goes out with the chip standing before this cycle of line 150
        bool column10Set, collision;
    };
    const Case cases[] = {
        {"set before column 10's fetch", 0x00, 0xFF, 25, true, true},
        {"set after column 10's fetch", 0x00, 0xFF, 26, false, false},
        {"cleared before column 10's fetch", 0xFF, 0x00, 25, false, false},
        {"cleared after column 10's fetch", 0xFF, 0x00, 26, true, true},
        {"set before the first fetch", 0x00, 0xFF, 15, true, true},
        {"cleared after the display decision", 0xFF, 0x00, 60, true, true},
    };
    for (RamWriter writer : {RamWriter::Dma, RamWriter::ProcessorCall, RamWriter::ProcessorFastPage}) {
        for (const Case& tc : cases) {
            SCOPED_TRACE(std::string(writerName(writer)) + ": " + tc.name);
            RenderRig rig;
            PLA pla;
            rig.memory.pla = &pla;
            rig.vic.writeRegister(0xD018, 0x18); // characters from RAM at $2000
            for (int column = 0; column < 40; ++column) {
                for (int row : {12, 13}) { // lines 147-154 and 155-162
                    rig.memory.ram[0x0400 + size_t(row * 40 + column)] = 1;
                    rig.memory.colorRam[size_t(row * 40 + column)] = 7;
                }
            }
            constexpr uint16_t kRow3 = 0x2000 + 8 + 3;
            rig.memory.ram[kRow3] = tc.before;
            rig.fillSpriteBlock(0x30, 0x00, 0x00, 0x00);
            rig.memory.ram[0x30 * 64] = 0xFF;
            rig.setSprite(0, 104, 149, 0x30, 1); // x 111-118
            rig.vic.writeRegister(0xD015, 0x01);
            rig.vic.writeRegister(0xD01B, 0x01); // behind the graphics: column 10 shows through
            (void)rig.memory.read(0x8000);       // the fast pages are derived on an access
            ASSERT_NE(rig.memory.fastWritePage(0x8000), nullptr);
            rig.runTo(150, tc.writeBefore);
            writeRamAs(writer, rig.memory, kRow3, tc.written);
            if (tc.writeBefore < 27) {
                // The collision's pixel is shown in cycle 27: the register has it from then, mid-line.
                rig.runTo(150, 28);
                EXPECT_EQ(rig.vic.collisions.latch(VicCollisions::SpriteBackground), tc.collision ? 0x01 : 0x00);
            }
            rig.draw(150);
            EXPECT_EQ(rig.run(111, 118, 150), tc.column10Set ? 7 : 1);
            EXPECT_EQ(rig.run(103, 110, 150), tc.writeBefore <= 24 ? (tc.written ? 7 : 6) : (tc.before ? 7 : 6));
            EXPECT_EQ(rig.run(119, 126, 150), tc.writeBefore <= 26 ? (tc.written ? 7 : 6) : (tc.before ? 7 : 6));
            EXPECT_EQ(rig.vic.collisions.latch(VicCollisions::SpriteBackground), tc.collision ? 0x01 : 0x00);
            rig.draw(158);
            EXPECT_EQ(rig.run(31, 350, 158), tc.written ? 7 : 6);
        }
    }
}

// A cell keeps the byte of the character set the line draws it from: a $D018 write after the
// display decision changes no cell of the line, whatever is written into RAM after it.
TEST(VicForesight, KeptCellsComeFromTheCharacterSetTheLineShows) {
    for (RamWriter writer : {RamWriter::Dma, RamWriter::ProcessorFastPage}) {
        SCOPED_TRACE(writerName(writer));
        RenderRig rig;
        PLA pla;
        rig.memory.pla = &pla;
        rig.setChar(1, 0x00); // the character ROM's 1 is blank
        rig.vic.writeRegister(0xD018, 0x18);
        for (int column = 0; column < 40; ++column) {
            rig.memory.ram[0x0400 + size_t(12 * 40 + column)] = 1;
            rig.memory.colorRam[size_t(12 * 40 + column)] = 7;
        }
        rig.memory.ram[0x2000 + 8 + 3] = 0xFF;
        (void)rig.memory.read(0x8000);
        rig.runTo(150, 60);
        rig.vic.writeRegister(0xD018, 0x14); // the ROM from the next line on
        rig.runTo(150, 61);
        writeRamAs(writer, rig.memory, 0x2000 + 8 + 3, 0x00);
        writeRamAs(writer, rig.memory, 0x2000 + 8 + 3, 0xFF);
        rig.draw(150);
        EXPECT_EQ(rig.run(31, 350, 150), 7);
    }
}

// A state saved between a write and the line's end brings the bytes the line's cells fetched before
// the write: the loaded chip draws the line as the one that ran on.
TEST(VicForesight, StateSavedMidLineKeepsTheFetchedBytes) {
    auto setUp = [](RenderRig& rig, PLA& pla) {
        rig.memory.pla = &pla;
        rig.vic.writeRegister(0xD018, 0x18);
        for (int column = 0; column < 40; ++column) {
            rig.memory.ram[0x0400 + size_t(12 * 40 + column)] = 1;
            rig.memory.colorRam[size_t(12 * 40 + column)] = 7;
        }
        rig.memory.ram[0x2000 + 8 + 3] = 0xFF;
    };
    RenderRig ran, loaded;
    PLA ranPla, loadedPla;
    setUp(ran, ranPla);
    setUp(loaded, loadedPla);
    ran.runTo(150, 30); // cells 0-14 fetched
    ran.memory.write(0x2000 + 8 + 3, 0x00);
    loaded.runTo(150, 20);
    ASSERT_TRUE(loadBytes(loaded.vic, saveBytes(ran.vic)));
    loaded.memory.ram = ran.memory.ram;
    ran.draw(150);
    loaded.draw(150);
    EXPECT_EQ(ran.run(31, 150, 150), 7);
    EXPECT_EQ(ran.run(151, 350, 150), 6);
    for (int x = 0; x < 384; ++x) EXPECT_EQ(loaded.pixel(x, 150), ran.pixel(x, 150)) << "x " << x;
}

// On a bad line the collisions foreseen in cycle 15 take the matrix byte and colour of a cell whose
// c-access is still to come from memory: a processor write before that access is looked at again, one
// after it (the cell's g-access still to come) changes nothing. Line 147 is row 12's bad line; the
// sprite's first line covers column 10 alone, whose c-access is in cycle 24.
TEST(VicForesight, BadLineForesightFollowsMatrixAndColourWrites) {
    struct Case {
        const char* name;
        uint16_t address;
        uint8_t before, written;
        int writeBefore;
        bool collision;
    };
    constexpr uint16_t kCell = 12 * 40 + 10;
    const Case cases[] = {
        {"matrix set before the c-access", uint16_t(0x0400 + kCell), 2, 1, 24, true},
        {"matrix set after the c-access", uint16_t(0x0400 + kCell), 2, 1, 25, false},
        {"matrix cleared before the c-access", uint16_t(0x0400 + kCell), 1, 2, 24, false},
        {"matrix cleared after the c-access", uint16_t(0x0400 + kCell), 1, 2, 25, true},
        {"colour made hires before the c-access", uint16_t(0xD800 + kCell), 0x0F, 0x07, 24, true},
        {"colour made hires after the c-access", uint16_t(0xD800 + kCell), 0x0F, 0x07, 25, false},
        {"colour made multicolour before the c-access", uint16_t(0xD800 + kCell), 0x07, 0x0F, 24, false},
        {"colour made multicolour after the c-access", uint16_t(0xD800 + kCell), 0x07, 0x0F, 25, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        RenderRig rig;
        PLA pla;
        rig.memory.pla = &pla;
        rig.vic.writeRegister(0xD018, 0x18);  // characters from RAM at $2000
        rig.vic.writeRegister(0xD016, 0x18);  // multicolour text
        rig.memory.ram[0x2000 + 8] = 0x55;     // character 1, RC 0: foreground only in hires
        rig.memory.ram[0x2000 + 16] = 0x00;    // character 2 blank
        const bool matrix = tc.address < 0xD800;
        for (int column = 0; column < 40; ++column) {
            rig.memory.ram[0x0400 + size_t(12 * 40 + column)] = matrix ? tc.before : 1;
            rig.memory.colorRam[size_t(12 * 40 + column)] = matrix ? 7 : tc.before;
        }
        rig.fillSpriteBlock(0x30, 0x00, 0x00, 0x00);
        rig.memory.ram[0x30 * 64] = 0xFF;
        rig.setSprite(0, 104, 146, 0x30, 1); // x 111-118 on line 147
        rig.vic.writeRegister(0xD015, 0x01);
        (void)rig.memory.read(0x8000);
        rig.runTo(147, tc.writeBefore);
        writeRamAs(RamWriter::ProcessorFastPage, rig.memory, tc.address, tc.written);
        rig.draw(147);
        EXPECT_EQ(rig.vic.collisions.latch(VicCollisions::SpriteBackground), tc.collision ? 0x01 : 0x00);
    }
}

// A sprite slot without DMA reads the idle byte ($3FFF) in its second cycle, and the shift register
// takes $FF, that byte, $FF at the slot's end. Sprite 1's DMA starts on line 100, so its slot on line
// 99 (cycles 59-60) runs without; placed between the display event and its own window on line 100
// (X $168), it shows that row: its first byte on frame x 367-374, the idle byte's top bits from 375.
// A write into $3FFF in cycle 60 comes after the slot's read, one in cycle 59 before it.
TEST(VicForesight, SpriteSlotWithoutDmaShowsTheIdleByteItRead) {
    struct Case {
        uint8_t before, written;
        int writeBefore;
        bool idleBitsSet;
    };
    const Case cases[] = {
        {0x00, 0xFF, 60, true},
        {0x00, 0xFF, 61, false},
        {0xFF, 0x00, 60, false},
        {0xFF, 0x00, 61, true},
    };
    for (RamWriter writer : {RamWriter::Dma, RamWriter::ProcessorFastPage}) {
        for (const Case& tc : cases) {
            SCOPED_TRACE(std::string(writerName(writer)) + ", write before cycle " + std::to_string(tc.writeBefore) +
                         ", byte " + std::to_string(tc.written));
            RenderRig rig;
            PLA pla;
            rig.memory.pla = &pla;
            rig.memory.ram[0x3FFF] = tc.before;
            rig.fillSpriteBlock(0x30, 0x00, 0x00, 0x00);
            rig.setSprite(1, 0x168, 100, 0x30, 1);
            rig.vic.writeRegister(0xD015, 0x02);
            (void)rig.memory.read(0x8000);
            rig.runTo(99, tc.writeBefore);
            writeRamAs(writer, rig.memory, 0x3FFF, tc.written);
            rig.draw(100);
            const VicPixelSnapshot& shown = rig.vic.output.pixelSnapshots()[100];
            for (int x = 367; x <= 374; ++x) EXPECT_EQ(shown.spriteMask[size_t(x)], 0x02) << "x " << x;
            for (int x = 375; x <= 377; ++x)
                EXPECT_EQ(shown.spriteMask[size_t(x)], tc.idleBitsSet ? 0x02 : 0x00) << "x " << x;
        }
    }
}

namespace {

struct FixedBank : VicBankSource {
    explicit FixedBank(uint16_t base) : base(base) {}
    uint16_t vicBankBase() const override { return base; }
    uint16_t base;
};

} // namespace

// In bank 3 the character set at $E000 lies under the KERNAL ROM: the processor's write lands in the
// RAM beneath on its fast page, and column 10 (g-access in cycle 25) still draws what it fetched.
TEST(VicForesight, WriteUnderTheKernalIntoBankThreeCharacters) {
    struct Case {
        int writeBefore;
        bool column10Set;
    };
    for (const Case tc : {Case{25, true}, Case{26, false}}) {
        SCOPED_TRACE(tc.writeBefore);
        RenderRig rig;
        PLA pla;
        FixedBank bank(0xC000);
        rig.memory.pla = &pla;
        rig.vic.bankSource = &bank;
        rig.vic.writeRegister(0xD018, 0x18); // matrix $C400, characters $E000
        for (int column = 0; column < 40; ++column) {
            rig.memory.ram[0xC400 + size_t(12 * 40 + column)] = 1;
            rig.memory.colorRam[size_t(12 * 40 + column)] = 7;
        }
        rig.memory.ram[0xE000 + 8 + 3] = 0x00;
        rig.memory.kernalRom[8 + 3] = 0x00;
        (void)rig.memory.read(0x8000);
        ASSERT_EQ(pla.regionAt(0xE00B), PlaRegion::KernalRom);
        ASSERT_NE(rig.memory.fastWritePage(0xE100), nullptr); // writes under the ROM go to RAM directly
        rig.runTo(150, tc.writeBefore);
        writeRamAs(RamWriter::ProcessorFastPage, rig.memory, 0xE000 + 8 + 3, 0xFF);
        rig.draw(150);
        EXPECT_EQ(rig.run(111, 118, 150), tc.column10Set ? 7 : 6);
        EXPECT_EQ(rig.run(119, 126, 150), 7);
        EXPECT_EQ(rig.run(103, 110, 150), 6);
    }
}
