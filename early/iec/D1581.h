#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iec/D1581Memory.h"
#include "iec/D1581UnsavedChanges.h"
#include "iec/DriveBase.h"
#include "iec/DriveCommandState.h"
#include "iec/FloppyControllerHost.h"

class CBMImage;

// A 1581 run at twice the machine clock: its own 6510 runs the drive ROM over the 1581 memory map,
// the CIA sits on ATN, CLK and DATA and the WD1772 asks the drive for physical sectors. A request
// (track t, side s, sector n) is D81 track-side t + 1 + 80 * s, 512-byte sector n. Sectors the drive
// writes stay in the in-memory image: nothing is ever saved back to the file, and the user is told so
// at the first write to a disk, when it is taken out and when the machine stops.
class D1581 final : public DriveBase, public DriveCommandState, public FloppyControllerHost {
public:
    static constexpr uint8_t kIrqSource = 0x08;
    // The last sector operation: succeeded, found no disk or buffer, or found no such sector.
    static constexpr int32_t kStatusDone = 0;
    static constexpr int32_t kStatusNoDisk = 1;
    static constexpr int32_t kStatusNoData = 2;

    // Throws a runtime error when the ROM cannot be loaded.
    D1581(int deviceNumber, const std::string& romPath);
    ~D1581() override;

    // ---- Bus device ----
    void reset() override;
    int onSecondaryAddress(uint8_t secondary) override;

    // ---- Drive ----
    // The saved image path is not reopened; the drive keeps the disk it has.
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    uint32_t clockMultiplier() const override { return 2; }
    bool supportsImageType(DiskImageType type) const override { return type == DiskImageType::D81; }
    bool hasDisk() const override { return mounted; }
    // A file that cannot be used leaves the drive without a disk; the disk it replaces is not saved.
    void mountDisk(const std::string& imagePath) override;
    void ejectDisk() override;
    uint8_t currentTrack() const override { return trackNumber; }
    uint8_t currentSector() const override { return sectorNumber; }
    DriveModel driveModel() const override { return DriveModel::D1581; }
    void syncBusLines() override;
    void tick(uint32_t cycles) override;
    void updateIrq() override {
        if (map.cia.irqPending() || map.fdc.intrq)
            irqLine.raise(kIrqSource);
        else
            irqLine.clear(kIrqSource);
    }
    void motorOn() override { motor = true; }
    void motorOff() override { motor = false; }
    bool isMotorOn() const override { return motor; }
    // Nothing is saved: the drive's writes live only in the image in memory.
    void flushDisk() override;
    std::string takeNotice() override;

    // ---- Floppy controller side ----
    bool readSector(int track, unsigned sector, uint8_t* buffer, uint16_t length) override;
    bool writeSector(int track, unsigned sector, const uint8_t* buffer, uint16_t length) override;
    bool isWriteProtected() const override { return writeProtected; }
    int currentSide() const override { return side & 1; }

    // ---- Views for the menu ----
    void indicators(std::vector<IndicatorLampView>& lamps) const override;

    D1581Memory& memoryMap() { return map; }
    CBMImage* diskImage() { return layout; }

    bool motor = false;
    uint8_t side = 0;
    bool ciaPrimed = false;
    bool mounted = false;
    bool writeProtected = false;
    int32_t status = kStatusDone;
    int32_t spareStatus = 0;
    uint8_t trackNumber = 17;
    uint8_t sectorNumber = 0;
    bool previousActivity = false;
    bool powerLamp = true;
    bool activityLamp = false;

protected:
    // The stored levels change only when the bus reports a different one.
    void lineChanged(BusLine line, bool asserted) override;
    void busCommand(BusCommand command) override;
    void writeModelState(StateWriter& writer) const override;
    bool readModelState(const ChunkHeader& header, StateReader& reader) override;
    uint8_t interruptSources() const override { return kIrqSource; }
    // This drive takes a 1581 chunk whatever device saved it.
    bool takesChunkOf(uint8_t device) const override {
        (void)device;
        return true;
    }
    void resumeAfterLoad() override;

private:
    // The cycles the chips can run without any of them changing the interrupt level.
    uint32_t quietCycles() { return map.quietCycles(); }
    // Everything after the processor's part of one or more cycles.
    void afterCycles(uint32_t n);
    void refreshPortInputs();
    void countDown(uint32_t n);
    void dropImage();

    D1581Memory map;
    // What the drive wrote and has not saved, and what it told of that.
    D1581UnsavedChanges unsaved;
    // What the CIA's inputs were last refreshed from (0: refresh at the next tick).
    uint32_t portInputsKey = 0;
};
