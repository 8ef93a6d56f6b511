#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "iec/D1581Memory.h"
#include "iec/Drive.h"
#include "iec/DriveCommandState.h"
#include "iec/FloppyControllerHost.h"
#include "iec/IDriveIndicatorView.h"
#include "iec/IDrivePositionView.h"
#include "iec/IDriveUiView.h"

class CBMImage;

// A 1581 run at twice the machine clock: its own 6510 runs the drive ROM over the 1581 memory map,
// the CIA sits on ATN, CLK and DATA and the WD1772 asks the drive for physical sectors. A request
// (track t, side s, sector n) is D81 track-side t + 1 + 80 * s, 512-byte sector n. Sectors the drive
// writes stay in the in-memory image: nothing is ever saved back to the file, and the user is told so
// at the first write to a disk, when it is taken out and when the machine stops.
class D1581 final : public Drive,
                    public DriveCommandState,
                    public FloppyControllerHost,
                    public IDriveIndicatorView,
                    public IDrivePositionView,
                    public IDriveUiView {
public:
    static constexpr uint8_t kIrqSource = 0x08;
    static constexpr uint32_t kPayloadVersion = 1;
    // The last sector operation: succeeded, found no disk or buffer, or found no such sector.
    static constexpr int32_t kStatusDone = 0;
    static constexpr int32_t kStatusNoDisk = 1;
    static constexpr int32_t kStatusNoData = 2;

    // Throws a runtime error when the ROM cannot be loaded.
    D1581(int deviceNumber, const std::string& romPath);
    ~D1581() override;

    // ---- Bus device ----
    void atnChanged(bool asserted) override;
    void clkChanged(bool asserted) override;
    void dataChanged(bool asserted) override;
    void reset() override;
    bool srqAsserted() override { return srqOutput; }
    void setSrqOutput(uint8_t value) override { srqOutput = value != 0; }
    void onListen() override;
    void onUnlisten() override;
    void onTalk() override;
    void onUntalk() override;
    int onSecondaryAddress(uint8_t secondary) override;
    const std::string& imagePath() const override { return path; }
    std::string modelName() const override { return "1581"; }

    // ---- Drive ----
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    uint32_t clockMultiplier() const override { return 2; }
    // Alone on the bus it may run behind the machine: tick handles any count exactly.
    bool runsDeferred() const override { return true; }
    bool supportsImageType(DiskImageType type) const override { return type == DiskImageType::D81; }
    bool hasDisk() const override { return mounted; }
    void mountDisk(const std::string& imagePath) override;
    void ejectDisk() override;
    uint8_t currentTrack() const override { return trackNumber; }
    uint8_t currentSector() const override { return sectorNumber; }
    DriveModel driveModel() const override { return DriveModel::D1581; }
    std::string mountedImagePath() const override { return mounted ? path : std::string(); }
    bool atnLow() const override;
    bool clkLow() const override;
    bool dataLow() const override;
    bool srqLow() const override { return srqOutput; }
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
    bool hasCIA() const override { return true; }
    bool hasFDC() const override { return true; }
    CPU* cpu() override { return &processor; }
    DriveMemoryBase* memory() override { return &map; }
    DriveCIABase* cia() override { return &map.cia; }
    DriveFDCBase* fdc() override { return &map.fdc; }

    // ---- Floppy controller side ----
    bool readSector(int track, unsigned sector, uint8_t* buffer, uint16_t length) override;
    bool writeSector(int track, unsigned sector, const uint8_t* buffer, uint16_t length) override;
    bool isWriteProtected() const override { return writeProtected; }
    int currentSide() const override { return side & 1; }

    // ---- Views for the menu ----
    void indicators(std::vector<IndicatorLampView>& lamps) const override;
    bool hasPosition() const override { return true; }
    int track() const override { return shownTrack + 1; }
    int sector() const override { return shownSector; }

    D1581Memory& memoryMap() { return map; }
    const IRQLine& interruptLine() const { return irqLine; }
    CBMImage* diskImage() { return layout; }

    bool motor = false;
    uint8_t side = 0;
    // Stored bus lines, true = asserted, and the drive's own SRQ output.
    bool atnAsserted = false;
    bool clkAsserted = false;
    bool dataAsserted = false;
    bool srqOutput = false;
    bool ciaPrimed = false;
    std::string path;
    bool mounted = false;
    bool writeProtected = false;
    int32_t status = kStatusDone;
    int32_t spareStatus = 0;
    uint8_t trackNumber = 17;
    uint8_t sectorNumber = 0;
    uint8_t shownTrack = 17;
    uint8_t shownSector = 0;
    bool previousActivity = false;
    bool powerLamp = true;
    bool activityLamp = false;

private:
    // The cycles the chips can run without any of them changing the interrupt level.
    uint32_t quietCycles() { return map.quietCycles(); }
    // Everything after the processor's part of one or more cycles.
    void afterCycles(uint32_t n);
    void refreshPortInputs();
    void countDown(uint32_t n);
    void dropImage();
    // Says on standard error, and keeps for the menu, that the disk's changes are not saved.
    void tellChangesNotSaved();
    void forgetChanges();
    bool readState(const ChunkHeader& header, StateReader& reader);

    CPU processor;
    D1581Memory map;
    IRQLine irqLine;
    std::unique_ptr<Disk> disk;
    CBMImage* layout = nullptr;
    // The disk was written since it went in; the machine's stop was told of it after the last write.
    bool unsavedWrites = false;
    bool stopToldSinceLastWrite = false;
    std::string notice;
    // What the CIA's inputs were last refreshed from (0: refresh at the next tick).
    uint32_t portInputsKey = 0;
};
