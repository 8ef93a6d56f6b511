#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iec/D1541Memory.h"
#include "iec/DriveBase.h"
#include "iec/DriveCommandState.h"
#include "iec/GCRCodec.h"
#include "iec/GCRDiskSurface.h"

// A complete 1541: its own 6510 runs the drive ROM over the 1541 memory map, two VIAs join it to
// the serial bus and the disk mechanics, and a GCR surface turns the sectors of a D64 under the head
// and writes changed sectors back. The image file changes only when the drive is flushed or ejected.
class D1541 : public DriveBase, public DriveCommandState {
public:
    static constexpr uint8_t kIrqSource = 0x02;

    // Throws a runtime error when either ROM half cannot be loaded.
    D1541(int deviceNumber, const std::string& romLoPath, const std::string& romHiPath);
    ~D1541() override;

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
    std::string modelName() const override { return "1541"; }

    // ---- Drive ----
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool supportsImageType(DiskImageType type) const override { return type == DiskImageType::D64; }
    bool hasDisk() const override { return diskSurface.diskPresent; }
    void mountDisk(const std::string& path) override;
    // Clears the drive for a disk just opened: bus side, head state, and the processor unless it runs
    // from drive RAM.
    void resetForNewDisk();
    void ejectDisk() override;
    uint8_t currentTrack() const override { return uint8_t(diskSurface.trackIndex); }
    uint8_t currentSector() const override { return diskSurface.currentSector; }
    DriveModel driveModel() const override { return DriveModel::D1541; }
    // The levels last applied to VIA 1, attached or not.
    bool atnLow() const override { return lineAtnLow; }
    bool clkLow() const override { return lineClkLow; }
    bool dataLow() const override { return lineDataLow; }
    void syncBusLines() override;
    // Runs the drive for this many of its cycles. An instruction whose cycles all fit and during which
    // no device can raise or clear an interrupt flag (no timer reaches 0, no disk byte arrives) runs in
    // one step; everything else runs cycle by cycle, which is the model the fast step reproduces.
    void tick(uint32_t cycles) override {
        while (cycles > 0) {
            const bool boundary = cpuCore.cyclesLeft == 0;
            cpuCore.tick();
            cpuCore.takeElapsedCycles();
            if (boundary && cpuCore.cyclesLeft < cycles && cpuCore.cyclesLeft < quietCycles()) {
                cycles -= finishQuietInstruction();
                continue;
            }
            stepDevices(1);
            --cycles;
        }
    }
    void updateIrq() override { refreshIrq(); }
    void motorOn() override { diskSurface.motorRunning = true; }
    void motorOff() override { diskSurface.motorRunning = false; }
    bool isMotorOn() const override { return diskSurface.motorRunning; }
    void flushDisk() override;
    DriveStatus status() const override { return driveStatus; }
    bool hasVIA1() const override { return true; }
    bool hasVIA2() const override { return true; }
    DriveMemoryBase* memory() override { return &map; }
    DriveVIABase* via1() override { return &map.via1; }
    DriveVIABase* via2() override { return &map.via2; }

    // ---- Views for the menu ----
    void indicators(std::vector<IndicatorLampView>& lamps) const override;

    // ---- Called by the disk-controller VIA ----
    void stepHead(uint8_t oldPhase, uint8_t newPhase);
    void setDensity(uint8_t zone) { diskSurface.density = uint8_t(zone & 3); }
    void writeByte(uint8_t value, uint8_t ddra) { diskSurface.writeByte(value, ddra); }
    void setWriteMode(bool on) { diskSurface.setWriteMode(on); }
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
    GCRDiskSurface& surface() { return diskSurface; }
    const GCRDiskSurface& surface() const { return diskSurface; }

    int32_t mountFailed = 0;
    DriveStatus driveStatus = DriveStatus::IDLE;
    bool linesValid = false;
    bool prevLed = false;

private:
    // One cycle's device work after the processor's: both VIAs, the interrupt line, the disk, the lamp.
    void stepDevices(uint32_t n) {
        map.via1.tick(n);
        map.via2.tick(n);
        refreshIrq();
        diskSurface.advance(n);
        followLamp();
    }
    // While the lamp is lit the menu shows the head's track, and the sector it was lit on.
    void followLamp() {
        const bool led = map.via2.led;
        if (led) {
            shownTrack = uint8_t(diskSurface.trackIndex);
            if (!prevLed) shownSector = diskSurface.currentSector;
        }
        prevLed = led;
    }
    // Device cycles ahead that cannot change an interrupt flag.
    uint32_t quietCycles() const {
        const uint32_t vias = std::min(map.via1.quietCycles(), map.via2.quietCycles());
        return std::min(vias, diskSurface.quietCycles());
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
        followLamp();
        return left + 1;
    }
    void endChannel();
    void resetDriveState();
    void clearForNewDisk();
    void applyLines(bool atn, bool clk, bool data);
    bool readState(const ChunkHeader& header, StateReader& reader);

    D1541Memory map;
    GCRCodec codec;
    GCRDiskSurface diskSurface;
    std::array<uint8_t, 10> recentBytes{};
};
