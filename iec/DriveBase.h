#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cpu/CPU.h"
#include "cpu/CpuStateCodec.h"
#include "cpu/IRQLine.h"
#include "iec/Drive.h"
#include "iec/DriveBusHooks.h"
#include "iec/IDriveIndicatorView.h"
#include "iec/IDrivePositionView.h"
#include "iec/IDriveUiView.h"

class CBMImage;
class DriveMemoryBase;

// What the 1541, 1571 and 1581 have alike: a 6510 of their own on the model's memory map with one
// interrupt line, the chips the monitor and menu reach, the image in the drive and its path (mount,
// flush, eject), the ATN, CLK and DATA levels last taken from the bus and the drive's SRQ output,
// the track and sector the menu shows, the drive's state chunk, and running behind the machine. A
// model adds its chips, its mechanics and what it does with the lines; it answers the hooks below.
class DriveBase : public DriveBusHooks, public IDriveIndicatorView, public IDrivePositionView, public IDriveUiView {
public:
    ~DriveBase() override;

    // ---- Bus device: the lines and the commands reach the model through DriveBusHooks ----
    bool srqAsserted() override { return srqLowFlag; }
    void setSrqOutput(uint8_t value) override { srqLowFlag = value != 0; }
    const std::string& imagePath() const override { return mountedPath; }
    std::string modelName() const override;

    // ---- Drive ----
    // The chunk: tag, version, device number, then the model's fields. A chunk for another device,
    // or one the model refuses on any field, leaves the drive as it was.
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    // One answer for the bus side and the menu.
    bool hasDisk() const override = 0;
    // The new image is opened first: a file that cannot be used leaves the old disk in the drive. The
    // old disk is written back before it leaves; if that fails it stays, with its changes.
    void mountDisk(const std::string& path) override;
    void ejectDisk() override;
    void flushDisk() override;
    std::string mountedImagePath() const override { return hasDisk() ? mountedPath : std::string(); }
    // The levels on the bus while attached; those last taken in when not.
    bool atnLow() const override;
    bool clkLow() const override;
    bool dataLow() const override;
    bool srqLow() const override { return srqLowFlag; }
    // Every model runs behind the machine and catches up when the machine next touches the lines:
    // its outputs reach the machine only through the levels CIA2 reads (the 1581's SRQ moves only
    // while its CIA shifts out, which a C64 cannot clock in; such edges arrive when it catches up).
    bool runsDeferred() const override { return true; }
    CPU* cpu() override { return &cpuCore; }
    DriveChips chips() const override { return modelChips; }

    // ---- Views for the menu ----
    bool hasPosition() const override { return true; }
    int track() const override { return shownTrack + 1; }
    int sector() const override { return shownSector; }

    CPU& processor() { return cpuCore; }
    const IRQLine& interruptLine() const { return irqLine; }
    Disk* disk() { return mountedImage.get(); }

    bool lineAtnLow = false;
    bool lineClkLow = false;
    bool lineDataLow = false;
    bool srqLowFlag = false;
    uint8_t shownTrack = 17;
    uint8_t shownSector = 0;

protected:
    // Version 2 adds the instruction in progress of the processor and, for the 1541, the head's
    // travel, the write logic, the written tracks and the cycles the chips run behind or ahead.
    // Version 3 adds the interrupt line's sources after the model's fields.
    static constexpr uint32_t kChunkVersion = kStateVersion;
    // The version of the chunk being read (readModelState reads a version 1 chunk's fields only).
    uint32_t loadingVersion = kChunkVersion;
    CpuStateCodec::InstructionBlock instructionBlock() const {
        return loadingVersion >= 2 ? CpuStateCodec::InstructionBlock::Present : CpuStateCodec::InstructionBlock::Absent;
    }

    // `chunkTag` names the model's state chunk.
    DriveBase(int device, const char* chunkTag);
    // Puts the processor on the model's memory map and its interrupt line and names the chips; the
    // map must already know the drive.
    void wireProcessor(DriveMemoryBase& map, const DriveChips& chipsOfModel);

    // ---- The model's hooks (with lineChanged and busCommand of DriveBusHooks) ----
    // The model's fields of the chunk, after the device number.
    virtual void writeModelState(StateWriter& writer) const = 0;
    virtual bool readModelState(const ChunkHeader& header, StateReader& reader) = 0;
    // A chunk saved by this device number.
    virtual bool takesChunkOf(uint8_t device) const { return device == uint8_t(deviceNumber); }
    // The interrupt line's sources the model's chips drive (a saved line holds no others).
    virtual uint8_t interruptSources() const = 0;
    // After a chunk was taken: the chips given the line levels the chunk stored, SRQ driven as saved,
    // the interrupt recomputed.
    virtual void resumeAfterLoad();
    // The line levels the chunk stored (the drive's view of the bus) handed to the chips that keep
    // no copy of their own in it. The bus is not read: while a state loads it holds what the drives
    // not loaded yet leave on it, and the saved machine saw the levels its chunks hold.
    virtual void takeStoredLines() {}
    // A mount whose image could not be used or whose old disk could not be saved.
    virtual void mountRefused() {}
    // The image is held (`layout`, `mountedPath`): the model clears itself for a new disk and puts it in.
    virtual void diskInserted(const std::string& path) { (void)path; }
    // The image was written back and let go; the model takes the disk out of its mechanics.
    virtual void diskTakenOut() {}
    // Before a flush saves the image: what the mechanics hold back is written into it.
    virtual void writeBackMedium() {}

    // Writes the disk back and lets go of the image; false, with everything kept, when the disk has
    // changes that could not be saved.
    bool releaseImage();
    void holdImage(std::unique_ptr<Disk> opened, CBMImage* openedLayout, const std::string& path);

    CPU cpuCore;
    IRQLine irqLine;
    std::unique_ptr<Disk> mountedImage;
    CBMImage* layout = nullptr;
    std::string mountedPath;

private:
    bool readChunk(const ChunkHeader& header, StateReader& reader);

    const char* tag;
    DriveChips modelChips;
};
