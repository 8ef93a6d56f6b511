#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

constexpr uint8_t kStash = 0, kFetch = 1, kSwap = 2, kVerify = 3;

// A cartridge that answers every I/O access it sees with a fixed byte and records the writes; with
// `claimIo` it takes the whole I/O page but the REU's registers before the chips see it.
class IoRecorder : public CartridgeMapper {
public:
    IoRecorder() { claimsAddresses = true; }
    int readIO(uint16_t) override { return answer; }
    void writeIO(uint16_t address, uint8_t value) override { writes.push_back({address, value}); }
    bool handlesAddress(uint16_t address) override {
        return claimIo && address >= 0xD000 && address <= 0xDFFF && !(address >= 0xDF00 && address <= 0xDF0A);
    }
    bool handlesRomRead(uint16_t) override { return false; }
    bool handlesRomWrite(uint16_t) override { return false; }
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    int answer = 0xA7;
    bool claimIo = false;
};

// Memory, PLA, interrupt line and REU wired as the machine wires them. The processor's accesses
// are Memory::read and Memory::write.
struct Rig {
    explicit Rig(REUModel model = 1) {
        memory.pla = &pla;
        memory.reu = &reu;
        reu.memory = &memory;
        reu.irqLine = &irq;
        reu.setModel(model);
        // The processor port as the KERNAL leaves it; the chip powers up with every line an input.
        memory.write(0x0000, 0x2F);
        memory.write(0x0001, 0x37);
    }

    IoRecorder& plugCartridge() {
        auto owned = std::make_unique<IoRecorder>();
        IoRecorder& mapper = *owned;
        cartridge.mapper = std::move(owned);
        memory.cartridge = &cartridge;
        pla.cartridge = &cartridge;
        memory.cartridgeAttached = pla.cartridgeAttached = true;
        return mapper;
    }

    // Gives a started transfer its cycles, BA high throughout; the count of cycles it took.
    uint32_t run() {
        uint32_t cycles = 0;
        while (reu.dmaActive && cycles < 0x30000) {
            reu.dmaCycle(true);
            ++cycles;
        }
        return cycles;
    }

    // Programs every transfer register through the processor's writes, then the command, and runs
    // a transfer it starts to its end.
    uint32_t program(uint8_t command, uint16_t c64, uint32_t reuAddress, uint16_t length, uint8_t control = 0) {
        memory.write(0xDF02, c64 & 0xFF);
        memory.write(0xDF03, c64 >> 8);
        memory.write(0xDF04, reuAddress & 0xFF);
        memory.write(0xDF05, (reuAddress >> 8) & 0xFF);
        memory.write(0xDF06, (reuAddress >> 16) & 0xFF);
        memory.write(0xDF07, length & 0xFF);
        memory.write(0xDF08, length >> 8);
        memory.write(0xDF0A, control);
        memory.write(0xDF01, command);
        return run();
    }

    uint16_t c64Register() { return uint16_t(memory.read(0xDF02) | memory.read(0xDF03) << 8); }
    uint32_t reuRegister() {
        return uint32_t(memory.read(0xDF04)) | uint32_t(memory.read(0xDF05)) << 8 | uint32_t(memory.read(0xDF06)) << 16;
    }
    uint16_t lengthRegister() { return uint16_t(memory.read(0xDF07) | memory.read(0xDF08) << 8); }

    PLA pla;
    Memory memory;
    IRQLine irq;
    Cartridge cartridge;
    REU reu;
};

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
    EXPECT_EQ(rig.memory.portDirection, 0x2F);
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

// ---- saved state --------------------------------------------------------------------------------

std::vector<uint8_t> saved(const REU& reu) {
    StateWriter writer(1);
    writer.beginFile();
    reu.saveState(writer);
    return writer.buffer();
}

bool loadInto(REU& reu, const std::vector<uint8_t>& file) {
    StateReader reader;
    reader.loadBuffer(file);
    ChunkHeader header;
    if (!reader.readHeader() || !reader.nextChunk(header)) return false;
    return reu.loadState(header, reader);
}

