#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iec/D1571Memory.h"
#include "iec/DriveInstructionStep.h"
#include "iec/D1571SectorHost.h"
#include "iec/GCRDrive.h"

// A complete 1571: its own 6510 runs the drive ROM over the 1571 memory map at 1 or 2 MHz, two VIAs
// join it to the serial bus and to the GCR mechanics of both sides, and a WD1770 answers whole-sector
// commands from the image. A D64 turns single-sided; a D71 gives its tracks 36-70 to side 1. The
// image file changes only when the drive is flushed or ejected.
class D1571 final : public GCRDrive {
public:
    static constexpr uint8_t kIrqSource = 0x04;
    // The lasting results of a mount or a sector access.
    static constexpr int32_t kErrorNoDisk = 1;
    static constexpr int32_t kErrorRefused = 2;

    // Throws a runtime error when the ROM cannot be loaded.
    D1571(int deviceNumber, const std::string& romPath);
    ~D1571() override;

    // ---- Bus device ----
    void reset() override;
    int onSecondaryAddress(uint8_t secondary) override;

    // ---- Drive ----
    bool supportsImageType(DiskImageType type) const override {
        return type == DiskImageType::D64 || type == DiskImageType::D71;
    }
    // Clears the drive for a disk just opened: bus side, head state, and the processor unless it runs
    // from drive RAM.
    void resetForNewDisk();
    DriveModel driveModel() const override { return DriveModel::D1571; }
    void syncBusLines() override;
    // In 2 MHz mode the processor and the chips of the map run two cycles per drive cycle; the disk
    // keeps turning at the drive clock. An instruction whose cycles all fit and during which no chip
    // can change an interrupt flag and no disk byte arrives runs in one step; everything else runs
    // processor cycle by processor cycle, which is the model the fast step reproduces.
    void tick(uint32_t cycles) override { DriveInstructionStep::run(*this, cpuCore, cycles); }
    void updateIrq() override {
        if (map.via1.irqActive() || map.via2.irqActive() || map.cia.irqPending() || map.fdc.intrq)
            irqLine.raise(kIrqSource);
        else
            irqLine.clear(kIrqSource);
    }
    bool modelFlag() const override { return diskSurface.writeProtect; }

    // ---- Views for the menu ----
    void indicators(std::vector<IndicatorLampView>& lamps) const override;

    // ---- Called by the VIAs ----
    void setSide(bool upper);

    // The ready line on VIA 1 port A bit 7 (which reads 0 while it is true): with a D64 or D71 in the
    // drive VIA 2's byte ready, without one the floppy controller's data request or interrupt.
    bool readySignal() const;
    bool side() const { return diskSurface.side != 0; }
    bool doubleSided() const { return diskSurface.doubleSided; }
    bool ledOn() const { return map.via2.led; }
    D1571Memory& memoryMap() { return map; }
    D1571VIA& serialVia() { return map.via1; }
    D1571VIA& diskVia() { return map.via2; }
    D1571CIAChip& ciaChip() { return map.cia; }
    FDC177x& controller() { return map.fdc; }

    int32_t lastError = 0;
    // What the floppy controller reads and writes: blocks of the image.
    D1571SectorHost sectors{*this};
    bool fastSerialOut = false;
    bool twoMhz = false;

protected:
    void lineChanged(BusLine line, bool asserted) override;
    void busCommand(BusCommand command) override;
    void writeModelState(StateWriter& writer) const override;
    bool readModelState(const ChunkHeader& header, StateReader& reader) override;
    uint8_t interruptSources() const override { return kIrqSource; }
    void takeStoredLines() override;
    void mountRefused() override { lastError = kErrorNoDisk; }
    void diskInserted(const std::string& path) override;
    void diskTakenOut() override;

private:
    friend class D1571State;
    friend class D1571SectorHost;
    friend class DriveInstructionStep;

    // The chips' cycles and, for the drive cycles they make, the disk, the lamp and the bus work.
    uint32_t afterCycles(uint32_t processorCycles) {
        map.tick(int(processorCycles));
        const uint32_t driveCycles = driveCyclesOf(processorCycles);
        if (driveCycles == 0) return 0;
        if (lineAtnLow) setClk(false);
        tickAckDelay(driveCycles);
        diskSurface.advance(driveCycles);
        followLamp(map.via2.led);
        return driveCycles;
    }
    // Drive cycles that `processorCycles` make: as many at 1 MHz, half as many (the odd one carried) at 2 MHz.
    uint32_t driveCyclesOf(uint32_t processorCycles) {
        if (!twoMhz) return processorCycles;
        halfCycle += processorCycles;
        const uint32_t driveCycles = halfCycle >> 1;
        halfCycle &= 1;
        return driveCycles;
    }
    // Processor cycles ahead in which no chip changes an interrupt flag, no disk byte arrives and
    // the `cycles` drive cycles owed are not exceeded.
    uint32_t quietCycles(uint32_t cycles) const {
        if (handshake.ackDelay > 0) return 0;
        const uint64_t ahead = twoMhz ? 2 * uint64_t(cycles) - halfCycle : cycles;
        const uint32_t disk = diskSurface.quietCycles();
        const uint64_t diskAhead = twoMhz ? 2 * uint64_t(disk) + 1 - halfCycle : disk;
        uint64_t quiet = std::min({ahead, diskAhead, uint64_t(DriveInstructionStep::quietCyclesOf(map.fdc)),
                                   uint64_t(DriveInstructionStep::quietCyclesOf(map.cia))});
        quiet = std::min({quiet, uint64_t(map.via1.quietCycles()), uint64_t(map.via2.quietCycles())});
        return uint32_t(quiet);
    }
    // The rest of an instruction that has just started, when quietCycles() covers all its cycles: the
    // chips count them at once and the disk turns by the drive cycles they make. Returns those.
    uint32_t finishQuietInstruction() {
        updateIrq();
        const uint32_t n = DriveInstructionStep::finish(cpuCore);
        map.via1.skipQuiet(n);
        map.via2.skipQuiet(n);
        DriveInstructionStep::skipQuietOf(map.cia, n);
        map.fdc.tick(n);
        const uint32_t driveCycles = driveCyclesOf(n);
        if (driveCycles == 0) return 0;
        if (lineAtnLow) setClk(false);
        diskSurface.advance(driveCycles);
        followLamp(map.via2.led);
        return driveCycles;
    }
    void endChannel();
    void clearForNewDisk();
    void applyLines(bool atn, bool clk, bool data);

    D1571Memory map;
    uint32_t halfCycle = 0;
};
