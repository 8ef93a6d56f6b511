#include "iec/GCRDiskSurface.h"

#include <algorithm>
#include <stdexcept>

#include "iec/CBMImage.h"
#include "iec/GCRCodec.h"
#include "iec/GCRHeadPort.h"

namespace {

void append(GCRDiskSurface::Track& track, uint8_t value, size_t count, uint8_t sync, uint8_t tag) {
    track.bytes.insert(track.bytes.end(), count, value);
    track.sync.insert(track.sync.end(), count, sync);
    track.tags.insert(track.tags.end(), count, tag);
}

void appendGcr(GCRDiskSurface::Track& track, const uint8_t* plain, size_t count, uint8_t tag) {
    const size_t before = track.bytes.size();
    GCRCodec::encode(plain, count, track.bytes);
    const size_t added = track.bytes.size() - before;
    track.sync.insert(track.sync.end(), added, 0);
    track.tags.insert(track.tags.end(), added, tag);
}

}  // namespace

GCRDiskSurface::GCRDiskSurface(int sides) : cache(size_t(kTracks * std::clamp(sides, 1, 2))) {}

bool GCRDiskSurface::canWrite() const { return motorRunning && diskPresent && image != nullptr && !writeProtect; }

bool GCRDiskSurface::anyDirty() const {
    return std::any_of(cache.begin(), cache.end(), [](const Track& t) { return t.valid && t.dirty; });
}

void GCRDiskSurface::buildTrack(int trackNumber, Track& track) const {
    track.bytes.clear();
    track.sync.clear();
    track.tags.clear();
    if (!diskPresent || image == nullptr) return;
    // The zone follows the track's place on its side.
    const int sectors = GCRCodec::sectorsPerTrack((trackNumber - 1) % kTracks + 1);
    uint8_t id1 = 0, id2 = 0;
    try {
        const std::vector<uint8_t> header = image->readSector(18, 0);
        id1 = header[162];
        id2 = header[163];
        // Side 1 of a double-sided disk carries the ID of its own header block when it has one.
        if (trackNumber > kTracks) {
            const std::vector<uint8_t> upper = image->readSector(kTracks + 18, 0);
            if (upper[162] != 0 && upper[163] != 0) {
                id1 = upper[162];
                id2 = upper[163];
            }
        }
    } catch (const std::out_of_range&) {
        // An image without a readable header block still gets an ID.
    }
    track.bytes.reserve(size_t(trackLength(sectors)));
    track.sync.reserve(size_t(trackLength(sectors)));
    track.tags.reserve(size_t(trackLength(sectors)));
    append(track, 0x55, 64, 0, 0);
    const auto t = uint8_t(trackNumber);
    for (int s = 0; s < sectors; ++s) {
        const auto sector = uint8_t(s);
        append(track, 0xFF, 10, 1, sector);
        const uint8_t header[8] = {0x08, uint8_t(id1 ^ id2 ^ t ^ sector), sector, t, id2, id1, 0x0F, 0x0F};
        appendGcr(track, header, 8, sector);
        append(track, 0x55, 9, 0, sector);
        append(track, 0xFF, 10, 1, sector);
        uint8_t data[260] = {0x07};
        try {
            const std::vector<uint8_t> block = image->readSector(t, sector);
            std::copy_n(block.begin(), std::min<size_t>(block.size(), 256), data + 1);
        } catch (const std::out_of_range&) {
            // A block the image does not hold reads as zeros.
        }
        uint8_t checksum = 0;
        for (int i = 1; i <= 256; ++i) checksum ^= data[i];
        data[257] = checksum;
        appendGcr(track, data, 260, sector);
        append(track, 0x55, 9, 0, sector);
    }
    append(track, 0x55, 128, 0, 0);
}

void GCRDiskSurface::loadCurrentTrack() {
    const int current = slot();
    if (trackIndex < 0 || trackIndex >= kTracks || current >= int(cache.size())) return;
    Track& track = cache[size_t(current)];
    if (!track.valid) {
        buildTrack(current + 1, track);
        track.valid = true;
        track.dirty = false;
    }
    loadedTrack = current;
    headPosition = track.bytes.empty() ? 0 : headPosition % track.bytes.size();
    if (head != nullptr) head->clearByteReady();
}

void GCRDiskSurface::rotateByte() {
    // A reload is due after a step, and whenever the track under the head is not the one loaded
    // (after a mount or a loaded state, which carry no track cache).
    if (trackReloadPending || loadedTrack != slot()) {
        const uint64_t remembered = headPosition;
        loadCurrentTrack();
        trackReloadPending = false;
        const Track* track = loaded();
        if (track == nullptr || track->bytes.empty()) {
            headPosition = 0;
            return;
        }
        headPosition = remembered % track->bytes.size();
    }
    Track* track = loaded();
    if (track == nullptr || track->bytes.empty()) return;
    const size_t length = track->bytes.size();
    const size_t p = size_t(headPosition % length);
    currentSector = track->tags[p];
    headPosition = (p + 1) % length;
    if (writeMode && canWrite()) {
        // The controller shifts port A out every byte period, so what it holds lands under the head
        // even when the processor stores nothing (a sync is one $FF store and several periods).
        if (head != nullptr) track->bytes[p] = head->writeData();
        markSyncs(*track, int64_t(p) - 1, 3);
        track->dirty = true;
        writtenSinceReset = true;
        lastWritePos = p;
        writePending = true;
        if (head != nullptr) head->signalWriteReady();
        return;
    }
    if (head != nullptr) head->diskByteArrived(track->bytes[p], track->sync[p] != 0);
}