TEST(ReuState, ArmedTransferAndAutoloadValuesTravel) {
    Rig source(2);
    source.reu.ram[0x3FFFF] = 0x44;
    source.reu.ram[0x00010] = 0x45;
    source.program(0xA0 | kFetch, 0x4000, 0x000010, 1);  // armed, autoload
    source.memory.write(0xDF02, 0x80);                  // a later start value
    source.memory.write(0xDF09, 0xE0);
    const std::vector<uint8_t> file = saved(source.reu);

    struct Row {
        REUModel model;
        size_t ram;
        uint8_t status;
    };
    for (const Row& row : {Row{2, 262144, 0x10}, Row{1, 131072, 0x00}, Row{8, 16777216, 0x10}, Row{0, 0, 0x00}}) {
        SCOPED_TRACE(int(row.model));
        Rig target(row.model);
        ASSERT_TRUE(loadInto(target.reu, file));
        EXPECT_EQ(target.reu.ram.size(), row.ram);
        EXPECT_EQ(target.reu.status, row.status);
        if (row.model == 0) {
            EXPECT_FALSE(target.reu.isEnabled());
            continue;
        }
        EXPECT_TRUE(target.reu.armedForFf00);
        EXPECT_EQ(target.reu.startC64Address, 0x4080);
        if (row.ram > 0x3FFFF) { EXPECT_EQ(target.reu.ram[0x3FFFF], 0x44); }
        target.memory.write(0xFF00, 0);
        EXPECT_EQ(target.run(), 1u);
        EXPECT_EQ(target.memory.ram[0x4080], 0x45);
        EXPECT_EQ(target.c64Register(), 0x4080);  // autoload
    }
    Rig same(2);
    ASSERT_TRUE(loadInto(same.reu, file));
    EXPECT_EQ(saved(same.reu), file);
}

TEST(ReuState, ATransferUnderWayGoesOnAfterALoad) {
    for (uint8_t type : {kStash, kFetch, kSwap, kVerify}) {
        SCOPED_TRACE(int(type));
        const auto fill = [](Rig& rig) {
            for (uint16_t i = 0; i < 64; ++i) rig.memory.ram[0x2000 + i] = uint8_t(i * 3);
            for (uint32_t i = 0; i < 64; ++i) rig.reu.ram[0x300 + i] = uint8_t(i * 3 + (i == 40));
        };
        Rig whole(3), first(3), second(3);
        fill(whole);
        fill(first);
        fill(second);
        const uint32_t cycles = whole.program(0x90 | type, 0x2000, 0x300, 64);
        first.program(0x10 | type, 0x2000, 0x300, 64);
        first.memory.write(0xDF01, 0x90 | type);
        for (int i = 0; i < 21; ++i) first.reu.dmaCycle(true);  // odd: a swap stops between halves
        second.memory.ram = first.memory.ram;
        ASSERT_TRUE(loadInto(second.reu, saved(first.reu)));
        EXPECT_TRUE(second.reu.dmaActive);
        EXPECT_TRUE(second.memory.processorOffBus);
        EXPECT_EQ(21 + second.run(), cycles);
        EXPECT_EQ(second.memory.ram, whole.memory.ram);
        EXPECT_EQ(second.reu.ram, whole.reu.ram);
        EXPECT_EQ(saved(second.reu), saved(whole.reu));
    }
}

