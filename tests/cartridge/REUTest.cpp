#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "REURig.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "cartridge/CartridgeMapper.h"
#include "cartridge/REU.h"
#include "cpu/IRQLine.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "support/ChunkFuzz.h"

namespace {

using namespace reu_test;

// ---- models -------------------------------------------------------------------------------------

TEST(ReuModels, SizesStatusAndTextsOfEveryCode) {
    struct Row {
        REUModel code;
        uint32_t bytes;
        uint8_t status;
        const char* model;
        const char* size;
    };
    const Row rows[] = {
        {0, 0, 0x00, "None", "0 KB"},
        {1, 131072, 0x00, "Commodore 1700 REU", "128 KB"},
        {2, 262144, 0x10, "Commodore 1764 REU", "256 KB"},
        {3, 524288, 0x10, "Commodore 1750 REU", "512 KB"},
        {4, 1048576, 0x10, "Custom REU 1 MB", "1 MB"},
        {5, 2097152, 0x10, "Custom REU 2 MB", "2 MB"},
        {6, 4194304, 0x10, "Custom REU 4 MB", "4 MB"},
        {7, 8388608, 0x10, "Custom REU 8 MB", "8 MB"},
        {8, 16777216, 0x10, "Custom REU 16 MB", "16 MB"},
        {9, 0, 0x00, "None", "0 KB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.code));
        Rig rig(row.code);
        EXPECT_EQ(rig.reu.ram.size(), row.bytes);
        EXPECT_EQ(rig.reu.status, row.status);
        EXPECT_EQ(rig.reu.isEnabled(), row.bytes != 0);
        const std::string described = rig.reu.describeStatus();
        EXPECT_EQ(described.rfind(std::string("REU: ") + (row.bytes ? "Enabled" : "Disabled") + "\nModel: " +
                                      row.model + "\nSize:  " + row.size + "\n",
                                  0),
                  0u)
            << described;
        if (row.bytes != 0) {
            EXPECT_EQ(rig.memory.read(0xDF00), row.status);
            EXPECT_EQ(rig.memory.read(0xDF09), 0x1F);
            EXPECT_EQ(rig.memory.read(0xDF0A), 0x3F);
        }
    }
}

TEST(ReuModels, ModelChangeGivesTheChipsResetValuesAndDropsTransfers) {
    Rig rig(3);
    rig.reu.ram[5] = 0x42;
    rig.program(0xA0, 0x1234, 0x050607, 0x0809, 0xC0);  // armed for $FF00, autoload
    rig.memory.write(0xDF09, 0xE0);
    ASSERT_TRUE(rig.reu.armedForFf00);
    rig.reu.setModel(2);
    EXPECT_EQ(rig.reu.ram.size(), 262144u);
    EXPECT_EQ(rig.reu.ram[5], 0);
    EXPECT_FALSE(rig.reu.armedForFf00);
    const uint8_t reset[] = {0x10, 0x10, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0x1F, 0x3F};
    for (uint16_t i = 0; i < 11; ++i) EXPECT_EQ(rig.memory.read(uint16_t(0xDF00 + i)), reset[i]) << i;

    // A running transfer stops and gives the bus back.
    rig.program(0x90 | kStash, 0x1000, 0, 0);
    rig.memory.write(0xDF01, 0x90 | kStash);
    ASSERT_TRUE(rig.reu.dmaActive && rig.memory.processorOffBus);
    rig.reu.setModel(3);
    EXPECT_FALSE(rig.reu.dmaActive);
    EXPECT_FALSE(rig.memory.processorOffBus);
}

// ---- addresses ----------------------------------------------------------------------------------

TEST(ReuAddresses, WrapAtTheRamSizeWhileTheRegistersCountOn) {
    // 1 MB: a 16-byte stash at $0FFFF8 fills the last 8 and the first 8 bytes of the RAM.
    Rig big(4);
    for (uint16_t i = 0; i < 16; ++i) big.memory.ram[0x4000 + i] = uint8_t(0x30 + i);
    big.program(0x90 | kStash, 0x4000, 0x0FFFF8, 16);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(big.reu.ram[0x0FFFF8 + i], 0x30 + i);
        EXPECT_EQ(big.reu.ram[i], 0x38 + i);
    }
    // Its bank register has four bits: the address turns over with the RAM, the others read 1.
    EXPECT_EQ(big.reuRegister(), 0xF00008u);

    // 1700: $FFFFFF is bank 7 of the chip's three bits, offset $1FFFF of the RAM, and the register
    // turns over to bank 0.
    Rig small(1);
    small.memory.ram[0x4000] = 0x99;
    small.program(0x90 | kStash, 0x4000, 0xFFFFFF, 1);
    EXPECT_EQ(small.reu.ram[0x1FFFF], 0x99);
    EXPECT_EQ(small.reuRegister(), 0xF80000u);

    // The C64 address turns over at 16 bits.
    small.reu.ram[0] = 0x11;
    small.reu.ram[1] = 0x22;
    small.program(0x90 | kFetch, 0xFFFF, 0, 2);
    EXPECT_EQ(small.memory.ram[0xFFFF], 0x11);
    EXPECT_EQ(small.c64Register(), 0x0001);
}

// ---- the command table --------------------------------------------------------------------------

// A C64 with RAM everywhere but the I/O page ($01 = $35), C64 and REU bytes in distinct patterns.
struct PatternWorld : Rig {
    static constexpr uint16_t c0 = 0x3000;
    static constexpr uint32_t r0 = 0x020000;

