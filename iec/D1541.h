#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iec/D1541ChipPacer.h"
#include "iec/D1541Memory.h"
#include "iec/DriveInstructionStep.h"
#include "iec/GCRCodec.h"
#include "iec/GCRDrive.h"

// A complete 1541: its own 6510 runs the drive ROM over the 1541 memory map, two VIAs join it to
// the serial bus and the disk mechanics, and a GCR surface turns the sectors of a D64 under the head
// and writes changed sectors back. The image file changes only when the drive is flushed or ejected.
class D1541 : public GCRDrive {
public:
    static constexpr uint8_t kIrqSource = D1541ChipPacer::kIrqSource;

    // Throws a runtime error when either ROM half cannot be loaded. With no `romHiPath`,
    // `romLoPath` names one 16 KB image of both halves.
    D1541(int deviceNumber, const std::string& romLoPath, const std::string& romHiPath);
    ~D1541() override;

    // ---- Bus device ----
    void reset() override;
    int onSecondaryAddress(uint8_t secondary) override;

    // ---- Drive ----
    bool supportsImageType(DiskImageType type) const override {
        return type == DiskImageType::D64 || type == DiskImageType::G64;
    }
    // Clears the drive for a disk just opened: bus side, head state, and the processor unless it runs
    // from drive RAM.
    void resetForNewDisk();
    DriveModel driveModel() const override { return DriveModel::D1541; }
    // The levels last applied to VIA 1, attached or not.
    bool atnLow() const override { return lineAtnLow; }
    bool clkLow() const override { return lineClkLow; }
    bool dataLow() const override { return lineDataLow; }
    void syncBusLines() override;
    // Runs the drive for this many of its cycles. Instructions during which no chip can raise or
    // clear an interrupt flag (no timer reaches 0, no disk byte arrives) only count, with the VIAs
    // and the disk catching up at once; everything else runs cycle by cycle, which is the model the
    // fast steps reproduce.
    void tick(uint32_t cycles) override { DriveInstructionStep::runTrailing(chips, cpuCore, cycles); }
    void updateIrq() override { chips.refreshIrq(); }

    // ---- Views for the menu ----
    void indicators(std::vector<IndicatorLampView>& lamps) const override;

    // ---- Called by the disk-controller VIA ----
    // A byte the processor took from the disk controller; the last ten, when they are a sector
    // header, give the track and sector shown for the drive.
    void noteByteRead(uint8_t value);
    bool ledOn() const { return map.via2.led; }
    D1541Memory& memoryMap() { return map; }
    D1541VIA& serialVia() { return map.via1; }
    D1541VIA& diskVia() { return map.via2; }

    int32_t mountFailed = 0;
    bool linesValid = false;
    // Both VIAs, the disk and the lamp, run against the processor.
    D1541ChipPacer chips;

protected:
    void lineChanged(BusLine line, bool asserted) override;
    void busCommand(BusCommand command) override;
    void writeModelState(StateWriter& writer) const override;
    bool readModelState(const ChunkHeader& header, StateReader& reader) override;
    uint8_t interruptSources() const override { return kIrqSource; }
    void resumeAfterLoad() override;
    void takeStoredLines() override;
    void mountRefused() override { mountFailed = 1; }
    void diskInserted(const std::string& path) override;
    void diskTakenOut() override;

private:
    friend class D1541State;

    void endChannel();
    void resetDriveState();
    void clearForNewDisk();
    void applyLines(bool atn, bool clk, bool data);

    D1541Memory map;
    GCRCodec codec;
    std::array<uint8_t, 10> recentBytes{};
};
