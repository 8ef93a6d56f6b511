#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iec/D1581Mechanics.h"
#include "iec/D1581Memory.h"
#include "iec/DriveBase.h"
#include "iec/DriveInstructionStep.h"

// A complete 1581 at 2 MHz: its own 6510 runs the drive ROM over the 1581 memory map, the CIA joins
// it to the serial bus and the WD1772 reads and writes whole 512-byte sectors, each of them two
// 256-byte blocks of the D81 image. The image file changes only when the drive is flushed or
// ejected.
class D1581 final : public DriveBase {
public:
    static constexpr uint8_t kIrqSource = 0x08;
    static constexpr int32_t kActivitySnapshots = D1581Mechanics::kActivitySnapshots;
    static constexpr int32_t kStatusReading = D1581Mechanics::kStatusReading;
    static constexpr int32_t kStatusFailed = D1581Mechanics::kStatusFailed;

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
    bool hasDisk() const override { return mechanics.diskPresent; }
    uint8_t currentTrack() const override { return mechanics.headTrackValue; }
    uint8_t currentSector() const override { return mechanics.sectorValue; }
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
    void motorOn() override { mechanics.motorRunning = true; }
    void motorOff() override { mechanics.motorRunning = false; }
    bool isMotorOn() const override { return mechanics.motorRunning; }
    DriveStatus status() const override { return DriveStatus(diskLoaded); }

    // ---- Views for the menu ----
    void indicators(std::vector<IndicatorLampView>& lamps) const override;

    D1581Memory& memoryMap() { return map; }
    D1581CIA& ciaChip() { return map.cia; }
    FDC177x& controller() { return map.fdc; }

    // The motor, the side, the disk and the head, as the floppy controller reaches them.
    D1581Mechanics mechanics{*this};
    bool reservedFlag = false;
    bool active = false;
    bool powerLamp = false;
    bool activityLamp = false;

protected:
    void lineChanged(BusLine line, bool asserted) override;
    void busCommand(BusCommand command) override;
    void writeModelState(StateWriter& writer) const override;
    bool readModelState(const ChunkHeader& header, StateReader& reader) override;
    uint8_t interruptSources() const override { return kIrqSource; }
    void takeStoredLines() override;
    void mountRefused() override { mechanics.lastError = 1; }
    void diskInserted(const std::string& path) override;
    void diskTakenOut() override;

private:
    friend class D1581State;
    friend class D1581Mechanics;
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
        if (handshake.ackDelay > 0) return 0;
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
        if (activityLamp || mechanics.activityCountdown > 0) {
            shownTrack = mechanics.headTrackValue;
            shownSector = mechanics.sectorValue;
            active = true;
        } else {
            active = false;
        }
    }
    void readBusLines(bool withSrq);
    void prepareForDisk();

    D1581Memory map;
};
