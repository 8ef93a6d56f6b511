#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iec/D1571Memory.h"
#include "iec/DriveBase.h"
#include "iec/DriveCommandState.h"
#include "iec/DriveInstructionStep.h"
#include "iec/FloppyControllerHost.h"
#include "iec/GCRDiskSurface.h"

// A complete 1571: its own 6510 runs the drive ROM over the 1571 memory map at 1 or 2 MHz, two VIAs
// join it to the serial bus and to the GCR mechanics of both sides, and a WD1770 answers whole-sector
// commands from the image. A D64 turns single-sided; a D71 gives its tracks 36-70 to side 1. The
// image file changes only when the drive is flushed or ejected.
class D1571 final : public DriveBase, public DriveCommandState, public FloppyControllerHost {
public:
    static constexpr uint8_t kIrqSource = 0x04;
    static constexpr uint32_t kPayloadVersion = 1;
    // The lasting results of a mount or a sector access.
    static constexpr int32_t kErrorNoDisk = 1;
    static constexpr int32_t kErrorRefused = 2;

    // Throws a runtime error when the ROM cannot be loaded.
    D1571(int deviceNumber, const std::string& romPath);
    ~D1571() override;

    // ---- Bus device ----
    void atnChanged(bool asserted) override;
    void clkChanged(bool asserted) override;
    void dataChanged(bool asserted) override;
    void reset() override;
    void onListen() override;
    void onUnlisten() override;
    void onTalk() override;
    void onUntalk() override;
    int onSecondaryAddress(uint8_t secondary) override;
    std::string modelName() const override { return "1571"; }

    // ---- Drive ----
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool supportsImageType(DiskImageType type) const override {
        return type == DiskImageType::D64 || type == DiskImageType::D71;
    }
    bool hasDisk() const override { return diskSurface.diskPresent; }
    void mountDisk(const std::string& path) override;
    // Clears the drive for a disk just opened: bus side, head state, and the processor unless it runs
    // from drive RAM.
    void resetForNewDisk();
    void ejectDisk() override;
    uint8_t currentTrack() const override { return uint8_t(diskSurface.trackIndex); }
    uint8_t currentSector() const override { return diskSurface.currentSector; }
    DriveModel driveModel() const override { return DriveModel::D1571; }
    void syncBusLines() override;
    // In 2 MHz mode the processor and the chips of the map run two cycles per drive cycle; the disk
    // keeps turning at the drive clock. An instruction whose cycles all fit and during which no chip
    // can change an interrupt flag and no disk byte arrives runs in one step; everything else runs
    // processor cycle by processor cycle, which is the model the fast step reproduces.
    void tick(uint32_t cycles) override {
        while (cycles > 0) {
            const bool boundary = cpuCore.cyclesLeft == 0;
            cpuCore.tick();
            uint32_t n = cpuCore.takeElapsedCycles();
            if (boundary && cpuCore.cyclesLeft < quietCycles(cycles)) {
                cycles -= finishQuietInstruction();
                continue;
            }
            if (n == 0) n = 1;
            map.tick(int(n));
            const uint32_t driveCycles = driveCyclesOf(n);
            if (driveCycles == 0) continue;
            if (lineAtnLow) setClk(false);
            tickAckDelay(driveCycles);
            diskSurface.advance(driveCycles);
            followLamp();
            cycles -= driveCycles < cycles ? driveCycles : cycles;
        }
    }
    void updateIrq() override {
        if (map.via1.irqActive() || map.via2.irqActive() || map.cia.irqPending() || map.fdc.intrq)
            irqLine.raise(kIrqSource);
        else
            irqLine.clear(kIrqSource);
    }
    void motorOn() override { diskSurface.motorRunning = true; }
    void motorOff() override { diskSurface.motorRunning = false; }
    bool isMotorOn() const override { return diskSurface.motorRunning; }
    void flushDisk() override;
    DriveStatus status() const override { return driveStatus; }
    bool hasCIA() const override { return true; }
    bool hasVIA1() const override { return true; }
    bool hasVIA2() const override { return true; }
    bool hasFDC() const override { return true; }
    DriveMemoryBase* memory() override { return &map; }
    DriveVIABase* via1() override { return &map.via1; }
    DriveVIABase* via2() override { return &map.via2; }
    DriveCIABase* cia() override { return &map.cia; }
    DriveFDCBase* fdc() override { return &map.fdc; }
    bool modelFlag() const override { return diskSurface.writeProtect; }

    // ---- Floppy controller side: the track and sector registers address image blocks ----
    bool readSector(int track, unsigned sector, uint8_t* buffer, uint16_t length) override;
    bool writeSector(int track, unsigned sector, const uint8_t* buffer, uint16_t length) override;
    bool isWriteProtected() const override { return diskSurface.writeProtect; }

    // ---- Views for the menu ----
    void indicators(std::vector<IndicatorLampView>& lamps) const override;

    // ---- Called by the VIAs ----
    void stepHead(uint8_t oldPhase, uint8_t newPhase);
    void setDensity(uint8_t zone) { diskSurface.density = uint8_t(zone & 3); }
    void setSide(bool upper);
    void writeByte(uint8_t value, uint8_t ddra) { diskSurface.writeByte(value, ddra); }
    void setWriteMode(bool on) { diskSurface.setWriteMode(on); }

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
    GCRDiskSurface& surface() { return diskSurface; }
    const GCRDiskSurface& surface() const { return diskSurface; }

    int32_t lastError = 0;
    DriveStatus driveStatus = DriveStatus::IDLE;
    bool fastSerialOut = false;
    bool twoMhz = false;
    bool prevLed = false;

private:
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
        if (ackDelay > 0) return 0;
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
        followLamp();
        return driveCycles;
    }
    // While the lamp is lit the menu shows the head's track, and the sector it was lit on.
    void followLamp() {
        const bool lamp = map.via2.led;
        if (lamp) {
            shownTrack = uint8_t(diskSurface.trackIndex);
            if (!prevLed) shownSector = diskSurface.currentSector;
        }
        prevLed = lamp;
    }
    void endChannel();
    void clearForNewDisk();
    void applyLines(bool atn, bool clk, bool data);
    bool readState(const ChunkHeader& header, StateReader& reader);

    D1571Memory map;
    GCRDiskSurface diskSurface{2};
    uint32_t halfCycle = 0;
};
