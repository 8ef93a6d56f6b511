// The two execution paths are one processor: the functional image passes on the micro-op path in the
// same number of cycles, also with the VIC stealing cycles, and random instruction streams (with
// interrupts arriving on the same cycles) leave identical registers, memory, cycle counts and
// last-instruction records on both paths.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CpuTestData.h"
#include "TestBus.h"
#include "cpu/CPU.h"

namespace {

// Runs two separate processors from the same start and compares what they leave behind. PathRig
// holds one processor with its own RAM and IRQ line, and its constructor argument picks the
// execution path. runFunctionalImage ticks a rig through the image while a caller's pattern sets
// BA for each cycle; the random tests fill two rigs with the same bytes and tick them directly.
// State is compared at instruction boundaries, because within an instruction the two sides need
// not have done the same work yet. For the path comparison, expectSameProcessor checks registers,
// counters and records, and its caller checks RAM.
constexpr uint32_t kCycleLimit = 200'000'000;

// The processor points at the bus and IRQ line inside the same rig, so a copied rig would still be
// wired to the members of the old one. Build each rig in place.
struct PathRig {
    explicit PathRig(bool microOps) {
        bus.cpu = &cpu;
        cpu.bus = &bus;
        cpu.irqLine = &irq;
        cpu.reset();
        cpu.microOpMode = microOps;
        // Stall checks go with the micro-op path. A rig on the whole-instruction path leaves them
        // off, so it must be run with a BA pattern that is never low.
        cpu.busStallChecks = microOps;
    }
    // All three conditions are needed for one test to serve both paths: no micro-op program
    // running, no cycles left to count off and no opcode fetch pending.
    bool atBoundary() const { return !cpu.engine.microOpActive && cpu.cyclesLeft == 0 && !cpu.engine.opcodeFetchPending; }