    PatternWorld() : Rig(3) {
        memory.write(0x0001, 0x35);
        for (uint32_t a = 2; a < 0x10000; ++a) memory.ram[a] = uint8_t(a * 7 + (a >> 8));
        for (uint32_t i = 0; i < 0x20000; ++i) reu.ram[r0 + i] = uint8_t(i * 13 + 0x80);
    }

    // The bytes a transfer may be checked against: -1 where the C64 side is not plain RAM (the
    // processor port and the I/O page).
    std::vector<int> c64Image() const {
        std::vector<int> image(memory.ram.begin(), memory.ram.end());
        image[0] = image[1] = -1;
        std::fill(image.begin() + 0xD000, image.begin() + 0xE000, -1);
        return image;
    }
};

// Plain per-byte replay of a transfer over copies of the two memories; what crosses from a byte
// that is not plain RAM is not known (-1) and is left out of the comparison.
void replay(uint8_t type, uint8_t control, uint32_t n, std::vector<int>& c64, std::vector<int>& reu) {
    uint32_t c = PatternWorld::c0, r = PatternWorld::r0;
    for (uint32_t i = 0; i < n; ++i) {
        int& cb = c64[c % 0x10000];
        int& rb = reu[r % reu.size()];
        const bool ram = c % 0x10000 >= 2 && (c % 0x10000 < 0xD000 || c % 0x10000 >= 0xE000);
        if (type == kStash) rb = ram ? cb : -1;
        if (type == kFetch && ram) cb = rb;
        if (type == kSwap) {
            const int fromC64 = ram ? cb : -1;
            if (ram) cb = rb;
            rb = fromC64;
        }
        if (!(control & 0x80)) ++c;
        if (!(control & 0x40)) ++r;
    }
}

size_t differences(const std::vector<uint8_t>& actual, const std::vector<int>& expected) {
    size_t count = 0;
    for (size_t i = 0; i < expected.size(); ++i) count += expected[i] >= 0 && actual[i] != expected[i];
    return count;
}

TEST(ReuTransfers, StashFetchAndSwapForEveryAddressModeAndLength) {
    struct LengthRow {
        uint16_t length;  // register value; 0 moves 65536 bytes
        uint32_t bytes;
    };
    const LengthRow lengths[] = {{1, 1}, {257, 257}, {0, 65536}};
    const uint8_t controls[] = {0x00, 0x80, 0x40, 0xC0};
    for (uint8_t type : {kStash, kFetch, kSwap}) {
        for (uint8_t control : controls) {
            for (const LengthRow& length : lengths) {
                SCOPED_TRACE("type " + std::to_string(type) + " control " + std::to_string(control) + " bytes " +
                             std::to_string(length.bytes));
                PatternWorld w;
                std::vector<int> c64 = w.c64Image();
                std::vector<int> reu(w.reu.ram.begin(), w.reu.ram.begin() + 0x40000);
                reu.resize(w.reu.ram.size(), 0);
                replay(type, control, length.bytes, c64, reu);
                w.program(uint8_t(0x90 | type), PatternWorld::c0, PatternWorld::r0, length.length, control);

                EXPECT_EQ(w.reu.status, 0x40 | 0x10);
                EXPECT_EQ(w.reu.command, 0x10 | type);
                const uint32_t c64Moves = (control & 0x80) ? 0 : length.bytes;
                const uint32_t reuMoves = (control & 0x40) ? 0 : length.bytes;
                EXPECT_EQ(w.c64Register(), uint16_t(PatternWorld::c0 + c64Moves));
                EXPECT_EQ(w.reuRegister() & 0x07FFFF, PatternWorld::r0 + reuMoves);
                EXPECT_EQ(w.lengthRegister(), 1);
                EXPECT_EQ(differences(w.memory.ram, c64), 0u);
                reu.resize(0x40000);
                EXPECT_EQ(differences(w.reu.ram, reu), 0u);
            }
        }
    }
}

// A C64 whose every address reads $FF, so a verify can match however its addresses move: the
// processor port set to $FF, ROMs and RAM filled, and the I/O page answered by a cartridge.
struct FlatWorld : Rig {
    FlatWorld() : Rig(3) {
        IoRecorder& io = plugCartridge();
        io.answer = 0xFF;
        io.claimIo = true;
        std::fill(memory.ram.begin(), memory.ram.end(), 0xFF);
        for (auto* rom : {&memory.basicRom, &memory.kernalRom, &memory.charRom, &memory.colorRam})
            std::fill(rom->begin(), rom->end(), 0xFF);
        memory.write(0x0000, 0xFF);
        memory.write(0x0001, 0xFF);
        std::fill(reu.ram.begin(), reu.ram.begin() + 0x40000, 0xFF);
    }
};

TEST(ReuTransfers, VerifyMatchesOrStopsOnTheFirstDifferenceForEveryAddressModeAndLength) {
    struct LengthRow {
        uint16_t length;
        uint32_t bytes;
    };
    const LengthRow lengths[] = {{1, 1}, {257, 257}, {0, 65536}};
    for (bool mismatch : {false, true}) {
        for (uint8_t control : {0x00, 0x80, 0x40, 0xC0}) {
            for (const LengthRow& length : lengths) {
                SCOPED_TRACE(std::string(mismatch ? "mismatch" : "match") + " control " + std::to_string(control) +
                             " bytes " + std::to_string(length.bytes));
                FlatWorld w;
                const uint16_t c0 = 0x3000;
                const uint32_t r0 = 0x020000;
                // The difference sits on the last byte compared (the first one when the REU address
                // is fixed, as every comparison reads that byte).
                const uint32_t at = (control & 0x40) ? 0 : length.bytes - 1;
                if (mismatch) w.reu.ram[r0 + at] = 0x00;
                w.program(0x90 | kVerify, c0, r0, length.length, control);

                // Both addresses end one past the byte that differed, and the length counts it.
                const uint32_t compared = mismatch ? at + 1 : length.bytes;
                const uint32_t left = compared == length.bytes ? 1 : length.bytes - compared;
                EXPECT_EQ(w.reu.status, 0x10 | (left == 1 ? 0x40 : 0) | (mismatch ? 0x20 : 0));
                EXPECT_EQ(w.c64Register(), uint16_t(c0 + ((control & 0x80) ? 0 : compared)));
                EXPECT_EQ(w.reuRegister() & 0x07FFFF, r0 + ((control & 0x40) ? 0 : compared));
                EXPECT_EQ(w.lengthRegister(), uint16_t(left));
                EXPECT_EQ(w.reu.ram[r0 + at], mismatch ? 0x00 : 0xFF);
            }
        }
    }
}

// A difference on the second-to-last byte: the chip has the last byte's comparison under way when
// it stops, so that byte decides whether the block's end is reported too (and with it an end-of-block
// interrupt). Addresses stop one past the byte that differed either way.
TEST(ReuTransfers, DifferenceBeforeTheLastByteReportsTheEndOnlyWhenTheLastByteMatches) {
    struct Row {
        bool lastDiffers;
        uint8_t status;   // $DF00 as the handler reads it
        bool interrupt;   // mask $C0: only the end of block may interrupt
    };
    const Row rows[] = {{false, 0xF0, true}, {true, 0x30, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lastDiffers ? "last differs" : "last matches");
        FlatWorld w;
        w.reu.ram[0x020002] = 0x00;  // the second-to-last of four
        if (row.lastDiffers) w.reu.ram[0x020003] = 0x00;
        w.memory.write(0xDF09, 0xC0);
        // Three compared bytes and the stop cycle.
        EXPECT_EQ(w.program(0x90 | kVerify, 0x3000, 0x020000, 4), 4u);
        EXPECT_EQ(w.irq.active, row.interrupt);
        EXPECT_EQ(w.c64Register(), 0x3003);
        EXPECT_EQ(w.reuRegister() & 0x07FFFF, 0x020003u);
        EXPECT_EQ(w.lengthRegister(), 1);
        EXPECT_EQ(w.memory.read(0xDF00), row.status);
    }
}

// Each register pair is written through a latch (the autoload value) that is copied whole to the
// counter: after a transfer has moved the counters on, writing one byte of a pair brings back the
// other byte last written, not the byte the counter reached.
TEST(ReuRegisters, WritingOneByteOfAPairReloadsTheOtherFromTheLastWrite) {
    struct Row {
        uint16_t reg;      // the byte written after the transfer
        uint8_t value;
        uint16_t c64;      // the counters read back afterwards
        uint16_t reuLow;
        uint16_t length;
    };
    // The transfer: $E200 -> $001000, $0140 bytes, leaves $E340 / $001140 / 1.
    const Row rows[] = {
        {0xDF02, 0x66, 0xE266, 0x1140, 0x0001},
        {0xDF03, 0x70, 0x7000, 0x1140, 0x0001},
        {0xDF04, 0x05, 0xE340, 0x1005, 0x0001},
        {0xDF05, 0x20, 0xE340, 0x2000, 0x0001},
        {0xDF07, 0x04, 0xE340, 0x1140, 0x0104},
        {0xDF08, 0x00, 0xE340, 0x1140, 0x0040},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reg);
        Rig rig(3);
        rig.program(0x90 | kStash, 0xE200, 0x001000, 0x0140);
        ASSERT_EQ(rig.c64Register(), 0xE340);
        rig.memory.write(row.reg, row.value);
        EXPECT_EQ(rig.c64Register(), row.c64);
        EXPECT_EQ(rig.reuRegister() & 0xFFFF, row.reuLow);
        EXPECT_EQ(rig.lengthRegister(), row.length);
    }
}