// The older layout: no transfer state, so idle, with autoload going back to the loaded registers.
TEST(ReuState, VersionOneLoadsIdle) {
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk("REU0");
    writer.writeU32(1);
    for (uint8_t byte : {0x41, 0xA1}) writer.writeU8(byte);
    writer.writeU16(0x1234);
    writer.writeU16(0x5678);
    writer.writeU8(0x01);
    writer.writeU16(0x0010);
    writer.writeU8(0x00);
    writer.writeU8(0x00);
    writer.writeByteVector(std::vector<uint8_t>(131072, 0x3C));
    writer.endChunk();
    Rig rig(1);
    rig.reu.armedForFf00 = true;
    ASSERT_TRUE(loadInto(rig.reu, writer.buffer()));
    EXPECT_FALSE(rig.reu.armedForFf00);
    EXPECT_EQ(rig.reu.status, 0x40);  // the version bit the older states kept reads 0
    EXPECT_EQ(rig.reu.startC64Address, 0x1234);
    EXPECT_EQ(rig.reu.startReuAddress, 0x5678);
    EXPECT_EQ(rig.reu.startBank, 0x01);
    EXPECT_EQ(rig.reu.startLength, 0x0010);
    EXPECT_EQ(rig.reu.ram[0x1FFFF], 0x3C);
}

std::vector<uint8_t> fileWith(const std::vector<uint8_t>& payload) {
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk("REU0");
    writer.writeBytes(payload.data(), payload.size());
    writer.endChunk();
    return writer.buffer();
}

TEST(ReuState, DamagedChunksAreRefusedWhole) {
    Rig source(1);
    source.reu.ram[7] = 0x99;
    source.program(0x80 | kStash, 0x1000, 0x000020, 3);
    const std::vector<uint8_t> payload = chunkfuzz::splitChunks(saved(source.reu)).at(0).payload;
    struct Row {
        const char* name;
        std::vector<uint8_t> payload;
    };
    std::vector<Row> rows;
    for (size_t cut : {size_t(3), size_t(10), size_t(20), payload.size() - 1})
        rows.push_back({"cut short", std::vector<uint8_t>(payload.begin(), payload.begin() + ptrdiff_t(cut))});
    const auto patched = [&](const char* name, size_t offset, uint8_t value) {
        std::vector<uint8_t> copy = payload;
        copy.at(offset) = value;
        rows.push_back({name, copy});
    };
    patched("version 6", 0, 6);
    patched("RAM of 65536 bytes", 17, 0x01);
    patched("armed flag 2", payload.size() - 14, 2);
    patched("running flag 2", payload.size() - 6, 2);
    patched("phase 6", payload.size() - 5, 6);
    patched("phase without a transfer", payload.size() - 5, 1);
    patched("BA flag 2", payload.size() - 1, 2);
    std::vector<uint8_t> longer = payload;
    longer.push_back(0);
    rows.push_back({"a byte too many", longer});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig target(1);
        target.reu.ram[1] = 0x10;
        target.memory.write(0xDF02, 0x77);
        const std::vector<uint8_t> before = saved(target.reu);
        EXPECT_FALSE(loadInto(target.reu, fileWith(row.payload)));
        EXPECT_EQ(saved(target.reu), before);
    }
    Rig intact(1);
    EXPECT_TRUE(loadInto(intact.reu, fileWith(payload)));
}

struct ReuFuzzRig {
    Rig rig{1};
    ReuFuzzRig() {
        for (uint32_t i = 0; i < 64; ++i) rig.reu.ram[i * 1024] = uint8_t(i);
        rig.program(0xA0 | kSwap, 0x2000, 0x010000, 0x40, 0x40);
        rig.memory.write(0xDF09, 0xE0);
    }
    void save(StateWriter& writer) const { rig.reu.saveState(writer); }
    bool load(const ChunkHeader& header, StateReader& reader) { return rig.reu.loadState(header, reader); }
    void exercise() {
        rig.memory.write(0xFF00, 0);
        rig.memory.read(0xDF00);
        rig.program(0x90 | kFetch, 0x3000, 0x01FFF0, 0x40);
    }
};

TEST(ReuState, FuzzedChunksAreRefusedOrLoadWhole) {
    const chunkfuzz::Outcome outcome = chunkfuzz::fuzz<ReuFuzzRig>("REU0", 60, 0x2E50);
    EXPECT_GT(outcome.accepted, 0);
    EXPECT_GT(outcome.refused, 0);
}

