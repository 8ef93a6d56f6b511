// The REU in the whole machine: switched on from the menu's action queue, driven by 6502 programs
// assembled from tests/cartridge/asm, saved and loaded with the machine.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/Memory.h"
#include "cartridge/REU.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "frontend/EmulatorUI.h"
#include "frontend/UIBridge.h"
#include "frontend/UiAction.h"
#include "machine/MediaManager.h"
#include "machine/StateManager.h"
#include "machine/MachineTestSupport.h"
#include "video/Vic.h"

namespace {

constexpr uint16_t kResult = 0xC300;
constexpr uint16_t kDone = 0xC3F0;
constexpr uint16_t kCheckpoint = 0xC3F1;
constexpr uint16_t kGo = 0xC3F2;

std::vector<uint8_t> program(const std::string& name) {
    std::ifstream in(std::string(BRINVALE_ASM_DIR) + "/" + name + ".prg", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ReuMachine : BootedMachine {
    ReuMachine() { session->runFrame(); }

    // What the menu does: posts the action, which the bridge carries out on its next pass.
    void setReuSize(uint8_t code) {
        UiAction action = UiAction::of(UiActionKind::SetReuSize);
        action.reuSizeCode = code;
        parts().emulatorUI->postAction(action);
        parts().uiBridge->processCommands();
        session->runFrame();
    }

    // Places an assembled program and has the processor continue at its first byte.
    void start(const std::string& name) { ASSERT_TRUE(startPrg(program(name))) << name; }

    uint8_t ram(uint16_t address) { return parts().memory->ram[address]; }

    // Runs frames until the byte at `address` reads `value`; false if it never does.
    bool runUntil(uint16_t address, uint8_t value, int frames = 20) {
        for (int frame = 0; frame < frames; ++frame) {
            if (ram(address) == value) return true;
            session->runFrame();
        }
        return ram(address) == value;
    }

    REU& reu() { return *parts().reu; }
};

TEST(ReuMachine, MenuSizeSelectsTheModelAndAProbeFindsItsBanks) {
    struct Row {
        uint8_t code;
        uint32_t kb;
        uint8_t status;
        unsigned banks;
    };
    // Code 9 names no unit and leaves the machine without one; 0 switches the 16 MB unit off.
    const Row rows[] = {{9, 0, 0x00, 0},     {1, 128, 0x00, 2},    {2, 256, 0x10, 4},    {3, 512, 0x10, 8},
                        {4, 1024, 0x10, 16}, {5, 2048, 0x10, 32},  {6, 4096, 0x10, 64},  {7, 8192, 0x10, 128},
                        {8, 16384, 0x10, 256}, {0, 0, 0x00, 0}};
    ReuMachine machine;
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.code));
        machine.setReuSize(row.code);
        const UiStatusSnapshot snapshot = machine.parts().uiBridge->buildSnapshot();
        EXPECT_EQ(snapshot.reuEnabled, row.kb != 0);
        EXPECT_EQ(snapshot.reuSizeKb, row.kb);
        EXPECT_EQ(machine.reu().ram.size(), row.kb * 1024);
        EXPECT_EQ(machine.reu().status, row.status);
        machine.start("reu_probe");
        ASSERT_TRUE(machine.runUntil(kDone, 0x42));
        EXPECT_EQ(machine.ram(kResult) | machine.ram(kResult + 1) << 8, row.banks);
    }
}

TEST(ReuMachine, MenuSizeChangesResetTheMachineAndTheSameSizeDoesNot) {
    ReuMachine machine;
    machine.setReuSize(3);
    machine.reu().ram[9] = 0x99;
    machine.parts().memory->ram[0xC800] = 0x77;
    machine.setReuSize(3);
    EXPECT_EQ(machine.reu().ram[9], 0x99);
    machine.setReuSize(9);  // no such unit: nothing changes
    EXPECT_EQ(machine.reu().model, 3);
    EXPECT_EQ(machine.reu().ram[9], 0x99);
    machine.setReuSize(0);
    EXPECT_FALSE(machine.reu().isEnabled());
    EXPECT_FALSE(machine.parts().mediaManager->reuEnabled);
    EXPECT_NE(machine.parts().memory->ram[0xC800], 0x77);  // the cold reset refilled RAM
}

TEST(ReuMachine, FetchArmedForFf00FillsRamUnderIoAndLeavesTheChips) {
    ReuMachine machine;
    machine.setReuSize(1);
    for (uint32_t i = 0; i < 16; ++i) machine.reu().ram[0x300 + i] = uint8_t(0xE0 + i);
    machine.start("reu_ff00");
    ASSERT_TRUE(machine.runUntil(kCheckpoint, 0x43));
    EXPECT_TRUE(machine.reu().armedForFf00);
    std::vector<uint8_t> chips, ramUnderIo;
    for (uint16_t i = 0; i < 16; ++i) {
        chips.push_back(machine.parts().memory->dmaRead(uint16_t(0xD000 + i)));
        ramUnderIo.push_back(machine.ram(uint16_t(0xD000 + i)));
    }
    for (uint16_t i = 0; i < 16; ++i) EXPECT_NE(ramUnderIo[i], 0xE0 + i) << "moved before $FF00";

    machine.parts().memory->ram[kGo] = 1;
    ASSERT_TRUE(machine.runUntil(kDone, 0x42));
    EXPECT_EQ(machine.ram(0xD000), 0x00);  // cleared after the move; the second $FF00 moved nothing
    for (uint16_t i = 1; i < 16; ++i) EXPECT_EQ(machine.ram(uint16_t(0xD000 + i)), 0xE0 + i) << i;
    for (uint16_t i = 0; i < 16; ++i) EXPECT_EQ(machine.parts().memory->dmaRead(uint16_t(0xD000 + i)), chips[i]) << i;
    EXPECT_FALSE(machine.reu().armedForFf00);
    EXPECT_EQ(machine.reu().c64Address, 0xD010);
}