TEST(ReuTransfers, AutoloadPutsBackTheProgrammedBlockAndRepeatsIt) {
    Rig rig(1);
    for (uint16_t i = 0; i < 8; ++i) rig.memory.ram[0x5000 + i] = uint8_t(0xC0 + i);
    rig.program(0x90 | kStash, 0x5000, 0x000100, 4);  // without autoload: past the block
    EXPECT_EQ(rig.c64Register(), 0x5004);
    EXPECT_EQ(rig.reuRegister(), 0xF80104u);

    rig.program(0xB0 | kStash, 0x5000, 0x000200, 4);
    EXPECT_EQ(rig.c64Register(), 0x5000);
    EXPECT_EQ(rig.reuRegister(), 0xF80200u);
    EXPECT_EQ(rig.lengthRegister(), 4);
    // Repeating the command moves the same block again, now with changed C64 bytes.
    rig.memory.ram[0x5000] = 0x5A;
    const uint8_t pastTheBlock = rig.reu.ram[0x204];
    rig.memory.write(0xDF01, 0xB0 | kStash);
    rig.run();
    EXPECT_EQ(rig.reu.ram[0x200], 0x5A);
    EXPECT_EQ(rig.reu.ram[0x204], pastTheBlock);
    EXPECT_EQ(rig.reuRegister(), 0xF80200u);

    // A verify error under autoload loses its position too.
    rig.memory.ram[0x5002] = 0xEE;
    rig.memory.write(0xDF01, 0xB0 | kVerify);
    rig.run();
    EXPECT_EQ(rig.reu.status & 0x20, 0x20);
    EXPECT_EQ(rig.c64Register(), 0x5000);
}

