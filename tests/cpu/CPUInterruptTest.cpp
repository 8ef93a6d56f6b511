// IRQ, NMI (with its per-source wired-OR input), BRK, the SO input and the interrupt line.
#include <gtest/gtest.h>

#include <string>

#include "TestBus.h"
#include "cpu/CPU.h"
#include "diagnostics/TraceManager.h"

namespace {

constexpr uint16_t Program = 0x0200;
constexpr uint16_t IrqHandler = 0x3000;
constexpr uint16_t NmiHandler = 0x4000;

// A rig whose program area and both handlers are filled with NOPs, the handlers ending in RTI.
struct InterruptRig : CpuRig {
    InterruptRig() : CpuRig(Program) {
        for (int i = 0; i < 0x40; ++i) bus.ram[Program + i] = 0xEA;
        bus.setWord(0xFFFE, IrqHandler);
        bus.setWord(0xFFFA, NmiHandler);
        bus.load(IrqHandler, {0xEA, 0x40});
        bus.load(NmiHandler, {0xEA, 0x40});
        cpu.sr = 0x20; // I clear
    }
    // What the instruction before the first step would have seen of the lines just set.
    void seenByPreviousInstruction() { cpu.sampleInterrupts(cpu.sr); }
};

TEST(CPUInterrupt, IrqSequenceTakesSevenTicksAndPushesState) {
    InterruptRig rig;
    CPU& cpu = rig.cpu;
    cpu.sr = 0x20 | CPU::FlagD | CPU::FlagC;
    rig.irq.raise(IrqSource::Vic);
    rig.seenByPreviousInstruction();
    const uint8_t spBefore = cpu.sp;
    for (int i = 0; i < 7; ++i) {
        cpu.tick();
        EXPECT_EQ(cpu.instructionPC, Program) << "tick " << i; // no opcode fetched during the sequence
    }
    EXPECT_EQ(cpu.cyclesLeft, 0u);
    cpu.tick(); // eighth tick: the handler's first opcode
    EXPECT_EQ(cpu.instructionPC, IrqHandler);
    EXPECT_EQ(rig.bus.ram[0x0100 + spBefore], 0x02);
    EXPECT_EQ(rig.bus.ram[0x0100 + spBefore - 1], 0x00);
    EXPECT_EQ(rig.bus.ram[0x0100 + spBefore - 2], 0x29); // B clear, bit 5 set
    EXPECT_TRUE(cpu.sr & CPU::FlagI);
    EXPECT_TRUE(cpu.sr & CPU::FlagD); // D is left alone
    EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::Irq));
    EXPECT_EQ(cpu.records.lastInterrupt.acceptedPC, Program);
    EXPECT_EQ(cpu.records.lastInterrupt.vectorAddress, 0xFFFE);
    EXPECT_EQ(cpu.records.lastInterrupt.vectorTarget, IrqHandler);
    EXPECT_EQ(cpu.records.lastInterrupt.spBefore, spBefore);
    EXPECT_EQ(cpu.records.lastInterrupt.spAfter, static_cast<uint8_t>(spBefore - 3));
}

TEST(CPUInterrupt, ISetBlocksIrqAndStillUsesUpTheDelay) {
    InterruptRig rig;
    CPU& cpu = rig.cpu;
    cpu.sr |= CPU::FlagI;
    cpu.irqSuppress = true;
    rig.irq.raise(IrqSource::Cia1);
    for (int i = 0; i < 5; ++i) rig.step();
    EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::None));
    EXPECT_FALSE(cpu.irqSuppress);
}

TEST(CPUInterrupt, CliLetsOneMoreInstructionRunBeforeIrq) {
    InterruptRig rig;
    CPU& cpu = rig.cpu;
    cpu.sr |= CPU::FlagI;
    rig.bus.ram[Program] = 0x58; // CLI; NOP follows
    rig.irq.raise(IrqSource::Cia1);
    rig.step(); // CLI
    rig.step(); // the NOP still runs
    EXPECT_EQ(cpu.instructionPC, Program + 1);
    EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::None));
    rig.step(); // the IRQ sequence
    EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::Irq));
    EXPECT_EQ(cpu.records.lastInterrupt.pushedReturn, Program + 2);
    // SEI sets no delay.
    InterruptRig other;
    other.bus.ram[Program] = 0x78;
    other.step();
    EXPECT_FALSE(other.cpu.irqSuppress);
}

