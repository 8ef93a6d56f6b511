#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iec/D1581Memory.h"
#include "iec/DriveBase.h"
#include "iec/DriveInstructionStep.h"
#include "iec/FloppyControllerHost.h"

// A complete 1581 at 2 MHz: its own 6510 runs the drive ROM over the 1581 memory map, the CIA joins
// it to the serial bus and the WD1772 reads and writes whole 512-byte sectors, each of them two
// 256-byte blocks of the D81 image. The image file changes only when the drive is flushed or
// ejected.
class D1581 final : public DriveBase, public FloppyControllerHost {
public:
    static constexpr uint8_t kIrqSource = 0x08;
    // Menu snapshots for which the ACT lamp stays lit after a sector access.
    static constexpr int32_t kActivitySnapshots = 80;
    // The sector operations' status values (kept in the Drive's diskLoaded field).
    static constexpr int32_t kStatusReading = 2;
    static constexpr int32_t kStatusFailed = 5;

    // Throws a runtime error when the ROM cannot be loaded.
    D1581(int deviceNumber, const std::string& romPath);
    ~D1581() override;

    // ---- Bus device ----
    void reset() override;
    int onSecondaryAddress(uint8_t secondary) override;

    // ---- Drive ----
    double clockHz() const override { return 2000000.0; }
    uint32_t clockMultiplier() const override { return 2; }
    bool supportsImageType(DiskImageType type) const override { return type == DiskImageType::D81; }
    bool hasDisk() const override { return diskPresent; }
    uint8_t currentTrack() const override { return headTrackValue; }
    uint8_t currentSector() const override { return sectorValue; }
    DriveModel driveModel() const override { return DriveModel::D1581; }
    void syncBusLines() override;
    // An instruction whose cycles all fit and during which neither the CIA nor the controller can
    // change an interrupt flag runs in one step; everything else runs cycle by cycle, which is the
    // model the fast step reproduces.
    void tick(uint32_t cycles) override { DriveInstructionStep::run(*this, cpuCore, cycles); }
    void updateIrq() override {
        if (map.cia.irqPending() || map.fdc.intrq)
            irqLine.raise(kIrqSource);
        else
            irqLine.clear(kIrqSource);
    }
    void motorOn() override { motorRunning = true; }
    void motorOff() override { motorRunning = false; }
    bool isMotorOn() const override { return motorRunning; }
    DriveStatus status() const override { return DriveStatus(diskLoaded); }

    // ---- Floppy controller side: 512-byte sectors 1-10 as two D81 blocks ----
    bool readSector(int track, unsigned sector, uint8_t* buffer, uint16_t length) override;
    bool writeSector(int track, unsigned sector, const uint8_t* buffer, uint16_t length) override;
    bool isWriteProtected() const override { return writeProtect; }
    int currentSide() const override { return side & 1; }
    uint8_t headTrack() const override { return headTrackValue; }
    void setHeadTrack(uint8_t track) override { headTrackValue = track; }

    // ---- Views for the menu ----
    void indicators(std::vector<IndicatorLampView>& lamps) const override;

    D1581Memory& memoryMap() { return map; }
    D1581CIA& ciaChip() { return map.cia; }
    FDC177x& controller() { return map.fdc; }

    bool motorRunning = false;
    uint8_t side = 0;
    bool reservedFlag = false;
    bool diskPresent = false;
    bool writeProtect = false;
    int32_t lastError = 0;
    uint8_t headTrackValue = 17;
    uint8_t sectorValue = 0;
    bool active = false;
    bool powerLamp = false;
    bool activityLamp = false;
    mutable int32_t activityCountdown = 0;

protected:
    void lineChanged(BusLine line, bool asserted) override;
    void busCommand(BusCommand command) override;
    void writeModelState(StateWriter& writer) const override;
    bool readModelState(const ChunkHeader& header, StateReader& reader) override;
    void mountRefused() override { lastError = 1; }
    void diskInserted(const std::string& path) override;
    void diskTakenOut() override;

private:
    friend class DriveInstructionStep;

    uint32_t afterCycles(uint32_t n) {
        map.tick(int(n));
        tickAckDelay(n);
        followLamp();
        return n;
    }
    // Cycles ahead in which neither the CIA nor the controller changes an interrupt flag, within the
    // `cycles` owed.
    uint32_t quietCycles(uint32_t cycles) const {
        if (ackDelay > 0) return 0;
        return std::min({cycles, map.cia.quietCycles(), map.fdc.quietCycles()});
    }
    // The rest of an instruction that has just started, when quietCycles() covers all its cycles.
    uint32_t finishQuietInstruction() {
        updateIrq();
        const uint32_t n = DriveInstructionStep::finish(cpuCore);
        map.cia.skipQuiet(n);
        map.fdc.tick(n);
        followLamp();
        return n;
    }
    // The menu follows the head while the lamp is lit and for a while after an access.
    void followLamp() {
        if (activityLamp || activityCountdown > 0) {
            shownTrack = headTrackValue;
            shownSector = sectorValue;
            active = true;
        } else {
            active = false;
        }
    }
    void readBusLines(bool withSrq);
    void prepareForDisk();
    // The two image blocks of a controller sector, or false for a sector number outside 1-10.
    bool blocksOf(int track, unsigned sector, uint8_t& imageTrack, uint8_t& firstBlock) const;
    bool sectorFailed(int32_t error);
    void sectorDone(int track, unsigned sector);

    D1581Memory map;
};
