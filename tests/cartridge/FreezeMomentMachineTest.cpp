// The moment a counting freezer switches, in the whole machine cycle by cycle. The loop of
// asm/freeze_moment.asm increments a byte of bank 1's ROM window in 8K, which reads the ROM and writes
// the C64 RAM beneath. Freeze is pressed in the middle of that seven-cycle INC, on plain lines and on
// bad lines whose BA holds the processor: the INC must finish with the 8K map (its write lands in the
// RAM), the interrupt's pushes land in the stack page, and the vector comes from the cartridge's ROM.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cartridge/ActionReplayMapper.h"
#include "cartridge/Cartridge.h"
#include "cartridge/RetroReplayMapper.h"
#include "tests/cartridge/FreezerMachineRig.h"
#include "video/Vic.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kIncAt = 0x0C0C;     // INC $9F00,X of the fixture's loop
constexpr uint16_t kJmpAt = 0x0C0F;     // the loop's JMP after it
constexpr uint16_t kTarget = 0x9F10;    // the byte the INC changes
constexpr uint16_t kHandler = 0xFF00;   // where the cartridge's NMI vector leads
constexpr uint8_t kIncOpcode = 0xFE;

struct FreezeMomentRig : freezer::MachineRig {
    // One machine cycle as the run loop gives it to the processor and the VIC.
    void cycle() {
        CPU& cpu = *parts().cpu;
        Vic& vic = *parts().vic;
        if (vic.aecHigh || (cpu.microOpMode && !cpu.baHigh)) cpu.tick();
        vic.tick(1);
    }
    bool cycleUntil(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            cycle();
        }
        return done();
    }
};

// Where the press falls: the INC's bus cycles already made (1 = only its opcode fetch), and the
// raster cycle window of a bad line (or of a line without one).
struct PressCase {
    const char* name;
    int incCyclesDone;
    bool badLine;
    int firstRasterCycle, lastRasterCycle;
};

void pressMidInstruction(uint16_t hardwareType, int banks, const std::function<bool(CartridgeMapper&)>& frozen) {
    const Bytes rom = freezer::assembledRom("freeze_moment.prg");
    ASSERT_EQ(rom.size(), 8192u);
    FreezeMomentRig m;
    CrtWriter image;
    image.hardwareType(hardwareType).chip(0, 0x8000, rom);
    for (uint16_t bank = 1; bank < banks; ++bank) image.chip(bank, 0x8000, Bytes(8192, uint8_t(0xB0 + bank)));
    m.attach(image, "freezer.crt");
    m.frames(3);
    CPU& cpu = *m.parts().cpu;
    Vic& vic = *m.parts().vic;
    Cartridge& cartridge = *m.parts().cartridge;
    Memory& memory = *m.parts().memory;
    ASSERT_EQ(memory.ram[kTarget], 0xB2) << "the fixture's loop does not run in 8K with bank 1";

    const PressCase cases[] = {
        {"before the INC's read, plain line", 2, false, 20, 30},
        {"right after the INC's opcode, plain line", 1, false, 20, 30},
        {"before the INC's dummy write, plain line", 5, false, 20, 30},
        {"BA falls while the INC waits to read", 2, true, 8, 12},
        {"BA falls during the INC's address fetch", 1, true, 9, 12},
        {"BA falls just before the pushes", 5, true, 7, 11},
        {"BA rises while the pushes wait", 3, true, 50, 54},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Back in the loop, the freeze over and the program's own mapping in force.
        memory.write(0xDE00, 0x48);
        cpu.pc = kIncAt;
        ASSERT_FALSE(frozen(*cartridge.mapper));
        const bool found = m.cycleUntil(
            [&] {
                const int done = cpu.engine.microOpActive ? cpu.engine.microOpIndex + 1 : 0;
                return cpu.engine.activeOpcode == kIncOpcode && cpu.engine.activeOpcodePC == kIncAt && cpu.engine.microOpActive &&
                       done == c.incCyclesDone && VicViews(vic).isBadLine(vic.rasterLine) == c.badLine && vic.rasterCycle >= c.firstRasterCycle &&
                       vic.rasterCycle <= c.lastRasterCycle;
            },
            200000);
        ASSERT_TRUE(found) << "the press point never came";
        memory.ram[kTarget] = 0x00;
        const uint32_t entriesBefore = cpu.records.lastInterrupt.totalCycles;
        int held = 0;
        dynamic_cast<IHasButton&>(*cartridge.mapper).pressButton(0);
        EXPECT_FALSE(frozen(*cartridge.mapper)) << "switched at the press";
        const bool entered = m.cycleUntil(
            [&] {
                held += (!vic.aecHigh || !cpu.baHigh) ? 1 : 0;
                return cpu.records.lastInterrupt.totalCycles != entriesBefore;
            },
            200);
        ASSERT_TRUE(entered) << "no NMI entry";
        EXPECT_EQ(held > 0, c.badLine) << "the case does not run under BA as it claims";
        EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::Nmi));
        EXPECT_EQ(cpu.records.lastInterrupt.vectorTarget, kHandler) << "the vector did not come from the cartridge";
        EXPECT_TRUE(frozen(*cartridge.mapper));
        EXPECT_TRUE(cartridge.exromLine && !cartridge.gameLine) << "not Ultimax";
        // The INC read bank 1's $B1 and wrote $B2 to the RAM under the 8K window.
        EXPECT_EQ(memory.ram[kTarget], 0xB2) << "the instruction in progress saw the freeze's map";
        const uint16_t returnTo = cpu.records.lastInterrupt.pushedReturn;
        EXPECT_TRUE(returnTo == kJmpAt || returnTo == kIncAt) << std::hex << returnTo;
        const uint8_t sp = cpu.records.lastInterrupt.spBefore;
        EXPECT_EQ(memory.ram[0x0100 + sp], returnTo >> 8);
        EXPECT_EQ(memory.ram[0x0100 + uint8_t(sp - 1)], returnTo & 0xFF);
        EXPECT_EQ(memory.ram[0x0100 + uint8_t(sp - 2)], cpu.records.lastInterrupt.pushedSR);
    }
}

TEST(FreezeMomentMachine, ActionReplaySwitchesAfterTheInterruptPushes) {
    pressMidInstruction(1, 4, [](CartridgeMapper& mapper) { return dynamic_cast<ActionReplayMapper&>(mapper).frozen; });
}

TEST(FreezeMomentMachine, AtomicPowerSwitchesAfterTheInterruptPushes) {
    pressMidInstruction(9, 4, [](CartridgeMapper& mapper) { return dynamic_cast<ActionReplayMapper&>(mapper).frozen; });
}

TEST(FreezeMomentMachine, RetroReplaySwitchesAfterTheInterruptPushes) {
    pressMidInstruction(36, 8, [](CartridgeMapper& mapper) { return dynamic_cast<RetroReplayMapper&>(mapper).frozen; });
}

}  // namespace