TEST(CPUInterrupt, HeldNmiLevelCausesOneNmi) {
    InterruptRig rig;
    CPU& cpu = rig.cpu;
    cpu.setNMILine(true);
    rig.step(); // the instruction that sees the edge
    EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::None));
    rig.step();
    EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::Nmi));
    EXPECT_EQ(cpu.pc, NmiHandler);
    for (int i = 0; i < 4; ++i) rig.step(); // NOP, RTI, back in the program
    EXPECT_FALSE(cpu.nmiPending);
    EXPECT_GE(cpu.pc, Program);
    EXPECT_LT(cpu.pc, Program + 0x40);
    cpu.setNMILine(false);
    cpu.setNMILine(true);
    EXPECT_TRUE(cpu.nmiPending);
}

// Faults mended: every NMI source has its own input bit, so one source's release or pulse neither
// releases the line another source holds nor raises a second edge.
TEST(CPUInterrupt, NmiSourcesAreWiredOr) {
    InterruptRig rig;
    CPU& cpu = rig.cpu;
    cpu.setNMILine(true, NmiSource::CIA2);
    EXPECT_TRUE(cpu.nmiPending);
    cpu.nmiPending = false;

    cpu.setNMILine(true, NmiSource::Restore);   // already asserted: no edge
    cpu.setNMILine(false, NmiSource::Restore);  // CIA2 still holds the line
    EXPECT_FALSE(cpu.nmiPending);
    EXPECT_TRUE(cpu.nmiLine);

    cpu.pulseNMI();                             // a cartridge pulse while CIA2 holds it
    EXPECT_FALSE(cpu.nmiPending);
    EXPECT_TRUE(cpu.nmiLine);

    cpu.setNMILine(false, NmiSource::CIA2);
    EXPECT_FALSE(cpu.nmiLine);
    cpu.setNMILine(true, NmiSource::Restore);   // a fresh edge from the released line
    EXPECT_TRUE(cpu.nmiPending);
    cpu.setNMILine(false, NmiSource::Restore);
    EXPECT_FALSE(cpu.nmiLine);
}

TEST(CPUInterrupt, PulseOnReleasedLineGivesExactlyOneNmi) {
    InterruptRig rig;
    CPU& cpu = rig.cpu;
    cpu.pulseNMI();
    EXPECT_TRUE(cpu.nmiPending);
    EXPECT_FALSE(cpu.nmiLine);
    rig.seenByPreviousInstruction();
    rig.step();
    EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::Nmi));
    EXPECT_FALSE(cpu.nmiPending);
}

TEST(CPUInterrupt, NmiBeforeIrqAndRtiLetsTheIrqInAtOnce) {
    InterruptRig rig;
    CPU& cpu = rig.cpu;
    rig.irq.raise(IrqSource::Vic);
    cpu.setNMILine(true);
    rig.seenByPreviousInstruction();
    rig.step();
    EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::Nmi));
    rig.step(); // NOP in the NMI handler: I is set, the IRQ waits
    EXPECT_EQ(cpu.instructionPC, NmiHandler);
    rig.step(); // RTI clears I, and the pulled I counts at once: no delay as after CLI
    EXPECT_FALSE(cpu.irqSuppress);
    EXPECT_FALSE(cpu.records.lastRti.irqSuppress);
    rig.step();
    EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::Irq));
    EXPECT_EQ(cpu.records.lastInterrupt.pushedReturn, Program);
}

// An NMI seen in the first four cycles of an IRQ entry sends it through the NMI vector (B clear on
// the stack); later, the IRQ handler's first instruction runs before the NMI. Both paths.
TEST(CPUInterrupt, NmiInTheFirstFourCyclesOfAnIrqEntryTakesItsVector) {
    for (bool microOps : {false, true}) {
        for (int entryCycle = 2; entryCycle <= 7; ++entryCycle) {
            SCOPED_TRACE(std::string(microOps ? "micro-op" : "instruction") + " path, NMI in entry cycle " +
                         std::to_string(entryCycle));
            InterruptRig rig;
            CPU& cpu = rig.cpu;
            cpu.microOpMode = microOps;
            rig.irq.raise(IrqSource::Vic);
            rig.seenByPreviousInstruction();
            for (int cycle = 1; cycle <= 7; ++cycle) {
                if (cycle == entryCycle) cpu.setNMILine(true);
                cpu.tick();
            }
            const bool hijacked = entryCycle <= 4;
            EXPECT_EQ(cpu.pc, hijacked ? NmiHandler : IrqHandler);
            EXPECT_EQ(cpu.records.lastInterrupt.vectorAddress, hijacked ? 0xFFFA : 0xFFFE);
            EXPECT_EQ(rig.bus.ram[0x0100 + static_cast<uint8_t>(cpu.sp + 1)] & CPU::FlagB, 0);
            EXPECT_EQ(cpu.nmiPending, !hijacked);
            if (hijacked) continue;
            for (int cycle = 0; cycle < 2; ++cycle) cpu.tick(); // the handler's first instruction (NOP)
            cpu.tick();
            for (int cycle = 0; cycle < 6; ++cycle) cpu.tick();
            EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::Nmi));
            EXPECT_EQ(cpu.records.lastInterrupt.pushedReturn, IrqHandler + 1);
        }
    }
}