    TestBus bus;
    IRQLine irq;
    CPU cpu;
};

// Runs the image until an instruction jumps to itself; `baLow` says per cycle whether BA is low.
template <typename BaPattern>
void runFunctionalImage(PathRig& rig, const std::vector<uint8_t>& image, BaPattern baLow) {
    // The copy is bounded by the image, not by the RAM, so callers assert a size of 65536 first.
    std::copy(image.begin(), image.end(), rig.bus.ram.begin());
    CPU& cpu = rig.cpu;
    cpu.pc = FunctionalImageEntry;
    // The loop ends only when the same instruction has completed twice in a row and points at
    // itself. With a jump at $3469 to $3469, the first pass sets lastStart to $3469 and the second
    // one breaks. Both paths run this extra pass, so their cycle counts stay comparable.
    uint16_t lastStart = 0xFFFF;
    while (cpu.totalCycles < kCycleLimit) {
        // BA is set before the tick it applies to. Held ticks count in totalCycles as well, so a
        // pattern based on the cycle number moves on and releases the processor again.
        cpu.baHigh = !baLow(cpu.totalCycles);
        cpu.tick();
        if (rig.atBoundary()) {
            if (cpu.pc == cpu.instructionPC && cpu.instructionPC == lastStart) break;
            lastStart = cpu.instructionPC;
        }
    }
}

// The micro-op result is only expected, so the second run still happens after a failure. The
// whole-instruction result is asserted, because it is the reference and its cycle count means
// nothing unless it reached the success loop.
TEST(MicroOpFunctionalImage, ReachesSuccessInTheInstructionPathsCycles) {
    const std::vector<uint8_t> image = loadFunctionalImage();
    ASSERT_EQ(image.size(), 65536u) << "functional image missing: " << functionalImagePath();
    PathRig micro(true);
    runFunctionalImage(micro, image, [](uint32_t) { return false; });
    EXPECT_EQ(micro.cpu.pc, FunctionalImageSuccessLoop) << "trapped at $" << std::hex << micro.cpu.pc;

    PathRig whole(false);
    runFunctionalImage(whole, image, [](uint32_t) { return false; });
    ASSERT_EQ(whole.cpu.pc, FunctionalImageSuccessLoop);
    // Both stop on the same instruction boundary, so every instruction took the same cycles.
    EXPECT_EQ(micro.cpu.totalCycles, whole.cpu.totalCycles);
}

// Only the final address is checked, since the stolen cycles lengthen the run. The pattern holds
// BA low in cycles 0 to 42, high in 43 to 503 and low again from 504. As the period is no multiple
// of the loops' lengths in general, the holds fall on many different micro-ops.
TEST(MicroOpFunctionalImage, ReachesSuccessWhileTheVicStealsCycles) {
    const std::vector<uint8_t> image = loadFunctionalImage();
    ASSERT_EQ(image.size(), 65536u) << "functional image missing: " << functionalImagePath();
    PathRig micro(true);
    // A bad line every eight raster lines of 63 cycles: BA low for 43 cycles (3 + 40 stolen).
    runFunctionalImage(micro, image, [](uint32_t cycle) { return cycle % 504 < 43; });
    EXPECT_EQ(micro.cpu.pc, FunctionalImageSuccessLoop) << "trapped at $" << std::hex << micro.cpu.pc;
}

// Field-by-field comparison of the last-instruction records (their padding is not comparable).
template <typename R, typename... F>
bool sameFields(const R& l, const R& r, F R::*... fields) {
    // The fold compares each listed field through its member pointer and stops at the first
    // difference. A field left out of the caller's list is not compared, so a new record field has
    // to be added there by hand.
    return ((l.*fields == r.*fields) && ...);
}

// Compares every record even after a mismatch and appends the name of each one that differs. The
// result is read from the text itself, so the caller must pass in an empty string.
bool sameRecords(const CpuRecords& w, const CpuRecords& m, std::string& which) {
    using E = InterruptEntryRecord;
    if (!sameFields(w.lastInterrupt, m.lastInterrupt, &E::kind, &E::spBefore, &E::spAfter, &E::acceptedPC,
                    &E::pushedReturn, &E::pushedSR, &E::vectorAddress, &E::vectorTarget, &E::totalCycles))
        which += " lastInterrupt";
    using J = JmpRecord;
    if (!sameFields(w.lastJmp, m.lastJmp, &J::valid, &J::opcodePC, &J::opcode, &J::indirect, &J::operandAddress,
                    &J::pointerAddress, &J::lowReadAddress, &J::highReadAddress, &J::targetLow, &J::targetHigh,
                    &J::pageBug, &J::finalPC, &J::totalCycles))
        which += " lastJmp";
    using S = JsrRecord;
    if (!sameFields(w.lastJsr, m.lastJsr, &S::valid, &S::opcodePC, &S::target, &S::pushedReturn, &S::pushedHigh,
                    &S::pushedLow, &S::spBefore, &S::spAfter, &S::totalCycles))
        which += " lastJsr";
    using T = RtsRecord;
    if (!sameFields(w.lastRts, m.lastRts, &T::valid, &T::opcodePC, &T::pulledReturn, &T::finalPC, &T::pulledLow,
                    &T::pulledHigh, &T::spBefore, &T::spAfter, &T::totalCycles))
        which += " lastRts";
    using I = RtiRecord;
    if (!sameFields(w.lastRti, m.lastRti, &I::valid, &I::opcodePC, &I::pulledSR, &I::finalSR, &I::pulledLow,
                    &I::pulledHigh, &I::returnPC, &I::spBefore, &I::spAfter, &I::oldI, &I::newI, &I::irqSuppress,
                    &I::totalCycles))
        which += " lastRti";
    using PA = PhaRecord;
    if (!sameFields(w.lastPha, m.lastPha, &PA::valid, &PA::opcodePC, &PA::pushedA, &PA::spBefore, &PA::spAfter,
                    &PA::totalCycles))
        which += " lastPha";
    using PP = PhpRecord;
    if (!sameFields(w.lastPhp, m.lastPhp, &PP::valid, &PP::opcodePC, &PP::internalSR, &PP::pushedSR, &PP::spBefore,
                    &PP::spAfter, &PP::totalCycles))
        which += " lastPhp";
    using LA = PlaRecord;
    if (!sameFields(w.lastPla, m.lastPla, &LA::valid, &LA::opcodePC, &LA::pulledA, &LA::finalA, &LA::zFlag,
                    &LA::nFlag, &LA::spBefore, &LA::spAfter, &LA::totalCycles))
        which += " lastPla";
    using LP = PlpRecord;
    if (!sameFields(w.lastPlp, m.lastPlp, &LP::valid, &LP::opcodePC, &LP::pulledSR, &LP::finalSR, &LP::spBefore,
                    &LP::spAfter, &LP::oldI, &LP::newI, &LP::irqSuppress, &LP::totalCycles))
        which += " lastPlp";
    using N = IndirectAddressRecord;
    if (!sameFields(w.lastIndirect, m.lastIndirect, &N::valid, &N::mode, &N::operandPC, &N::zpOperand, &N::indexValue,
                    &N::indexedZP, &N::pointerLowAddress, &N::pointerHighAddress, &N::pointerLow, &N::pointerHigh,
                    &N::baseAddress, &N::effectiveAddress, &N::pageCrossed, &N::dummyRead, &N::dummyAddress,
                    &N::valueRead, &N::totalCycles))
        which += " lastIndirect";
    using B = BranchRecord;
    // The two paths may point at different copies of the same name, so the text is compared and
    // not the pointer. strcmp must not be given null: if either side is null, the pointers are
    // compared, which is equal only when both are null.
    const bool sameMnemonic = (w.lastBranch().mnemonic == nullptr || m.lastBranch().mnemonic == nullptr)
                                  ? w.lastBranch().mnemonic == m.lastBranch().mnemonic
                                  : std::strcmp(w.lastBranch().mnemonic, m.lastBranch().mnemonic) == 0;
    if (!sameMnemonic ||
        !sameFields(w.lastBranch(), m.lastBranch(), &B::valid, &B::opcodePC, &B::opcode, &B::condition, &B::taken,
                    &B::offset, &B::operandPC, &B::oldPC, &B::newPC, &B::pageCrossed, &B::takenDummyAddress,
                    &B::pageDummyAddress, &B::extraCycles, &B::totalCycles))
        which += " lastBranch";
    return which.empty();
}

// Everything the two paths must agree on after a stretch of instructions.
void expectSameProcessor(const CPU& whole, const CPU& micro, int seed) {
    // These checks do not stop at the first failure, so one bad seed shows all that differs. The
    // trace adds the seed to each message.
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    EXPECT_EQ(whole.packedRegisters(), micro.packedRegisters());
    EXPECT_EQ(whole.totalCycles, micro.totalCycles);
    EXPECT_EQ(whole.instructionPC, micro.instructionPC);
    EXPECT_EQ(whole.irqSuppress, micro.irqSuppress);
    EXPECT_EQ(whole.halted, micro.halted);
    std::string which;
    // The condition runs before the message is built, so the call has already filled in the names
    // when they are printed.
    EXPECT_TRUE(sameRecords(whole.records, micro.records, which)) << "records differ:" << which;
}

// The generator's sequence is fixed by the C++ standard, so a seed number in a failure message is
// enough to repeat the case. Each seed gives both paths 20000 cycles before the last instruction
// is finished.
TEST(MicroOpDifferential, RandomStreamsLeaveBothPathsIdentical) {
    constexpr int kSeeds = 200;
    constexpr int kCycles = 20000;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(static_cast<uint32_t>(seed));
        PathRig whole(false);
        PathRig micro(true);
        for (size_t i = 0; i < whole.bus.ram.size(); ++i) whole.bus.ram[i] = static_cast<uint8_t>(rng());
        // The bytes are copied, not drawn again, since a second round of draws would give
        // different contents.
        micro.bus.ram = whole.bus.ram;
        // Random bytes soon contain a JAM opcode. In halt mode it would stop both processors, and
        // the rest of the stream would test nothing.
        for (CPU* cpu : {&whole.cpu, &micro.cpu}) cpu->setJamMode(JamMode::NopCompat);
        const uint16_t start = static_cast<uint16_t>(rng());
        // A braced list is evaluated from left to right, so the draws always reach the same
        // registers. In the status byte B is cleared here and the unused bit is set below: a draw
        // of $FF becomes $EF, a draw of $00 becomes $20.
        const uint8_t regs[5] = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                                 static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng() & ~CPU::FlagB)};
        for (CPU* cpu : {&whole.cpu, &micro.cpu}) {
            cpu->pc = start;
            cpu->a = regs[0];
            cpu->x = regs[1];
            cpu->y = regs[2];
            cpu->sp = regs[3];
            cpu->sr = static_cast<uint8_t>(regs[4] | CPU::FlagU);
        }
        // Interrupt lines change on the same cycles on both; each path samples them at its own
        // instruction boundaries, which fall on the same cycles when every instruction agrees.
        std::vector<int> events;
        // The position in the list decides the kind of event: 0 and 3 raise the IRQ, 1 and 4 clear
        // it, 2 and 5 pulse the NMI. The cycles are not sorted, so a clear may come before its
        // raise, and events on one cycle are applied in list order.
        for (int i = 0; i < 6; ++i) events.push_back(static_cast<int>(rng() % kCycles));
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            for (size_t e = 0; e < events.size(); ++e) {
                if (events[e] != cycle) continue;
                for (PathRig* rig : {&whole, &micro}) {
                    switch (e % 3) {
                    case 0: rig->irq.raise(static_cast<uint8_t>(IrqSource::Cia1)); break;
                    case 1: rig->irq.clear(static_cast<uint8_t>(IrqSource::Cia1)); break;
                    default: rig->cpu.pulseNMI(); break;
                    }
                }
            }
            whole.cpu.tick();
            micro.cpu.tick();
        }
        // Finish the instruction in progress on both so they stop on the same boundary.
        for (int guard = 0; guard < 16 && !(whole.atBoundary() && micro.atBoundary()); ++guard) {
            // Only a rig still inside an instruction is ticked. If one path needs longer than the
            // other, the first to finish waits and the cycle counts come out different, which the
            // comparison reports. Sixteen ticks are twice the longest 6502 instruction.
            if (!whole.atBoundary()) whole.cpu.tick();
            if (!micro.atBoundary()) micro.cpu.tick();
        }
        expectSameProcessor(whole.cpu, micro.cpu, seed);
        ASSERT_TRUE(whole.bus.ram == micro.bus.ram) << "memory differs, seed " << seed;
        // The checks in expectSameProcessor are not fatal, so this is what ends the run at the
        // first failing seed.
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(MicroOpDifferential, StolenCyclesDelayButDoNotChangeTheResult) {
    for (int seed = 1; seed <= 50; ++seed) {
        // The multiplier makes the smallest seed 7919, so none of these streams repeats one from
        // the test above, whose seeds end at 200.
        std::mt19937 rng(static_cast<uint32_t>(seed) * 7919u);
        PathRig free(true);
        PathRig held(true);
        for (size_t i = 0; i < free.bus.ram.size(); ++i) free.bus.ram[i] = static_cast<uint8_t>(rng());
        held.bus.ram = free.bus.ram;
        const uint16_t start = static_cast<uint16_t>(rng());
        for (CPU* cpu : {&free.cpu, &held.cpu}) {
            cpu->setJamMode(JamMode::NopCompat);
            cpu->pc = start;
        }
        // Same number of instructions on both; the held one sees BA low on random cycles, except just
        // before the store of SHA/SHX/SHY/TAS, whose value a hold there changes (as on the chip).
        int heldCycles = 0;
        // True when the next micro-op is the last but one. The opcode fetch is not counted, so in
        // a program of four this is index 2, with the store at index 3. The five opcodes are those
        // of isHighByteStoreOpcode and must stay in step with it.
        auto beforeUnstableStore = [](const CPU& cpu) {
            const uint8_t op = cpu.engine.activeOpcode;
            const bool unstable = op == 0x93 || op == 0x9B || op == 0x9C || op == 0x9E || op == 0x9F;
            return cpu.engine.microOpActive && unstable && cpu.engine.microOpIndex + 2 == cpu.engine.microOpCount;
        };
        for (int instruction = 0; instruction < 2000; ++instruction) {
            // Both loops tick before they test, because a rig already stands on a boundary when
            // its next instruction begins.
            do free.cpu.tick(); while (!free.atBoundary());
            do {
                // BA is low on about one tick in four. The draw comes first in the condition, so
                // each tick uses exactly one random number whatever the second test gives.
                held.cpu.baHigh = (rng() % 4) != 0 || beforeUnstableStore(held.cpu);
                held.cpu.tick();
                ++heldCycles;
            } while (!held.atBoundary());
        }
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        EXPECT_EQ(free.cpu.packedRegisters(), held.cpu.packedRegisters());
        EXPECT_TRUE(free.bus.ram == held.bus.ram);
        // Shows that holds really took place. If BA were ignored, the two runs would be equal and
        // the checks above would pass without testing anything.
        EXPECT_GT(held.cpu.totalCycles, free.cpu.totalCycles);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
