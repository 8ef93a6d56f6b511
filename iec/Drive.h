#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "iec/Disk.h"
#include "iec/DiskImageType.h"
#include "iec/DriveTypes.h"
#include "iec/Peripheral.h"

class CBMImage;
class CPU;
class DriveCIABase;
class DriveFDCBase;
class DriveMemoryBase;
class DriveVIABase;
class StateReader;
class StateWriter;
struct ChunkHeader;

// The common base of the disk drives on the serial bus: what the media manager, the bus clocking,
// the menu and the monitor use of every model. Models answer the operations that concern chips or
// mechanics they have; the defaults are those of a drive without them.
class Drive : public Peripheral {
public:
    ~Drive() override;

    bool isDrive() const override { return true; }
    Drive* asDrive() override { return this; }

    // The newest version of a drive's chunk this program writes and reads.
    static constexpr uint32_t kStateVersion = 3;
    virtual void saveState(StateWriter& writer) const { (void)writer; }
    virtual bool loadState(const ChunkHeader& header, StateReader& reader);
    // Drive cycles per machine cycle where the bus clocks drives in whole multiples (1541 and 1571:
    // 1, 1581: 2).
    virtual uint32_t clockMultiplier() const { return 1; }
    // The drive's own clock: 1000000 Hz for the 1541 and 1571, 2000000 Hz for the 1581.
    virtual double clockHz() const { return 1000000.0; }
    virtual bool supportsImageType(DiskImageType type) const { return type == DiskImageType::D64; }
    virtual bool hasDisk() const = 0;
    // Opens the image at the path itself; a failure leaves the drive without a disk.
    virtual void mountDisk(const std::string& path) { (void)path; }
    // Writes the disk back and takes it out; a disk whose save fails stays in the drive.
    virtual void ejectDisk() = 0;
    virtual uint8_t currentTrack() const { return 0; }
    virtual uint8_t currentSector() const { return 0; }
    virtual DriveModel driveModel() const = 0;
    virtual std::string mountedImagePath() const = 0;
    virtual bool atnLow() const { return false; }
    virtual bool clkLow() const { return false; }
    virtual bool dataLow() const { return false; }
    virtual bool srqLow() const { return false; }
    // Re-reads the bus lines into the drive's interface chip.
    virtual void syncBusLines() = 0;
    // Runs the drive for this many of its own cycles.
    virtual void tick(uint32_t cycles) = 0;
    // True when the drive may run behind the machine and catch up whenever the machine next touches
    // the bus: its outputs reach the machine only through the ATN, CLK and DATA levels CIA2 reads,
    // never through SRQ.
    virtual bool runsDeferred() const { return false; }
    virtual void updateIrq() {}
    virtual void motorOn() {}
    virtual void motorOff() {}
    virtual bool isMotorOn() const { return false; }
    // Writes modified disk data back to the image file; a failed save keeps the data marked modified.
    virtual void flushDisk() = 0;
    // Forgets what was written onto the disk since it was last flushed: the image's own content comes
    // back under the head, which keeps its place.
    virtual void discardSurfaceWrites() {}
    // What the drive has told standard error since it was last asked, for the menu; empty when
    // there is nothing.
    virtual std::string takeNotice() { return {}; }
    virtual DriveStatus status() const { return DriveStatus::IDLE; }
    virtual CPU* cpu() { return nullptr; }
    // The model's chips; none for a drive without them.
    virtual DriveChips chips() const { return {}; }
    virtual DriveBusSnapshot debugSnapshot() const;
    virtual bool modelFlag() const { return true; }

    // Opens the image by its extension, checks that this model takes it and mounts it; false, after a
    // message on standard error, when the image cannot be used (the drive keeps what it had).
    virtual bool loadDisk(const std::string& path);
    // Counts down the command-level acknowledge delay and releases DATA when it ends.
    void tickAckDelay(uint32_t cycles) {
        if (ackDelay > 0) countAckDelay(cycles);
    }

    int32_t loadResult = 0;
    int32_t diskLoaded = 0;
    DriveIECMode mode = DriveIECMode::IDLE;
    std::unique_ptr<Disk> image;
    int32_t secondaryAddress = -1;
    bool waitingForAck = false;
    int32_t ackEdgeCountdown = 0;
    bool swallowFalling = false;
    bool waitingForClkRelease = false;
    bool prevClkLevel = true;
    bool ackHold = false;
    bool byteAckHold = false;
    int32_t ackDelay = 0;
    std::deque<uint8_t> talkQueue;

protected:
    // The byte-level handshake and command-level state back to idle (the lines are left alone).
    void resetHandshake();
    // CLK, DATA and SRQ released; the bus told that nobody talks or listens.
    void releaseBusLines();
    // Saves a modified disk to its file; a failed save keeps the disk marked modified and says so.
    // True when nothing is left unsaved.
    bool saveModifiedDisk(Disk* disk, const std::string& path) const;
    // The image for a mount, with the disk it replaces (`current`) written back first; null when the
    // file cannot be used or the old disk could not be saved (then it stays in the drive).
    std::unique_ptr<Disk> openReplacementImage(const std::string& path, CBMImage*& layout, Disk* current);
    // The model's answer to an eject whose flush failed: the disk stays in.
    bool keepsUnsavedDisk(const Disk* disk) const;
    // All or nothing: the drive's own chunk is kept aside first and read back when `read` fails on
    // any field, so a refused chunk leaves the drive as it was.
    bool loadWholeChunk(const ChunkHeader& header, StateReader& reader,
                        const std::function<bool(const ChunkHeader&, StateReader&)>& read);

private:
    void countAckDelay(uint32_t cycles);

    // The image loadDisk has just read and checked, for the mount that follows to take rather than
    // read and check the file a second time.
    std::unique_ptr<Disk> checkedImage;
    std::string checkedPath;
};