// BRK: an NMI seen in its cycles 1-4 takes over the vector with B set on the stack; in cycles 5-7
// BRK keeps its vector and the NMI follows the handler's first instruction.
TEST(CPUInterrupt, NmiDuringBrk) {
    for (bool microOps : {false, true}) {
        for (int brkCycle = 1; brkCycle <= 7; ++brkCycle) {
            SCOPED_TRACE(std::string(microOps ? "micro-op" : "instruction") + " path, NMI in BRK cycle " +
                         std::to_string(brkCycle));
            InterruptRig rig;
            CPU& cpu = rig.cpu;
            cpu.microOpMode = microOps;
            rig.bus.ram[Program] = 0x00;
            for (int cycle = 1; cycle <= 7; ++cycle) {
                if (cycle == brkCycle) cpu.setNMILine(true);
                cpu.tick();
            }
            const bool hijacked = brkCycle <= 4;
            EXPECT_EQ(cpu.pc, hijacked ? NmiHandler : IrqHandler);
            EXPECT_EQ(rig.bus.ram[0x01FB], 0x30) << "B and bit 5 set, I clear as before BRK";
            EXPECT_EQ(rig.bus.ram[0x01FC], 0x02) << "return address BRK+2";
            if (hijacked) continue;
            for (int cycle = 0; cycle < 2 + 7; ++cycle) cpu.tick(); // handler NOP, then the NMI entry
            EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::Nmi));
            EXPECT_EQ(cpu.records.lastInterrupt.pushedReturn, IrqHandler + 1);
            EXPECT_EQ(cpu.records.lastInterrupt.pushedSR & (CPU::FlagB | CPU::FlagI), CPU::FlagI);
        }
    }
}

TEST(CPUInterrupt, BrkPushesReturnPlusTwoAndStatusWithB) {
    CpuRig rig(0xC000);
    rig.bus.ram[0xC000] = 0x00;
    rig.bus.setWord(0xFFFE, 0x5000);
    CPU& cpu = rig.cpu;
    cpu.sr = 0x20 | CPU::FlagC;
    EXPECT_EQ(rig.step(), 7);
    EXPECT_EQ(rig.bus.ram[0x01FD], 0xC0);
    EXPECT_EQ(rig.bus.ram[0x01FC], 0x02);
    EXPECT_EQ(rig.bus.ram[0x01FB], 0x31);
    EXPECT_EQ(cpu.pc, 0x5000);
    EXPECT_TRUE(cpu.sr & CPU::FlagI);
    EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::Brk));
    EXPECT_EQ(cpu.records.lastInterrupt.acceptedPC, 0xC000);
    EXPECT_EQ(cpu.records.lastInterrupt.pushedReturn, 0xC002);
    EXPECT_EQ(cpu.records.lastInterrupt.pushedSR, 0x31);
}