// ---- monitor back ends --------------------------------------------------------------------------

TEST(ReuBackEnds, TextsOfEveryBackEnd) {
    Rig rig(1);
    for (uint32_t i = 0; i < 20; ++i) rig.reu.ram[0x1FFF8 + i - (i >= 8 ? 0x20000 : 0)] = uint8_t(0x41 + i);
    rig.reu.ram[0x1FFF9] = 0x0A;
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    const std::string blank12(36, ' ');
    const Row rows[] = {
        {"peek wraps", rig.reu.peek(0x21FFF8), "REU[$01FFF8] = $41\n"},
        {"dump of 0 shows 16", rig.reu.dumpRam(0x1FFF8, 0),
         "REU RAM dump from $01FFF8, 16 bytes:\n"
         "01FFF8: 41 0A 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  A.CDEFGHIJKLMNOP\n"},
        {"dump of 20", rig.reu.dumpRam(0x1FFF8, 20),
         "REU RAM dump from $01FFF8, 20 bytes:\n"
         "01FFF8: 41 0A 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  A.CDEFGHIJKLMNOP\n"
         "000008: 51 52 53 54 " + blank12 + " QRST\n"},
        {"transfer types", REU::transferTypeName(0) + REU::transferTypeName(5) + REU::transferTypeName(2) +
                               REU::transferTypeName(0xFF),
         "C64->REUREU->C64SWAPVERIFY"},
        {"hex", REU::formatHex(0x1AB) + REU::formatHex(7), "AB07"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.text, row.expected) << row.name;

    const std::string dump300 = rig.reu.dumpRam(0x100, 300);
    EXPECT_EQ(dump300.rfind("REU RAM dump from $000100, 256 bytes:\n", 0), 0u);
    EXPECT_EQ(std::count(dump300.begin(), dump300.end(), '\n'), 17);

    EXPECT_EQ(rig.reu.poke(0x20005, 0x7E), "Updated $000005 with value: $7E\n");
    EXPECT_EQ(rig.reu.ram[5], 0x7E);
    EXPECT_EQ(rig.reu.fill(0x30, 0, 0x11), "Filled REU RAM $000030-$000030 with $11\n");
    EXPECT_EQ(rig.reu.ram[0x30], 0x11);
    EXPECT_EQ(rig.reu.ram[0x31], 0x00);
    EXPECT_EQ(rig.reu.fill(0x1FFFE, 4, 0x22), "Filled REU RAM $01FFFE-$000001 with $22\n");
    EXPECT_EQ(rig.reu.ram[0x1FFFF], 0x22);
    EXPECT_EQ(rig.reu.ram[0x00001], 0x22);
    EXPECT_EQ(rig.reu.ram[0x00002], 0x4B);
    // A count far beyond the RAM fills it once and stops.
    EXPECT_EQ(rig.reu.fill(0x10, 0xFFFFFFFF, 0x33), "Filled REU RAM $000010-$00000E with $33\n");
    EXPECT_EQ(std::count(rig.reu.ram.begin(), rig.reu.ram.end(), 0x33), 131072);

    rig.program(0x90 | kFetch, 0x2000, 0x010203, 0, 0x40);
    rig.memory.write(0xDF09, 0xC0);
    EXPECT_EQ(rig.reu.describeRegisters(),
              "REU Registers:\n"
              "  DF00=$C0 DF01=$11 DF02=$00 DF03=$20\n"
              "  DF04=$03 DF05=$02 DF06=$01 DF07=$01\n"
              "  DF08=$00 DF09=$C0 DF0A=$40\n");
    EXPECT_EQ(rig.reu.describeIrq(),
              "REU IRQ:\n"
              "  Status pending:  Y\n"
              "  IRQ line:        active\n"
              "  IRQ mask:        $C0\n"
              "  IRQ enable:      Y\n"
              "  EOB IRQ enable:  Y\n"
              "  Verify IRQ en:   N\n"
              "\nSources:\n"
              "  End of block:    Y\n"
              "  Verify error:    N\n");
    EXPECT_EQ(rig.reu.describeStatus(),
              "REU: Enabled\nModel: Commodore 1700 REU\nSize:  128 KB\n"
              "RAM:   $000000-$01FFFF\n"
              "\nStatus:\n"
              "  $DF00 Status:  $C0  size=N verifyErr=N endBlock=Y irq=Y\n"
              "  $DF01 Command: $11  execute=N type=REU->C64 autoload=N\n"
              "\nTransfer:\n"
              "  C64 address:   $2000\n"
              "  REU address:   $010203\n"
              "  Length:        $0001 / 1 bytes\n"
              "\nControl:\n"
              "  IRQ mask:      $C0  irqEnable=Y eobIrq=Y verifyIrq=N\n"
              "  Addr control:  $40  incC64=Y incREU=N\n");
    EXPECT_EQ(rig.reu.clearRam(), "REU RAM cleared: 128 KB\n");
    EXPECT_EQ(std::count(rig.reu.ram.begin(), rig.reu.ram.end(), 0), 131072);
}

TEST(ReuBackEnds, DisabledUnitAnswersUnavailableAndTouchesNothing) {
    Rig rig(0);
    const std::string none = "REU RAM unavailable - REU disabled\n";
    for (const std::string& text : {rig.reu.clearRam(), rig.reu.peek(0), rig.reu.poke(0, 1), rig.reu.fill(0, 5, 1),
                                    rig.reu.dumpRam(0, 20), rig.reu.describeRegisters(), rig.reu.describeIrq()})
        EXPECT_EQ(text, none);
    EXPECT_TRUE(rig.reu.ram.empty());
    EXPECT_EQ(rig.reu.describeStatus(), "REU: Disabled\nModel: None\nSize:  0 KB\n");
    EXPECT_EQ(rig.reu.selfTest(),
              "REU self-test:\n  Enabled:                       FAIL\n"
              "\nResult: FAIL - REU is disabled or memory is not attached\n");
}

TEST(ReuBackEnds, SelfTestPassesAndLeavesEverythingAsItWas) {
    Rig rig(3);
    for (uint32_t i = 0; i < 0x200; ++i) rig.reu.ram[i] = uint8_t(i ^ 0x5C);
    for (uint16_t i = 0; i < 16; ++i) rig.memory.ram[0x2000 + i] = uint8_t(0xF0 + i);
    rig.program(0xA0 | kFetch, 0x4000, 0x030000, 9, 0xC0);  // armed, autoload
    rig.memory.write(0xDF09, 0xE0);
    const std::vector<uint8_t> reuBefore(rig.reu.ram.begin(), rig.reu.ram.begin() + 0x200);
    const std::vector<uint8_t> c64Before = rig.memory.ram;
    std::array<uint8_t, 11> registersBefore{};
    for (uint16_t i = 0; i < 11; ++i) registersBefore[i] = rig.reu.peekRegister(uint16_t(0xDF00 + i));

    EXPECT_EQ(rig.reu.selfTest(),
              "REU self-test:\n"
              "  Enabled:                       PASS\n"
              "  C64->REU / REU->C64 roundtrip: PASS\n"
              "  4-byte block transfer:         PASS\n"
              "  Swap:                          PASS\n"
              "  Verify match:                  PASS\n"
              "  Verify mismatch:               PASS\n"
              "\nResult: PASS\n");
    EXPECT_EQ(std::vector<uint8_t>(rig.reu.ram.begin(), rig.reu.ram.begin() + 0x200), reuBefore);
    EXPECT_EQ(rig.memory.ram, c64Before);
    for (uint16_t i = 0; i < 11; ++i) EXPECT_EQ(rig.reu.peekRegister(uint16_t(0xDF00 + i)), registersBefore[i]) << i;
    EXPECT_TRUE(rig.reu.armedForFf00);
    EXPECT_FALSE(rig.irq.active);
}

}  // namespace