TEST(ReuTransfers, CommandWithoutExecuteMovesNothing) {
    Rig rig(1);
    rig.memory.ram[0x6000] = 0x77;
    const uint8_t before = rig.reu.ram[0];
    rig.program(0x10 | kStash, 0x6000, 0, 1);
    EXPECT_EQ(rig.reu.ram[0], before);
    EXPECT_EQ(rig.reu.command, 0x10);
    EXPECT_EQ(rig.reu.status, 0x00);
    EXPECT_FALSE(rig.reu.dmaActive);
}

// ---- the $FF00 trigger --------------------------------------------------------------------------

TEST(ReuTrigger, TransferWaitsForTheNextProcessorWriteToFf00) {
    Rig rig(1);
    for (uint32_t i = 0; i < 16; ++i) rig.reu.ram[0x300 + i] = uint8_t(0x60 + i);
    rig.program(0x80 | kFetch, 0xD000, 0x000300, 16);
    EXPECT_TRUE(rig.reu.armedForFf00);
    EXPECT_EQ(rig.memory.ram[0xD000], 0x00);
    rig.memory.dmaWrite(0xFF00, 0x01);  // not the processor
    rig.memory.write(0xFEFF, 0x01);
    EXPECT_EQ(rig.memory.ram[0xD000], 0x00);

    rig.memory.write(0x0001, 0x34);  // RAM under I/O
    rig.memory.write(0xFF00, 0x12);
    EXPECT_EQ(rig.memory.ram[0xFF00], 0x12);  // the write itself lands
    EXPECT_EQ(rig.memory.ram[0xD000], 0x00);  // the first byte moves in the next cycle
    EXPECT_EQ(rig.run(), 16u);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(rig.memory.ram[0xD000 + i], 0x60 + i);
    EXPECT_FALSE(rig.reu.armedForFf00);
    rig.memory.write(0x0001, 0x37);
    EXPECT_EQ(rig.c64Register(), 0xD010);

    // The trigger is used up.
    rig.memory.ram[0xD000] = 0;
    rig.memory.write(0xFF00, 0x13);
    EXPECT_FALSE(rig.reu.dmaActive);
    EXPECT_EQ(rig.memory.ram[0xD000], 0);

    // A new command without execute disarms; a machine reset does too.
    rig.program(0x80 | kFetch, 0xD000, 0x000300, 1);
    rig.memory.write(0xDF01, kFetch);
    rig.memory.write(0xFF00, 0);
    EXPECT_EQ(rig.memory.ram[0xD000], 0);
    rig.program(0x80 | kFetch, 0xD000, 0x000300, 1);
    rig.reu.machineReset();
    rig.memory.write(0xFF00, 0);
    EXPECT_EQ(rig.memory.ram[0xD000], 0);
}

