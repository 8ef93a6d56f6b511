// CIA1's timer interrupt reaching the processor through the shared IRQ line (CIA2's through NMI), with the chips stepped
// in the run loop's order (the processor's cycle, then the CIA's): a timer started in cycle W with
// counter C interrupts from W+C+3 on (underflow at W+C+2, the output one cycle later), and the
// processor takes it after the instruction whose cycle that is, or after the next one if it is the
// instruction's last cycle (a taken branch that stays in its page only looks in its first cycle).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "cpu/CPU.h"
#include "cpu/CPUBus.h"
#include "cpu/IRQLine.h"

namespace {

class CiaBus : public CPUBus {
public:
    uint8_t read(uint16_t address) override {
        if ((address & 0xFF00) == 0xDC00) return cia1->readRegister(address);
        if ((address & 0xFF00) == 0xDD00) return cia2->readRegister(address);
        return ram[address];
    }
    void write(uint16_t address, uint8_t value) override {
        if ((address & 0xFF00) == 0xDC00) {
            cia1->writeRegister(address, value);
        } else if ((address & 0xFF00) == 0xDD00) {
            cia2->writeRegister(address, value);
        } else {
            ram[address] = value;
        }
    }
    CIA1* cia1 = nullptr;
    CIA2* cia2 = nullptr;
    std::array<uint8_t, 65536> ram{};
};

struct Kind {
    const char* name;
    std::vector<uint8_t> bytes;  // placed at $0216, right after the two NOPs
    int cycles;
    int cutoff;
    uint16_t next;  // address of the NOP that follows
};

const Kind kinds[] = {
    {"LDA absolute", {0xAD, 0x00, 0x30}, 4, 3, 0x0219},
    {"INC absolute", {0xEE, 0x00, 0x30}, 6, 5, 0x0219},
    {"STA absolute,X", {0x9D, 0x00, 0x30}, 5, 4, 0x0219},
    {"JSR", {0x20, 0x00, 0x04}, 6, 5, 0x0400},
    {"branch taken, same page", {0xD0, 0x10}, 3, 1, 0x0228},
};

// CIA1's output drives the IRQ line, CIA2's the NMI input (an edge): the same cycle rule for both.
TEST(CiaInterruptTiming, TimerInterruptTakenAfterTheInstructionOrTheNextAsItsCycleSays) {
    for (const bool nmi : {false, true}) {
        for (const Kind& kind : kinds) {
            for (int seen = 1; seen <= kind.cycles; ++seen) {
                SCOPED_TRACE(std::string(nmi ? "CIA2 NMI, " : "CIA1 IRQ, ") + kind.name + ", seen in cycle " +
                             std::to_string(seen));
                IRQLine irq;
                CiaBus bus;
                CIA1 cia1;
                CIA2 cia2;
                CPU cpu;
                cia1.irqLine = &irq;
                cia2.cpu = &cpu;
                cia1.reset();
                cia2.reset();
                bus.cia1 = &cia1;
                bus.cia2 = &cia2;
                cpu.bus = &bus;
                cpu.irqLine = &irq;
                bus.ram.fill(0xEA);
                // Timer A counter C (loaded while stopped), its interrupt enabled, STA $Dx0E (one-shot
                // start) in cycle W, two NOPs in W+1..W+4, the instruction from W+5: its cycle k is
                // W+4+k, and the output comes in W+C+3, so C = k+1 puts it in cycle k.
                const auto counter = static_cast<uint8_t>(seen + 1);
                const uint8_t page = nmi ? 0xDD : 0xDC;
                const std::vector<uint8_t> program = {
                    0xA9, counter, 0x8D, 0x04, page,  // LDA #C    : STA $Dx04
                    0xA9, 0x00, 0x8D, 0x05, page,     // LDA #0    : STA $Dx05
                    0xA9, 0x81, 0x8D, 0x0D, page,     // LDA #$81  : STA $Dx0D
                    0xA9, 0x09, 0x8D, 0x0E, page,     // LDA #$09  : STA $Dx0E
                    0xEA, 0xEA,                       // NOP : NOP
                };
                for (size_t i = 0; i < program.size(); ++i) bus.ram[0x0200 + i] = program[i];
                for (size_t i = 0; i < kind.bytes.size(); ++i) bus.ram[0x0216 + i] = kind.bytes[i];
                bus.ram[0xFFFC] = 0x00;
                bus.ram[0xFFFD] = 0x02;
                bus.ram[0xFFFE] = 0x00;
                bus.ram[0xFFFF] = 0x50;
                bus.ram[0xFFFA] = 0x00;
                bus.ram[0xFFFB] = 0x60;
                cpu.reset();
                cpu.microOpMode = true;
                cpu.sr = 0x20;
                cpu.x = 0;
                for (int cycle = 0; cycle < 400 && cpu.records.lastInterrupt.kind == 0; ++cycle) {
                    cpu.tick();
                    cia1.tick(1);
                    cia2.tick(1);
                }
                ASSERT_EQ(cpu.records.lastInterrupt.kind,
                          static_cast<uint8_t>(nmi ? InterruptKind::Nmi : InterruptKind::Irq));
                const uint16_t expected =
                    seen <= kind.cutoff ? kind.next : static_cast<uint16_t>(kind.next + 1);
                EXPECT_EQ(cpu.records.lastInterrupt.pushedReturn, expected);
            }
        }
    }
}

}  // namespace
