#pragma once

#include <algorithm>
#include <cstdint>

#include "cpu/IRQLine.h"
#include "iec/D1541Memory.h"
#include "iec/GCRDiskSurface.h"
#include "iec/GCRDrive.h"

// Runs the 1541's chips (both VIAs, the disk under the head, the lamp) against its processor. The
// chips may trail the processor by cycles in which nothing of theirs can change an interrupt flag,
// and catch up at once when the processor reaches one of them, or run ahead to the cycle of the
// instruction an access falls on; this is the model DriveInstructionStep::runTrailing clocks.
// Every call is inline: it runs once per drive cycle.
class D1541ChipPacer {
public:
    static constexpr uint8_t kIrqSource = 0x02;

    // The drive's chips, its interrupt line and the drive whose lamp follows them; set once.
    void wire(D1541Memory* chips, GCRDiskSurface* disk, IRQLine* line, GCRDrive* lampOwner) {
        map = chips;
        surface = disk;
        irqLine = line;
        drive = lampOwner;
    }

    // ---- Called by the memory map before the processor reads or writes a VIA register ----
    // The chips run on to the cycle of the instruction the access falls on (a read of port B sees the
    // SYNC of that cycle, a timer written there starts from it); the cycles they ran ahead of the
    // processor's count are not run again.
    void reached(uint32_t busCycle) {
        catchUpChips();
        while (lead < busCycle) {
            stepChips();
            ++lead;
        }
        chipsTouched = true;
    }
    void refreshIrq() {
        if (map->via1.irqActive() || map->via2.irqActive())
            irqLine->raise(kIrqSource);
        else
            irqLine->clear(kIrqSource);
    }

    // ---- The model DriveInstructionStep::runTrailing runs ----
    // One cycle's device work after the processor's: both VIAs, the interrupt line, the disk, the
    // lamp. The processor counts one cycle per drive cycle.
    uint32_t afterCycles(uint32_t processorCycles) {
        (void)processorCycles;
        if (lead != 0) {
            --lead;
            return 1;
        }
        stepChips();
        return 1;
    }
    // Drive cycles ahead in which neither VIA nor the disk can change an interrupt flag.
    uint32_t chipQuietCycles() const {
        return std::min({map->via1.quietCycles(), map->via2.quietCycles(), surface->quietCycles()});
    }
    void followChips() { drive->followLamp(map->via2.led); }
    // Counts the cycles the chips trail the processor by; they are within chipQuietCycles(), so
    // the VIAs' counters only count and no disk byte turns (the lamp, the head and the sector stay).
    void catchUpChips() {
        if (trailing == 0) return;
        map->via1.skipQuiet(trailing);
        map->via2.skipQuiet(trailing);
        surface->advance(trailing);
        trailing = 0;
    }

    // The drive cycles the VIAs and the disk trail the processor by, and whether the processor
    // reached a VIA since the run loop last looked (DriveInstructionStep::runTrailing).
    uint32_t trailing = 0;
    bool chipsTouched = true;
    // The cycles of the current instruction the chips have already run, up to its last access to them.
    uint32_t lead = 0;
    // What a saved state may hold: a run ends with the chips caught up, so they trail by less than a
    // run of the drive, and lead by less than an instruction's cycles.
    static constexpr uint32_t kMostTrailing = 0x10000;
    static constexpr uint32_t kMostLead = 16;

private:
    void stepChips() {
        map->via1.tick(1);
        map->via2.tick(1);
        refreshIrq();
        surface->advance(1);
        drive->followLamp(map->via2.led);
    }

    D1541Memory* map = nullptr;
    GCRDiskSurface* surface = nullptr;
    IRQLine* irqLine = nullptr;
    GCRDrive* drive = nullptr;
};
