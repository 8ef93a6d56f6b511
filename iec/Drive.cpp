#include "iec/Drive.h"

#include <iostream>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/CBMImage.h"
#include "iec/DiskFactory.h"
#include "iec/G64.h"

Drive::~Drive() = default;

bool Drive::loadState(const ChunkHeader& header, StateReader& reader) {
    (void)header;
    (void)reader;
    return false;
}

DriveBusSnapshot Drive::debugSnapshot() const {
    DriveBusSnapshot snapshot;
    snapshot.atnLow = atnLow();
    snapshot.clkLow = clkLow();
    snapshot.dataLow = dataLow();
    snapshot.srqLow = srqLow();
    snapshot.atnOut = atnOut;
    snapshot.clkOut = clkOut;
    snapshot.dataOut = dataOut;
    snapshot.srqOut = srqOut;
    snapshot.mode = mode;
    snapshot.listening = listening;
    snapshot.talking = talking;
    snapshot.secondaryAddress = secondaryAddress;
    snapshot.shift = shift;
    snapshot.bits = bits;
    snapshot.waitingForAck = waitingForAck;
    snapshot.ackEdgeCountdown = ackEdgeCountdown;
    snapshot.swallowFalling = swallowFalling;
    snapshot.waitingForClkRelease = waitingForClkRelease;
    snapshot.prevClkLevel = prevClkLevel;
    snapshot.ackHold = ackHold;
    snapshot.byteAckHold = byteAckHold;
    snapshot.ackDelay = ackDelay;
    snapshot.talkQueueLength = talkQueue.size();
    return snapshot;
}

bool Drive::loadDisk(const std::string& path) {
    const DiskImageType type = DiskFactory::typeFromExtension(path);
    if (!supportsImageType(type)) {
        loadResult = 1;
        diskLoaded = 0;
        std::cerr << "Drive: format not supported for '" << path << "'\n";
        return false;
    }
    std::unique_ptr<Disk> opened = DiskFactory::makeImage(type);
    if (!opened) {
        loadResult = 1;
        diskLoaded = 0;
        std::cerr << "Drive: no disk implementation for '" << path << "'\n";
        return false;
    }
    if (!opened->load(path)) {
        loadResult = 3;
        diskLoaded = 0;
        std::cerr << "Drive: failed to load disk image '" << path << "'\n";
        return false;
    }
    checkedImage = std::move(opened);
    checkedPath = path;
    mountDisk(path);
    opened = std::move(checkedImage);
    checkedPath.clear();
    // The model may still refuse (an old disk that cannot be saved stays).
    if (!hasDisk() || mountedImagePath() != path) {
        loadResult = 3;
        diskLoaded = 0;
        return false;
    }
    image = std::move(opened);
    loadResult = 0;
    diskLoaded = 1;
    return true;
}

void Drive::countAckDelay(uint32_t cycles) {
    for (uint32_t i = 0; i < cycles && ackDelay > 0; ++i) {
        if (--ackDelay == 0) {
            setData(false);
            byteAckHold = false;
        }
    }
}

void Drive::resetHandshake() {
    ackEdgeCountdown = 0;
    swallowFalling = false;
    waitingForClkRelease = false;
    prevClkLevel = true;
    ackHold = false;
    waitingForAck = false;
    byteAckHold = false;
    ackDelay = 0;
    listening = talking = false;
    secondaryAddress = 255;
    shift = 0;
    bits = 0;
    talkQueue.clear();
    mode = DriveIECMode::IDLE;
}

bool Drive::saveModifiedDisk(Disk* disk, const std::string& path) const {
    if (disk == nullptr || path.empty() || !disk->modified) return true;
    if (disk->save(path)) {
        disk->modified = false;
        return true;
    }
    std::cerr << "Drive " << deviceNumber << ": unable to save '" << path << "'; the changes stay in the drive\n";
    return false;
}

std::unique_ptr<Disk> Drive::openReplacementImage(const std::string& path, CBMImage*& layout, Disk* current) {
    std::unique_ptr<Disk> opened;
    if (checkedImage && path == checkedPath) {
        // Taken as DiskFactory::openLayoutImage would give it: an image with a sector layout, or a G64.
        opened = std::move(checkedImage);
        layout = dynamic_cast<CBMImage*>(opened.get());
        if (layout == nullptr && dynamic_cast<G64*>(opened.get()) == nullptr) return nullptr;
    } else {
        opened = DiskFactory::openLayoutImage(path, layout);
    }
    if (!opened) return nullptr;
    if (hasDisk()) {
        flushDisk();
        if (keepsUnsavedDisk(current)) return nullptr;
    }
    return opened;
}

bool Drive::keepsUnsavedDisk(const Disk* disk) const {
    if (disk == nullptr || !disk->modified) return false;
    std::cerr << "Drive " << deviceNumber << ": the disk stays in the drive until it can be saved\n";
    return true;
}

bool Drive::loadWholeChunk(const ChunkHeader& header, StateReader& reader,
                           const std::function<bool(const ChunkHeader&, StateReader&)>& read) {
    StateWriter before;
    before.beginFile();
    saveState(before);
    if (reader.readChunk(header, [&] { return read(header, reader); })) return true;
    StateReader restore;
    restore.loadBuffer(before.buffer());
    ChunkHeader saved;
    if (restore.readHeader() && restore.nextChunk(saved)) restore.readChunk(saved, [&] { return read(saved, restore); });
    return false;
}

void Drive::releaseBusLines() {
    setClk(false);
    setData(false);
    setSrq(0);
    if (bus != nullptr) bus->endTalkAndListen();
}
