#pragma once

#include <cstdint>

#include "cpu/CPU.h"

// A drive processor carries out an instruction's bus accesses on its first cycle and then only counts
// its cycles down; a chip it reaches is first run on to the cycle of the instruction the access falls
// on (CPU::busCycle), so it answers as on the 6502. While no chip of the drive can raise or clear an interrupt flag over those cycles,
// the rest of the instruction can run in one step; the drives' tick loops use this to skip the
// cycle-by-cycle work of quiet stretches.
class DriveInstructionStep {
public:
    // Completes the instruction the processor has just started. Its interrupt sample takes the level
    // the line has now, so the caller refreshes the line first (after the instruction's own register
    // accesses, which is the level every later cycle of it would see). Returns the processor cycles
    // the instruction takes, the current one included.
    static uint32_t finish(CPU& cpu) {
        const uint32_t left = cpu.cyclesLeft;
        if (cpu.samplePoint < left) cpu.samplePointReached();
        cpu.cyclesLeft = 0;
        cpu.totalCycles += left;
        cpu.takeElapsedCycles();
        return left + 1;
    }
    // The tick loop every drive runs for `cycles` of its own cycles: each processor cycle, or the rest
    // of an instruction at once where the model says nothing can happen in it, then the model's work
    // for what the processor did. `Model` answers quietCycles(owed), the processor cycles ahead that
    // change nothing (within the drive cycles owed); finishQuietInstruction() and
    // afterCycles(processorCycles), each returning the drive cycles done. A template, so that each
    // model's loop is compiled whole, with no call per cycle.
    template <typename Model>
    static void run(Model& model, CPU& cpu, uint32_t cycles) {
        while (cycles > 0) {
            const bool boundary = cpu.cyclesLeft == 0;
            cpu.tick();
            const uint32_t n = cpu.takeElapsedCycles();
            const uint32_t done = boundary && cpu.cyclesLeft < model.quietCycles(cycles)
                                      ? model.finishQuietInstruction()
                                      : model.afterCycles(n == 0 ? 1 : n);
            cycles -= done < cycles ? done : cycles;
        }
    }
    // The loop of a model whose chips may trail its processor: instructions that fit in the chips'
    // quiet cycles only count, and the chips catch up at once, at the end of the run, before a
    // cycle-by-cycle step, or when the processor reaches one of them: the model's memory map calls
    // chipsReached() before the access, and the chips run on to the cycle of the instruction the
    // access falls on, `lead` cycles past its first, which the loop then does not run again. Within
    // quiet cycles a chip only counts, so counting them later and at once is exact, and the interrupt
    // line stays as it is until the processor reaches a chip. `Model` gives: `trailing` (the cycles
    // the chips are behind), `lead`, `chipsTouched` (a chip was reached since the flag was cleared),
    // chipQuietCycles(), catchUpChips(), refreshIrq(), followChips() (what follows the chips' outputs
    // after a quiet instruction) and afterCycles(processorCycles) for the cycle-by-cycle step, which
    // passes over the cycles the chips ran ahead.
    template <typename Model>
    static void runTrailing(Model& model, CPU& cpu, uint32_t cycles) {
        // What happened to the chips before this run is not known here: the first boundary looks.
        model.chipsTouched = true;
        uint32_t quiet = 0;
        while (cycles > 0) {
            const bool boundary = cpu.cyclesLeft == 0;
            cpu.tick();
            if (boundary) {
                const bool reached = model.chipsTouched;
                if (reached) {
                    // The chips are at this instruction's first cycle: the level after its accesses
                    // is the one every later cycle of it sees.
                    model.chipsTouched = false;
                    model.refreshIrq();
                    quiet = model.chipQuietCycles();
                }
                const uint32_t left = cpu.cyclesLeft;
                // The chips ran the instruction's cycles up to its access to them already.
                const uint32_t owed = left + 1 - model.lead;
                if (owed <= quiet && left < cycles) {
                    // What follows the chips' outputs changes only where the processor reached them.
                    if (reached) model.followChips();
                    if (cpu.samplePoint < left) cpu.samplePointReached();
                    cpu.cyclesLeft = 0;
                    cpu.totalCycles += left;
                    cpu.takeElapsedCycles();
                    model.trailing += owed;
                    model.lead = 0;
                    quiet -= owed;
                    cycles -= left + 1;
                    continue;
                }
            }
            model.catchUpChips();
            const uint32_t n = cpu.takeElapsedCycles();
            const uint32_t done = model.afterCycles(n == 0 ? 1 : n);
            model.chipsTouched = true;
            cycles -= done < cycles ? done : cycles;
        }
        model.catchUpChips();
    }
    // A chip's quiet cycles, or 0 for a chip that cannot say (the earlier core's controller and CIA):
    // with it every instruction runs cycle by cycle.
    template <typename Chip>
    static uint32_t quietCyclesOf(const Chip& chip) {
        if constexpr (requires { chip.quietCycles(); }) {
            return chip.quietCycles();
        } else {
            return 0;
        }
    }
    // Counts a quiet stretch at once where the chip can, else cycle by cycle.
    template <typename Chip>
    static void skipQuietOf(Chip& chip, uint32_t cycles) {
        if constexpr (requires { chip.skipQuiet(cycles); }) {
            chip.skipQuiet(cycles);
        } else {
            chip.tick(cycles);
        }
    }
};