// ---- interrupts and the status register ----------------------------------------------------------

TEST(ReuInterrupt, StatusReadAcknowledgesAndReleasesTheLine) {
    struct Row {
        const char* name;
        uint8_t mask;
        bool mismatch;
        uint8_t firstRead;
        bool raised;
    };
    const Row rows[] = {
        {"end of block", 0xE0, false, 0xC0, true},
        {"verify error", 0xE0, true, 0xE0, true},
        {"verify error, only end of block enabled", 0xC0, true, 0xE0, true},
        {"verify error, only verify enabled", 0xA0, true, 0xE0, true},
        {"end of block, only verify enabled", 0xA0, false, 0x40, false},
        {"enable bit clear", 0x60, false, 0x40, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(3);
        rig.memory.write(0xDF09, row.mask);
        EXPECT_FALSE(rig.irq.active);  // no interrupt before a transfer ends
        rig.memory.ram[0x2000] = 0x01;
        rig.program(0x90 | (row.mismatch ? kVerify : kStash), 0x2000, 0, 1);
        EXPECT_EQ(rig.irq.active, row.raised);
        EXPECT_EQ(rig.memory.read(0xDF00), row.firstRead | 0x10);
        EXPECT_FALSE(rig.irq.active);
        EXPECT_EQ(rig.memory.read(0xDF00), 0x10);
        EXPECT_EQ(rig.memory.dmaRead(0xDF00), 0x10);  // an observer's read changes nothing
    }
}

TEST(ReuInterrupt, MaskSetAfterTheTransferAndTheReadOnlyStatus) {
    Rig rig(1);
    rig.program(0x90 | kStash, 0x2000, 0, 1);
    EXPECT_FALSE(rig.irq.active);
    rig.memory.write(0xDF09, 0xC0);  // enabling afterwards interrupts at once
    EXPECT_TRUE(rig.irq.active);
    EXPECT_EQ(rig.reu.peekRegister(0xDF00), 0xC0);
    EXPECT_EQ(rig.memory.dmaRead(0xDF00), 0xC0);
    for (uint8_t value : {0x00, 0xE0, 0xFF}) rig.memory.write(0xDF00, value);  // read only
    EXPECT_TRUE(rig.irq.active);
    EXPECT_EQ(rig.reu.status, 0xC0);
    // The flags gather over transfers until a read takes them.
    rig.memory.ram[0x2000] = 0x01;
    rig.program(0x90 | kVerify, 0x2000, 0, 2);
    EXPECT_EQ(rig.reu.status, 0xE0);
    EXPECT_EQ(rig.memory.read(0xDF00), 0xE0);
    EXPECT_FALSE(rig.irq.active);
    EXPECT_EQ(rig.reu.status, 0x00);
    // A machine reset leaves a pending interrupt as it is.
    rig.program(0x90 | kStash, 0x2000, 0, 1);
    rig.reu.machineReset();
    EXPECT_TRUE(rig.irq.active);
}

// ---- the unit's own registers during its transfers ----------------------------------------------

TEST(ReuSelfAccess, BytesMovedOverItsRegistersReachTheCartridgeAndStartNothing) {
    Rig rig(1);
    IoRecorder& cart = rig.plugCartridge();
    std::fill(rig.reu.ram.begin(), rig.reu.ram.begin() + 16, 0xFF);
    rig.program(0x90 | kFetch, 0xDF01, 0x000000, 16, 0x80);  // 16 x $FF onto a fixed $DF01
    EXPECT_EQ(cart.writes.size(), 16u);
    for (const auto& write : cart.writes) EXPECT_EQ(write, (std::pair<uint16_t, uint8_t>{0xDF01, 0xFF}));
    EXPECT_EQ(rig.reu.command, 0x10 | kFetch);
    EXPECT_EQ(rig.c64Register(), 0xDF01);
    EXPECT_EQ(rig.reuRegister(), 0xF80010u);
    EXPECT_EQ(rig.lengthRegister(), 1);
    EXPECT_EQ(rig.reu.addressControl, 0x80);

    // A stash over $DF00-$DF0A reads the cartridge, not the unit's registers.
    rig.program(0x90 | kStash, 0xDF00, 0x000100, 11);
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(rig.reu.ram[0x100 + i], 0xA7) << i;

    // Without a cartridge, the same swap leaves the registers alone as well.
    Rig bare(1);
    std::fill(bare.reu.ram.begin(), bare.reu.ram.begin() + 11, 0x9F);
    bare.program(0x90 | kSwap, 0xDF00, 0x000000, 11);
    EXPECT_EQ(bare.reu.command, 0x10 | kSwap);
    EXPECT_EQ(bare.c64Register(), 0xDF0B);
    EXPECT_EQ(bare.lengthRegister(), 1);
}

// ---- timing -------------------------------------------------------------------------------------

TEST(ReuTiming, CyclesPerCommandWithAndWithoutBaPauses) {
    struct Row {
        const char* name;
        uint8_t type;
        uint16_t length;
        int differsAt;  // the byte a verify finds different; -1 for none
        uint32_t cycles;
        uint32_t paused;  // cycles the five BA-low cycles add
    };
    const Row rows[] = {
        {"stash", kStash, 10, -1, 10, 5},
        // A write needs no answer from the bus: the first BA-low cycle, with AEC still high, takes one.
        {"fetch", kFetch, 10, -1, 10, 4},
        // Not the block's last byte: that one waits for BA high (reutiming2 c and d).
        {"fetch whose third and last byte meets BA low", kFetch, 3, -1, 3, 5},
        {"fetch whose third of four bytes meets BA low", kFetch, 4, -1, 4, 4},
        // The read that meets BA low stays on the bus; its write takes the first cycle BA is back.
        {"swap", kSwap, 10, -1, 20, 4},
        {"verify, equal", kVerify, 10, -1, 10, 5},
        // A difference costs one more cycle, except on the last byte, where the block ends anyway.
        {"verify, 4th byte differs", kVerify, 10, 3, 5, 5},
        {"verify, next to last differs", kVerify, 10, 8, 10, 5},
        {"verify, last differs", kVerify, 10, 9, 10, 5},
        {"stash of one byte", kStash, 1, -1, 1, 0},
    };
    // BA low for five cycles from the third: the transfer waits them out.
    const auto baHighAt = [](uint32_t cycle, bool pauses) { return !(pauses && cycle >= 2 && cycle < 7); };
    for (bool pauses : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (pauses ? ", BA pauses" : ""));
            Rig rig(3);
            for (uint16_t i = 0; i < 16; ++i) rig.memory.ram[0x2000 + i] = uint8_t(0x40 + i);
            for (uint32_t i = 0; i < 16; ++i) rig.reu.ram[0x100 + i] = uint8_t(0x40 + i);
            if (row.differsAt >= 0) rig.reu.ram[0x100 + uint32_t(row.differsAt)] ^= 0xFF;
            rig.program(0x10 | row.type, 0x2000, 0x100, row.length);
            rig.memory.write(0xDF01, 0x90 | row.type);
            ASSERT_TRUE(rig.reu.dmaActive);
            ASSERT_TRUE(rig.memory.processorOffBus);
            uint32_t cycles = 0;
            while (rig.reu.dmaActive && cycles < 100) rig.reu.dmaCycle(baHighAt(cycles++, pauses));
            EXPECT_EQ(cycles, row.cycles + (pauses ? row.paused : 0));
            EXPECT_FALSE(rig.memory.processorOffBus);
            EXPECT_EQ(rig.reu.command, 0x10 | row.type);
        }
    }
}