TEST(ReuMachine, EachTransferInterruptsOnceAndTheStatusReadReleasesTheLine) {
    for (uint8_t code : {uint8_t(1), uint8_t(8)}) {
        SCOPED_TRACE(int(code));
        ReuMachine machine;
        machine.setReuSize(code);
        const uint8_t size = REUModelTable::sizeBitsOf(code);
        machine.start("reu_irq");
        ASSERT_TRUE(machine.runUntil(kDone, 0x42));
        EXPECT_EQ(machine.ram(kResult + 16), 3);
        const uint8_t first[3] = {0xC0, 0xC0, 0xE0};
        for (uint16_t i = 0; i < 3; ++i) {
            EXPECT_EQ(machine.ram(uint16_t(kResult + i)), first[i] | size) << i;
            EXPECT_EQ(machine.ram(uint16_t(kResult + 8 + i)), size) << i;
        }
        EXPECT_EQ(machine.parts().irqLine->sourceMask & uint8_t(IrqSource::Reu), 0);
    }
}

TEST(ReuMachine, ArmedTransferSurvivesAStateLoadedBesideASmallerUnit) {
    ReuMachine source;
    source.setReuSize(8);
    for (uint32_t i = 0; i < 16; ++i) source.reu().ram[0x300 + i] = uint8_t(0x20 + 3 * i);
    source.reu().ram[0xFFFFFF] = 0x5E;
    source.start("reu_ff00");
    ASSERT_TRUE(source.runUntil(kCheckpoint, 0x43));
    const std::vector<uint8_t> state = source.parts().stateManager->saveToBuffer();

    ReuMachine target;
    target.setReuSize(1);
    ASSERT_TRUE(target.parts().stateManager->loadFromBuffer(state));
    EXPECT_EQ(target.reu().model, 8);
    EXPECT_EQ(target.reu().ram.size(), 16777216u);
    EXPECT_EQ(target.reu().ram[0xFFFFFF], 0x5E);
    EXPECT_TRUE(target.reu().armedForFf00);
    EXPECT_TRUE(target.parts().stateManager->saveToBuffer() == state);

    for (ReuMachine* machine : {&source, &target}) {
        machine->parts().memory->ram[kGo] = 1;
        ASSERT_TRUE(machine->runUntil(kDone, 0x42));
        for (uint16_t i = 1; i < 16; ++i) EXPECT_EQ(machine->ram(uint16_t(0xD000 + i)), 0x20 + 3 * i) << i;
    }
}

// The REU chunk comes last, after the media record has already re-selected the saved unit: a damaged
// one must still leave the machine as it was, unit and RAM included.
TEST(ReuMachine, DamagedReuChunkLeavesTheMachineAsItWas) {
    ReuMachine source;
    source.setReuSize(3);
    source.reu().ram[0x7FFFF] = 0x6B;
    std::vector<uint8_t> state = source.parts().stateManager->saveToBuffer();
    // The last chunk is REU0: its tag, its length, then the payload to the end of the file.
    const size_t reuChunk = state.size() - 8 - (size_t(REUModelTable::ramSizeOf(3)) + 4 + 15 + 14);
    ASSERT_EQ(std::string(state.begin() + long(reuChunk), state.begin() + long(reuChunk) + 4), "REU0");
    struct Row {
        const char* name;
        size_t payload;  // bytes of payload kept
        size_t patch;    // payload offset set to $FF (beyond the payload: none)
    };
    const size_t whole = state.size() - reuChunk - 8;
    for (const Row& row : {Row{"cut in the registers", 9, ~size_t(0)}, Row{"cut in the RAM", 5000, ~size_t(0)},
                           Row{"bad version", whole, 0}, Row{"bad RAM count", whole, 17}}) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> damaged(state.begin(), state.begin() + long(reuChunk + 8 + row.payload));
        for (int i = 0; i < 4; ++i) damaged[reuChunk + 4 + size_t(i)] = uint8_t(row.payload >> (8 * i));
        if (row.patch < row.payload) damaged[reuChunk + 8 + row.patch] = 0xFF;

        ReuMachine target;
        target.setReuSize(1);
        target.reu().ram[0x1FFFF] = 0x2C;
        const std::vector<uint8_t> before = target.parts().stateManager->saveToBuffer();
        EXPECT_FALSE(target.parts().stateManager->loadFromBuffer(damaged));
        EXPECT_EQ(target.reu().model, 1);
        EXPECT_EQ(target.reu().ram[0x1FFFF], 0x2C);
        EXPECT_TRUE(target.parts().stateManager->saveToBuffer() == before);
    }
}

TEST(ReuMachine, ResetDropsAnArmedTransferButKeepsTheUnit) {
    ReuMachine machine;
    machine.setReuSize(2);
    machine.reu().ram[0x300] = 0x31;
    machine.start("reu_ff00");
    ASSERT_TRUE(machine.runUntil(kCheckpoint, 0x43));
    machine.computer->warmReset();
    EXPECT_FALSE(machine.reu().armedForFf00);
    EXPECT_EQ(machine.reu().ram[0x300], 0x31);
    EXPECT_EQ(machine.reu().c64Address, 0xD000);
    EXPECT_EQ(machine.reu().transferLength, 16);
}

}  // namespace
