/*
 * Carries what the drive models have in common: the processor wiring, the saved-state chunk and
 * the life of the mounted image. A chunk is checked for its tag, read under a guard, and only then
 * are lines and interrupts brought back in step. A disk goes in through holdImage and then
 * diskInserted; it comes out through a flush and releaseImage, which can refuse. The image, its
 * layout pointer, path and file identity change together.
 */
#include "iec/DriveBase.h"

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/CBMImage.h"
#include "iec/DiskFactory.h"
#include "iec/DriveChunkGuard.h"
#include "iec/DriveMedia.h"
#include "iec/DriveMemoryBase.h"

DriveBase::DriveBase(int device, const char* chunkTag) : tag(chunkTag) { deviceNumber = device; }

DriveBase::~DriveBase() = default;

// Bus levels are true when high, so they are inverted; without a bus the drive's stored flags
// answer.
bool DriveBase::atnLow() const { return bus != nullptr ? !bus->atnLevel : lineAtnLow; }
bool DriveBase::clkLow() const { return bus != nullptr ? !bus->clkLevel : lineClkLow; }
bool DriveBase::dataLow() const { return bus != nullptr ? !bus->dataLevel : lineDataLow; }

std::string DriveBase::modelName() const {
    switch (driveModel()) {
        case DriveModel::D1541: return "1541";
        case DriveModel::D1571: return "1571";
        case DriveModel::D1581: return "1581";
        case DriveModel::None: break;
    }
    return {};
}

// Only the map's address is kept, so the map must live as long as the processor uses it.
void DriveBase::wireProcessor(DriveMemoryBase& map, const DriveChips& chipsOfModel) {
    cpuCore.bus = &map;
    cpuCore.irqLine = &irqLine;
    modelChips = chipsOfModel;
}

// The order of the fields is the order readChunk reads them in, and the version goes first because
// it decides what follows.
void DriveBase::saveState(StateWriter& writer) const {
    writer.beginChunk(tag);
    writer.writeU32(kChunkVersion);
    writer.writeU8(uint8_t(deviceNumber));
    writeModelState(writer);
    writer.writeU8(irqLine.sourceMask);
    writer.endChunk();
}

bool DriveBase::readChunk(const ChunkHeader& header, StateReader& reader) {
    uint32_t version = 0;
    uint8_t device = 0;
    if (!reader.readU32(version) || version < 1 || version > kChunkVersion || !reader.readU8(device)) return false;
    if (!takesChunkOf(device)) return reader.refuse("device number", "is another drive's");
    // Set only while the model reads its part, so that it can tell an older layout, then put back
    // to the current version whether or not the read succeeded.
    loadingVersion = version;
    bool ok = readModelState(header, reader);
    loadingVersion = kChunkVersion;
    // The line may lag the chips by part of an instruction (it follows them when the processor
    // reaches one), so it is kept as it stood; an older chunk has it as the chips drive it now.
    uint8_t line = 0;
    if (ok && version >= 3) {
        // A bit outside the model's own sources is refused: with sources 0x03, a stored 0x04
        // fails.
        ok = reader.readU8(line) && ((line & ~interruptSources()) == 0 || reader.refuse("interrupt line's sources", line));
        if (ok) {
            // Clearing all sources first makes the mask exactly the stored one, since raise only
            // adds.
            irqLine.clear(0xFF);
            irqLine.raise(line);
        }
    } else if (ok) {
        updateIrq();
    }
    return ok;
}

bool DriveBase::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs(tag)) return reader.refuse("drive model", "is not the drive's on the bus");
    // A chunk that fails returns here, before resumeAfterLoad can act on the bus.
    if (!DriveChunkGuard::loadWhole(*this, header, reader, [this](const ChunkHeader& h, StateReader& r) { return readChunk(h, r); }))
        return false;
    resumeAfterLoad();
    return true;
}

void DriveBase::resumeAfterLoad() {
    takeStoredLines();
    setSrq(srqLowFlag ? 1 : 0);
    updateIrq();
}

// The new image is opened and checked before the held one is replaced, so a refusal returns with
// the image members unassigned. The model hears of the disk only once they are set.
void DriveBase::mountDisk(const std::string& path) {
    CBMImage* openedLayout = nullptr;
    std::unique_ptr<Disk> opened = DriveMedia::openReplacement(*this, path, openedLayout, mountedImage.get());
    if (!opened) {
        mountRefused();
        return;
    }
    holdImage(std::move(opened), openedLayout, path);
    diskInserted(path);
}

void DriveBase::flushDisk() {
    // Has to come before the save, or data still on the medium would miss the file.
    writeBackMedium();
    DriveMedia::saveModified(*this, mountedImage.get(), mountedPath);
}

void DriveBase::ejectDisk() {
    if (releaseImage()) diskTakenOut();
}

// False means unsaved changes remain after the flush; the image then stays mounted and ejectDisk
// does not report it taken out.
bool DriveBase::releaseImage() {
    flushDisk();
    if (DriveMedia::keepsUnsaved(*this, mountedImage.get())) return false;
    // The image kind is derived from the path, so this must run before the path is cleared.
    DriveMedia::keepSpare(*this, std::move(mountedImage), DiskFactory::typeFromExtension(mountedPath));
    layout = nullptr;
    mountedPath.clear();
    diskFileSeen = FileIdentity();
    return true;
}

void DriveBase::holdImage(std::unique_ptr<Disk> opened, CBMImage* openedLayout, const std::string& path) {
    mountedImage = std::move(opened);
    layout = openedLayout;
    mountedPath = path;
    // Recorded at mounting, so that a later change to the file by someone else can be noticed.
    diskFileSeen = FileIdentity::of(path);
}