void GCRDiskSurface::writeByte(uint8_t value, uint8_t ddra) {
    if (!writeMode || !canWrite() || ddra != 0xFF || !writePending || trackReloadPending) return;
    Track* track = loaded();
    if (track == nullptr || track->bytes.empty()) return;
    const size_t q = size_t(lastWritePos % track->bytes.size());
    track->bytes[q] = value;
    markSyncs(*track, int64_t(q) - 16, 33);
    track->dirty = true;
    writtenSinceReset = true;
}

void GCRDiskSurface::markSyncs(Track& track, int64_t from, int64_t count) {
    const auto length = int64_t(track.bytes.size());
    if (length == 0) return;
    for (int64_t k = 0; k < count; ++k) {
        const int64_t pos = ((from + k) % length + length) % length;
        const int64_t prev = (pos + length - 1) % length;
        track.sync[size_t(pos)] = track.bytes[size_t(pos)] == 0xFF && track.bytes[size_t(prev)] == 0xFF;
    }
}

void GCRDiskSurface::setWriteMode(bool on) {
    if (on == writeMode) return;
    writeMode = on;
    if (on) return;
    if (Track* track = loaded()) markSyncs(*track, 0, int64_t(track->bytes.size()));
    lastWritePos = 0;
    writePending = false;
}

void GCRDiskSurface::setSide(uint8_t newSide) {
    newSide = doubleSided ? uint8_t(newSide & 1) : uint8_t(0);
    if (newSide == side) return;
    side = newSide;
    trackReloadPending = true;
    if (head != nullptr) head->clearByteReady();
}

void GCRDiskSurface::stepHead(uint8_t oldPhase, uint8_t newPhase) {
    oldPhase &= 3;
    newPhase &= 3;
    if (oldPhase == newPhase) return;
    const int d = ((newPhase - oldPhase) * 2) & 7;
    int step = 0;
    if (d == 2) step = 1;
    if (d == 6) step = -1;
    if (step == 0) return;
    halfTrack = std::clamp(halfTrack + step, 0, kMaxHalfTrack);
    trackReloadPending = true;
    trackIndex = halfTrack / 2;
}

bool GCRDiskSurface::readSectorFromTrack(const Track& track, int trackNumber, int sector, std::vector<uint8_t>& data) {
    const size_t length = track.bytes.size();
    if (length <= 10) return false;
    size_t header = 0;
    bool found = false;
    for (size_t i = 0; i + 11 <= length && !found; ++i) {
        if (!track.sync[i]) continue;
        uint8_t plain[8];
        if (!GCRCodec::decodeGroup(&track.bytes[i + 1], plain) || !GCRCodec::decodeGroup(&track.bytes[i + 6], plain + 4))
            continue;
        if (plain[0] != 0x08 || plain[1] != (plain[2] ^ plain[3] ^ plain[4] ^ plain[5])) continue;
        if (plain[2] != sector || plain[3] != trackNumber) continue;
        header = i + 1;
        found = true;
    }
    if (!found) return false;
    uint8_t coded[325];
    for (size_t k = 0; k < 128; ++k) {
        const size_t start = header + 10 + k;
        for (size_t j = 0; j < 325; ++j) coded[j] = track.bytes[(start + j) % length];
        std::vector<uint8_t> plain;
        plain.reserve(260);
        if (!GCRCodec::decode(coded, 325, plain) || plain[0] != 0x07) continue;
        uint8_t checksum = 0;
        for (int i = 1; i <= 256; ++i) checksum ^= plain[size_t(i)];
        if (checksum != plain[257]) continue;
        data.assign(plain.begin() + 1, plain.begin() + 257);
        return true;
    }
    return false;
}

void GCRDiskSurface::flushDirtyTracks() {
    if (!diskPresent || image == nullptr) return;
    std::vector<uint8_t> data;
    for (int i = 0; i < int(cache.size()); ++i) {
        Track& track = cache[size_t(i)];
        if (!track.valid || !track.dirty) continue;
        const int sectors = GCRCodec::sectorsPerTrack(i % kTracks + 1);
        for (int s = 0; s < sectors; ++s) {
            if (!readSectorFromTrack(track, i + 1, s, data)) continue;
            try {
                image->writeSector(uint8_t(i + 1), uint8_t(s), data);
            } catch (const std::out_of_range&) {
                // A track the image does not hold keeps nothing.
            }
        }
        track.dirty = false;
    }
}

void GCRDiskSurface::clearTrackCaches() {
    for (Track& track : cache) {
        track.bytes.clear();
        track.sync.clear();
        track.tags.clear();
        track.valid = false;
        track.dirty = false;
    }
    loadedTrack = -1;
    headPosition = 0;
    trackReloadPending = true;
}

void GCRDiskSurface::clearState() {
    writeMode = false;
    byteClock = 0;
    lastWritePos = 0;
    writePending = false;
    writtenSinceReset = false;
    clearTrackCaches();
}
