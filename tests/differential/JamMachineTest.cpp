// A JAM on the whole machine of each program (the early one runs the processor on the instruction
// path, the current one on the micro-op path): interrupts, bad lines, sprite fetches and a REU
// transfer around it, the monitor's view of it, a save state of it, and the reset that ends it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cartridge/REU.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "machine/MachineTestSupport.h"
#include "machine/MediaManager.h"
#include "machine/ResetController.h"
#include "machine/StateManager.h"
#include "monitor/DebugManager.h"
#include "monitor/MLMonitor.h"
#include "video/Vic.h"

namespace {

constexpr uint16_t kJam = 0xC0E0;     // jamhold.asm's JAM
constexpr uint16_t kCounts = 0xC100;  // IRQs, NMIs and steps past the JAM, a byte each
constexpr uint8_t kReu512k = 3;

std::vector<uint8_t> readProgram(const std::string& name) {
    std::ifstream in(std::string(BRINVALE_ASM_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A PAL machine with a 512 KB REU, booted to READY.
struct JamMachine {
    BootedMachine machine{"PAL"};

    JamMachine() {
        parts().mediaManager->enableReu(kReu512k);
        EXPECT_GT(machine.bootToReady(), 0);
    }
    MachineComponents& parts() { return machine.parts(); }
    CPU& cpu() { return *parts().cpu; }
    uint8_t ram(uint16_t address) { return parts().memory->ram[address]; }
    void frames(int count) {
        for (int frame = 0; frame < count; ++frame) machine.session->runFrame();
    }
    // The processor is where its JAM left it and no handler or later instruction has run.
    void expectJammed(const std::string& when) {
        EXPECT_TRUE(cpu().halted) << when;
        EXPECT_EQ(cpu().pc, kJam + 1) << when;
        for (uint16_t count = 0; count < 3; ++count) EXPECT_EQ(ram(kCounts + count), 0) << when << ", count " << count;
    }
};

TEST(JamMachine, OnlyAResetEndsAJam) {
    JamMachine m;
    ASSERT_TRUE(m.machine.startPrg(readProgram("jamhold.prg")));
    m.frames(3);
    m.expectJammed("after three frames");
    EXPECT_EQ(m.cpu().instructionPC, kJam);
    // What came was there to be taken: an IRQ held, the NMI input asserted, eight sprites on.
    EXPECT_TRUE(m.cpu().irqLine->active);
    EXPECT_TRUE(m.cpu().nmiLine);
    EXPECT_EQ(m.parts().vic->d015, 0xFF);

    // A REU stash takes the bus from the jammed processor and gives it back: the block moves, the
    // processor stays as it was.
    REU& reu = *m.parts().reu;
    reu.writeRegister(0xDF01, 0x90);
    m.frames(1);
    EXPECT_FALSE(reu.transferring());
    for (uint16_t offset = 0; offset < 0x100; ++offset) {
        ASSERT_EQ(reu.ram[offset], m.ram(static_cast<uint16_t>(0xC000 + offset))) << offset;
    }
    m.expectJammed("after a REU transfer");

    // The monitor shows it, and a saved state keeps it.
    const std::string cycles = m.parts().debugManager->monitor()->executeCommand("cpu cycles");
    EXPECT_NE(cycles.find("Halted/JAM:         yes"), std::string::npos) << cycles;
    const std::vector<uint8_t> saved = m.parts().stateManager->saveToBuffer();
    JamMachine loaded;
    ASSERT_TRUE(loaded.parts().stateManager->loadFromBuffer(saved, "jammed.c64s"))
        << loaded.parts().stateManager->lastError();
    loaded.frames(3);
    loaded.expectJammed("loaded from a save");

    // A reset starts it again: the KERNAL boots to READY.
    m.parts().resetController->warmReset();
    EXPECT_FALSE(m.cpu().halted);
    EXPECT_GT(m.machine.bootToReady(), 0);
}

}  // namespace