// The chip's JAM locks its timing logic: whatever reaches the inputs afterwards (an IRQ held, NMI
// edges, RDY low as on a bad line or a DMA) it takes no interrupt and starts no instruction, and
// nothing it reads reaches a chip; only a reset starts it again. On both execution paths.
TEST(CPUInterrupt, AJammedProcessorStaysHaltedUntilAReset) {
    struct Case {
        bool microOps;
        uint8_t jam;
    };
    for (const Case c : {Case{false, 0x02}, Case{false, 0xB2}, Case{true, 0x72}, Case{true, 0xF2}}) {
        const std::string name = (c.microOps ? "micro-op path, JAM $" : "instruction path, JAM $") + std::to_string(c.jam);
        InterruptRig rig;
        CPU& cpu = rig.cpu;
        cpu.microOpMode = c.microOps;
        cpu.busStallChecks = c.microOps;
        rig.bus.ram[Program + 1] = c.jam;
        // A NOP first: the JAM comes at a boundary, as in any program.
        for (int tick = 0; tick < 4; ++tick) cpu.tick();
        ASSERT_TRUE(cpu.halted) << name;
        EXPECT_EQ(cpu.instructionPC, Program + 1) << name;
        const uint16_t pc = cpu.pc;
        const uint8_t sp = cpu.sp;
        const uint32_t cycles = cpu.totalCycles;
        rig.bus.recording = true;
        rig.irq.raise(IrqSource::Cia1);
        for (int tick = 0; tick < 200; ++tick) {
            if (tick % 50 == 10) cpu.setNMILine(true, NmiSource::CIA2);
            if (tick % 50 == 30) cpu.setNMILine(false, NmiSource::CIA2);
            cpu.baHigh = tick < 60 || tick >= 100;  // RDY low for 40 cycles, then back
            cpu.tick();
        }
        EXPECT_TRUE(cpu.halted) << name;
        EXPECT_TRUE(rig.bus.log.empty()) << name;
        EXPECT_EQ(cpu.pc, pc) << name;
        EXPECT_EQ(cpu.sp, sp) << name;
        EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::None)) << name;
        EXPECT_EQ(cpu.totalCycles, cycles + 200) << name;
        EXPECT_EQ(cpu.jamMode(), JamMode::Halt) << name;

        // A reset starts it at the vector with I set, so the IRQ still held waits.
        cpu.reset();
        EXPECT_FALSE(cpu.halted) << name;
        for (int tick = 0; tick < 4; ++tick) cpu.tick();
        EXPECT_EQ(cpu.instructionPC, Program + 1) << name;
        EXPECT_TRUE(cpu.halted) << name;
    }
}

TEST(CPUInterrupt, FreezePcJamIsInterruptedWithItsOwnAddress) {
    InterruptRig rig;
    CPU& cpu = rig.cpu;
    cpu.setJamMode(JamMode::FreezePC);
    rig.bus.ram[Program] = 0x02;
    EXPECT_EQ(rig.step(), 2);
    rig.irq.raise(IrqSource::Cia1);
    rig.step(); // the JAM again, now seeing the line
    EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::None));
    rig.step();
    EXPECT_EQ(cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::Irq));
    EXPECT_EQ(cpu.records.lastInterrupt.pushedReturn, Program);
}

TEST(CPUInterrupt, NoIrqLineMeansNoIrq) {
    InterruptRig rig;
    rig.cpu.irqLine = nullptr;
    rig.step();
    EXPECT_EQ(rig.cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::None));
}

TEST(CPUInterrupt, SoInput) {
    CpuRig rig;
    CPU& cpu = rig.cpu;
    cpu.pulseSO();
    EXPECT_TRUE(cpu.sr & CPU::FlagV);
    cpu.sr &= static_cast<uint8_t>(~CPU::FlagV);
    cpu.pulseSO(); // also when the line was already high
    EXPECT_TRUE(cpu.sr & CPU::FlagV);
    cpu.sr &= static_cast<uint8_t>(~CPU::FlagV);
    cpu.setSOLine(false);
    EXPECT_TRUE(cpu.sr & CPU::FlagV);
    cpu.sr &= static_cast<uint8_t>(~CPU::FlagV);
    cpu.setSOLine(false); // no falling edge
    EXPECT_FALSE(cpu.sr & CPU::FlagV);
}

TEST(IRQLine, WiredOrOfSources) {
    IRQLine line;
    line.raise(0x01);
    line.raise(IrqSource::Vic);
    line.clear(0x01);
    EXPECT_TRUE(line.active);
    line.clear(0x40); // not set: unchanged
    EXPECT_TRUE(line.active);
    EXPECT_EQ(line.sourceMask, 0x10);
    line.clear(IrqSource::Vic);
    EXPECT_FALSE(line.active);
}

TEST(CPUInterrupt, TraceTextsOfIrqEntry) {
    InterruptRig rig;
    TraceManager trace;
    trace.setEnabled(true);
    trace.setCategory(TraceCategory::Cpu, true);
    trace.setDetail(TraceDetail::CpuIrq, true);
    rig.cpu.traceManager = &trace;
    rig.irq.raise(IrqSource::Cia1);
    rig.seenByPreviousInstruction();
    rig.step();
    const auto lines = trace.bufferedLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("[CPU:IRQ] IRQ line active"), std::string::npos);
    EXPECT_NE(lines[1].find("IRQ accepted at PC=$0200 SP=$FD"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("IRQ pushed return=$0200 SR=$20"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("IRQ vector -> PC=$3000 SP $FD->$FA"), std::string::npos) << lines[3];
}

} // namespace