// A swap of a fixed C64 address whose byte counts the cycles: each byte the REU receives names the
// cycle whose read it kept. Bus per cycle: 'H' BA high, 'L' BA low with AEC still high (the VIC's
// three-cycle warning), 'v' the VIC on the bus (AEC low).
TEST(ReuTiming, SwapReadsAndWritesAroundVicPauses) {
    struct Row {
        const char* name;
        const char* bus;
        uint16_t length;
        std::vector<uint8_t> readCycles;
        uint32_t cycles;
    };
    const Row rows[] = {
        {"no pause", "HHHHHHHH", 3, {0, 2, 4}, 6},
        // Read due as BA falls: held until the VIC takes the bus, written as soon as BA is back.
        {"BA falls at the read", "HHLLLvvvHHHH", 3, {0, 4, 9}, 11},
        // BA falls between read and write: the write waits and the byte is read again.
        {"BA falls at the write", "HLLLvvvHHHHH", 3, {7, 9, 11}, 13},
        // The VIC hands the bus back with BA still low (a sprite after a bad line): read again.
        {"VIC returns with BA low", "HHLLLvvLLLvvHHHH", 3, {0, 12, 14}, 16},
        // The last byte's write goes out with BA low, and the block ends inside the pause.
        {"last byte as BA falls", "HHLLLvvvHH", 2, {0, 2}, 4},
        {"last byte, BA falls at its write", "HLLLvvvHH", 1, {0}, 2},
        // Before its first byte the controller has not held the bus: it waits for BA.
        {"start inside a pause", "LLLvvHHHH", 2, {5, 7}, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(3);
        rig.program(0x10 | kSwap, 0x2000, 0x100, row.length, 0x80);
        rig.memory.write(0xDF01, 0x90 | kSwap);
        uint32_t cycle = 0;
        const std::string bus = row.bus;
        while (rig.reu.dmaActive && cycle < 100) {
            const char level = cycle < bus.size() ? bus[cycle] : 'H';
            rig.memory.ram[0x2000] = uint8_t(cycle);
            rig.reu.dmaCycle(level == 'H', level != 'v');
            ++cycle;
        }
        EXPECT_EQ(cycle, row.cycles);
        const std::vector<uint8_t> received(rig.reu.ram.begin() + 0x100, rig.reu.ram.begin() + 0x100 + row.length);
        EXPECT_EQ(received, row.readCycles);
        EXPECT_EQ(rig.lengthRegister(), 1);
        EXPECT_EQ(rig.reu.reuAddress, 0x100 + row.length);
    }
}

// A fetch to a fixed C64 address: every write the unit makes, as (cycle, byte), with BA at the
// processor's write of $DF01 and then per cycle as in the swap table above ('H', 'L', 'v').
TEST(ReuTiming, FetchWritesAroundABaFallAtItsStart) {
    struct Row {
        const char* name;
        bool baAtStart;
        const char* bus;
        uint16_t length;
        std::vector<std::pair<uint32_t, uint8_t>> writes;
    };
    const Row rows[] = {
        {"no pause", true, "HHHH", 3, {{0, 0x40}, {1, 0x41}, {2, 0x42}}},
        // The first BA-low cycle still takes a write; the block goes on once BA is back.
        {"BA falls at the third byte", true, "HHLLLvvvHH", 4, {{0, 0x40}, {1, 0x41}, {2, 0x42}, {8, 0x43}}},
        // Started in the cycle BA falls: the first byte goes out then and again once BA is back.
        {"BA falls at the first byte", true, "LLLvvvHHHH", 3, {{0, 0x40}, {6, 0x40}, {7, 0x41}, {8, 0x42}}},
        // Started with BA already low: nothing moves before BA is back.
        {"BA low before the start", false, "LLvvvHHHH", 2, {{5, 0x40}, {6, 0x41}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(3);
        for (uint32_t i = 0; i < 4; ++i) rig.reu.ram[0x100 + i] = uint8_t(0x40 + i);
        rig.program(0x10 | kFetch, 0x2000, 0x100, row.length, 0x80);
        bool ba = row.baAtStart;
        rig.reu.baLine = &ba;
        rig.memory.write(0xDF01, 0x90 | kFetch);
        std::vector<std::pair<uint32_t, uint8_t>> writes;
        const std::string bus = row.bus;
        for (uint32_t cycle = 0; rig.reu.dmaActive && cycle < 100; ++cycle) {
            const char level = cycle < bus.size() ? bus[cycle] : 'H';
            rig.memory.ram[0x2000] = 0xEE;
            rig.reu.dmaCycle(level == 'H', level != 'v');
            if (rig.memory.ram[0x2000] != 0xEE) writes.push_back({cycle, rig.memory.ram[0x2000]});
        }
        EXPECT_EQ(writes, row.writes);
        EXPECT_EQ(rig.reu.reuAddress, 0x100 + row.length);
        EXPECT_EQ(rig.lengthRegister(), 1);
    }
}

TEST(ReuTiming, ProcessorWritesReachNothingWhileTheUnitHoldsTheBus) {
    Rig rig(3);
    rig.program(0x10 | kStash, 0x2000, 0x100, 4);
    rig.memory.write(0xDF01, 0x90 | kStash);
    rig.memory.write(0x3000, 0x55);  // an RMW's second write after its first started the transfer
    rig.memory.write(0x0000, 0x2F);  // the port is inside the processor and still takes its write
    EXPECT_EQ(rig.memory.ram[0x3000], 0x00);
    EXPECT_EQ(rig.memory.port.direction, 0x2F);
    rig.run();
    rig.memory.write(0x3000, 0x55);
    EXPECT_EQ(rig.memory.ram[0x3000], 0x55);
}

TEST(ReuTiming, DmaReachesTheRamUnderTheProcessorPort) {
    Rig rig(3);
    rig.memory.ram[0] = 0x12;
    rig.memory.ram[1] = 0x34;
    rig.program(0x90 | kStash, 0x0000, 0x100, 2);
    EXPECT_EQ(rig.reu.ram[0x100], 0x12);
    EXPECT_EQ(rig.reu.ram[0x101], 0x34);
    rig.reu.ram[0x200] = 0x56;
    rig.program(0x90 | kFetch, 0x0001, 0x200, 1);
    EXPECT_EQ(rig.memory.ram[1], 0x56);
    EXPECT_EQ(rig.memory.read(0x0001) & 0x07, 0x07);  // the port keeps its value
}

TEST(ReuRegisters, RepeatEvery32BytesAndUnconnectedOnesReadFF) {
    Rig rig(3);
    rig.memory.write(0xDF42, 0x5A);  // $DF02 through a mirror
    EXPECT_EQ(rig.memory.read(0xDF02), 0x5A);
    EXPECT_EQ(rig.memory.read(0xDFE2), 0x5A);
    for (uint16_t offset = 0x0B; offset < 0x20; ++offset) EXPECT_EQ(rig.memory.read(uint16_t(0xDF80 + offset)), 0xFF);
    rig.memory.write(0xDF06, 0xFF);
    EXPECT_EQ(rig.reu.reuBank, 0x07);
    EXPECT_EQ(rig.memory.read(0xDF06), 0xFF);
    rig.memory.write(0xDF06, 0x01);
    EXPECT_EQ(rig.memory.read(0xDF06), 0xF9);
}

// A 1764 is a 1750 board with half its RAM: its upper four banks answer with the data latch.
TEST(ReuRegisters, BanksWithoutRamOn1764AnswerTheLatch) {
    Rig rig(2);
    rig.memory.ram[0x2000] = 0x5A;
    const uint8_t bankZero = rig.reu.ram[0];
    rig.program(0x90 | kStash, 0x2000, 0x040000, 1);  // bank 4: nothing there, the latch keeps it
    EXPECT_EQ(rig.reu.ram[0], bankZero);
    rig.program(0x90 | kFetch, 0x2100, 0x050000, 1);
    EXPECT_EQ(rig.memory.ram[0x2100], 0x5A);
    rig.reu.ram[0x10] = 0x77;
    rig.reu.ram[0x11] = 0x78;
    rig.program(0x90 | kFetch, 0x2200, 0x000010, 1);  // a fetch reads the next byte ahead
    rig.program(0x90 | kFetch, 0x2201, 0x070000, 1);
    EXPECT_EQ(rig.memory.ram[0x2200], 0x77);
    EXPECT_EQ(rig.memory.ram[0x2201], 0x78);
    rig.program(0x90 | kFetch, 0x2300, 0x080010, 1);  // bank 8 is bank 0 again
    EXPECT_EQ(rig.memory.ram[0x2300], 0x77);
}

// The DRAMs come up as $FF and $00 byte by byte, swapped in the upper 128 KB of each 256 KB: what a
// 1764 leaves in its data latch after reads of banks 0-3 shows it (the floating-bus programs read it
// back through the banks without RAM).
TEST(ReuModels, RamComesUpInTheDramPattern) {
    struct Row {
        REUModel model;
        uint32_t address;
        uint8_t value;
    };
    const Row rows[] = {
        {2, 0x000000, 0xFF}, {2, 0x000001, 0x00}, {2, 0x010000, 0xFF}, {2, 0x020000, 0x00},
        {2, 0x030000, 0x00}, {2, 0x030001, 0xFF}, {3, 0x040000, 0xFF}, {3, 0x060001, 0xFF},
        {1, 0x01FFFF, 0x00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        Rig rig(row.model);
        EXPECT_EQ(rig.reu.ram.at(row.address), row.value);
    }
}

} // namespace
