#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "diagnostics/FileIdentity.h"
#include "iec/Disk.h"
#include "iec/DiskImageType.h"
#include "iec/DriveHandshake.h"
#include "iec/DriveTypes.h"
#include "iec/Peripheral.h"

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
    static constexpr uint32_t kStateVersion = 4;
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
    virtual std::string takeNotice() { return std::exchange(notice, std::string()); }
    virtual DriveStatus status() const { return DriveStatus::IDLE; }
    virtual CPU* cpu() { return nullptr; }
    // The model's chips; none for a drive without them.
    virtual DriveChips chips() const { return {}; }
    virtual DriveBusSnapshot debugSnapshot() const;
    virtual bool modelFlag() const { return true; }

    // Opens the image by its extension, checks that this model takes it and mounts it; false, with
    // the reason in diskRefusal, when the image cannot be used (the drive keeps what it had).
    virtual bool loadDisk(const std::string& path);
    // Counts down the command-level acknowledge delay and releases DATA when it ends.
    void tickAckDelay(uint32_t cycles) {
        if (handshake.ackDelay > 0 && handshake.elapse(cycles)) {
            setData(false);
            handshake.byteAckHold = false;
        }
    }

    int32_t loadResult = 0;
    int32_t diskLoaded = 0;
    // The image loadDisk has just read and checked, held only while the mount that follows takes it,
    // so that the file is read and checked once.
    std::unique_ptr<Disk> checkedImage;
    std::string checkedPath;
    // The image of the disk last taken out, of the kind `spareKind`: the next disk of that kind is read
    // into its blocks. An image is up to 800 KB, and fresh blocks of that size are faulted in page by
    // page, most of what a swap costs where disks change by the thousand (the fuzz target).
    std::unique_ptr<Disk> spareImage;
    DiskImageType spareKind = DiskImageType::Other;
    // The image file as the drive last read or saved it: a file written by someone else since is
    // not written over.
    FileIdentity diskFileSeen;
    // What the drive said about its disk since takeNotice was last asked.
    std::string notice;
    // Why the last disk the drive was given (a load or a mount) did not go in, one line ("Error: ...
    // (path)") that nobody has printed yet: whoever asked for the disk reports it. Empty after a disk
    // that went in.
    std::string diskRefusal;
    int32_t secondaryAddress = -1;
    DriveHandshake handshake;

protected:
    // The byte-level handshake and command-level state back to idle (the lines are left alone).
    void resetHandshake();
    // CLK, DATA and SRQ released; the bus told that nobody talks or listens.
    void releaseBusLines();
};
