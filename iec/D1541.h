#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iec/D1541Memory.h"
#include "iec/DriveInstructionStep.h"
#include "iec/GCRCodec.h"
#include "iec/GCRDrive.h"

// A complete 1541: its own 6510 runs the drive ROM over the 1541 memory map, two VIAs join it to
// the serial bus and the disk mechanics, and a GCR surface turns the sectors of a D64 under the head
// and writes changed sectors back. The image file changes only when the drive is flushed or ejected.
class D1541 : public GCRDrive {
public:
    static constexpr uint8_t kIrqSource = 0x02;

    // Throws a runtime error when either ROM half cannot be loaded.
    D1541(int deviceNumber, const std::string& romLoPath, const std::string& romHiPath);
    ~D1541() override;

    // ---- Bus device ----
    void reset() override;
    int onSecondaryAddress(uint8_t secondary) override;

    // ---- Drive ----
    bool supportsImageType(DiskImageType type) const override { return type == DiskImageType::D64; }
    // Clears the drive for a disk just opened: bus side, head state, and the processor unless it runs
    // from drive RAM.
    void resetForNewDisk();
    DriveModel driveModel() const override { return DriveModel::D1541; }
    // The levels last applied to VIA 1, attached or not.
    bool atnLow() const override { return lineAtnLow; }
    bool clkLow() const override { return lineClkLow; }
    bool dataLow() const override { return lineDataLow; }
    void syncBusLines() override;
    // Runs the drive for this many of its cycles. An instruction whose cycles all fit and during which
    // no device can raise or clear an interrupt flag (no timer reaches 0, no disk byte arrives) runs in
    // one step; everything else runs cycle by cycle, which is the model the fast step reproduces.
    void tick(uint32_t cycles) override { DriveInstructionStep::run(*this, cpuCore, cycles); }
    void updateIrq() override { refreshIrq(); }

    // ---- Views for the menu ----
    void indicators(std::vector<IndicatorLampView>& lamps) const override;

    // ---- Called by the disk-controller VIA ----
    // A byte the processor took from the disk controller; the last ten, when they are a sector
    // header, give the track and sector shown for the drive.
    void noteByteRead(uint8_t value);

    void refreshIrq() {
        if (map.via1.irqActive() || map.via2.irqActive())
            irqLine.raise(kIrqSource);
        else
            irqLine.clear(kIrqSource);
    }
    bool ledOn() const { return map.via2.led; }
    D1541Memory& memoryMap() { return map; }
    D1541VIA& serialVia() { return map.via1; }
    D1541VIA& diskVia() { return map.via2; }

    int32_t mountFailed = 0;
    bool linesValid = false;

protected:
    void lineChanged(BusLine line, bool asserted) override;
    void busCommand(BusCommand command) override;
    void writeModelState(StateWriter& writer) const override;
    bool readModelState(const ChunkHeader& header, StateReader& reader) override;
    void resumeAfterLoad() override;
    void mountRefused() override { mountFailed = 1; }
    void diskInserted(const std::string& path) override;
    void diskTakenOut() override;

private:
    friend class DriveInstructionStep;

    // One cycle's device work after the processor's: both VIAs, the interrupt line, the disk, the
    // lamp. The processor counts one cycle per drive cycle.
    uint32_t afterCycles(uint32_t processorCycles) {
        (void)processorCycles;
        map.via1.tick(1);
        map.via2.tick(1);
        refreshIrq();
        diskSurface.advance(1);
        followLamp(map.via2.led);
        return 1;
    }
    // Device cycles ahead, within the `cycles` owed, that cannot change an interrupt flag.
    uint32_t quietCycles(uint32_t cycles) const {
        const uint32_t vias = std::min(map.via1.quietCycles(), map.via2.quietCycles());
        return std::min({cycles, vias, diskSurface.quietCycles()});
    }
    // The rest of an instruction that has just started, when quietCycles() covers all its cycles: the
    // interrupt level every cycle of it would see is the one after its own register accesses, so its
    // sample takes that level now and the devices count all its cycles at once. Returns its cycles.
    uint32_t finishQuietInstruction() {
        const uint32_t left = cpuCore.cyclesLeft;
        refreshIrq();
        if (cpuCore.samplePoint < left) cpuCore.samplePointReached();
        cpuCore.cyclesLeft = 0;
        cpuCore.totalCycles += left;
        cpuCore.takeElapsedCycles();
        map.via1.skipQuiet(left + 1);
        map.via2.skipQuiet(left + 1);
        diskSurface.advance(left + 1);
        followLamp(map.via2.led);
        return left + 1;
    }
    void endChannel();
    void resetDriveState();
    void clearForNewDisk();
    void applyLines(bool atn, bool clk, bool data);

    D1541Memory map;
    GCRCodec codec;
    std::array<uint8_t, 10> recentBytes{};
};
