#include "iec/GCRDiskSurface.h"

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "iec/CBMErrorBytes.h"
#include "iec/CBMImage.h"
#include "iec/G64.h"
#include "iec/GCRCodec.h"
#include "iec/GCRHeadPort.h"

static_assert(GCRDiskSurface::kLongestRing == G64::kLongestTrack, "a G64 track is the longest ring");

namespace {

// What the DOS writes around each sector: five $FF for a sync, nine $55 between header and data.
constexpr size_t kSyncBytes = 5;
constexpr size_t kHeaderGap = 9;
constexpr size_t kHeaderBytes = 10;
constexpr size_t kDataBytes = 325;
constexpr size_t kSectorBytes = 2 * kSyncBytes + kHeaderBytes + kHeaderGap + kDataBytes;
constexpr uint8_t kGap = 0x55;
constexpr uint8_t kSync = 0xFF;
// The DOS erases a track before it times and writes it: forty pages of sync bytes, more than a turn
// in every zone.
constexpr uint32_t kEraseBytes = 40 * 256;

// D64 error bytes, as the DOS error each stands for.
constexpr uint8_t kNoHeader = 0x02;       // 20: the header block's mark is not $08
constexpr uint8_t kNoSync = 0x03;         // 21: no sync
constexpr uint8_t kNoDataBlock = 0x04;    // 22: the data block's mark is not $07
constexpr uint8_t kDataChecksum = 0x05;   // 23
constexpr uint8_t kHeaderChecksum = 0x09; // 27
constexpr uint8_t kIdMismatch = 0x0B;     // 29

void appendGcr(std::vector<uint8_t>& bytes, const uint8_t* plain, size_t count) { GCRCodec::encode(plain, count, bytes); }

uint8_t bitAt(const GCRDiskSurface::Track& track, uint32_t position) {
    return uint8_t((track.bytes[position >> 3] >> (7 - (position & 7))) & 1);
}

// `count` bytes read from the bit at `start` on, around the ring.
void bytesFrom(const GCRDiskSurface::Track& track, uint32_t start, size_t count, uint8_t* out) {
    const uint32_t length = track.length();
    uint32_t position = start % length;
    for (size_t i = 0; i < count; ++i) {
        uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit) {
            value = uint8_t(value << 1 | bitAt(track, position));
            position = position + 1 == length ? 0 : position + 1;
        }
        out[i] = value;
    }
}

// The bit at which each sync of the track ends (its first 0 bit), in ring order.
std::vector<uint32_t> syncEnds(const GCRDiskSurface::Track& track) {
    std::vector<uint32_t> ends;
    const uint32_t length = track.length();
    if (length == 0) return ends;
    // A run that wraps round is counted from its start: two turns see every run whole.
    uint32_t ones = 0;
    for (uint64_t i = 0; i < 2ull * length; ++i) {
        const uint32_t position = uint32_t(i % length);
        if (bitAt(track, position) != 0) {
            ++ones;
            continue;
        }
        if (ones >= 10 && i >= length) ends.push_back(position);
        ones = 0;
    }
    std::sort(ends.begin(), ends.end());
    return ends;
}

}  // namespace

uint8_t GCRDiskSurface::zoneOfTrack(int track) {
    if (track <= 17) return 3;
    if (track <= 24) return 2;
    if (track <= 30) return 1;
    return 0;
}

GCRDiskSurface::GCRDiskSurface(int sides) : cache(size_t(kHalfTracks * std::clamp(sides, 1, 2))) {}

bool GCRDiskSurface::canWrite() const { return motorRunning && diskPresent && !writeProtect; }

bool GCRDiskSurface::anyDirty() const {
    return std::any_of(cache.begin(), cache.end(), [](const Track& t) { return t.valid && t.dirty; });
}

void GCRDiskSurface::blankTrack(uint8_t zone, Track& track) {
    track.bytes.assign(kBytesPerTurn[zone & 3], 0);
    track.zone = uint8_t(zone & 3);
}

void GCRDiskSurface::headerInto(Track& track, uint8_t id1, uint8_t id2, int trackNumber, int sector) const {
    const uint8_t error = CBMErrorBytes::of(*image, uint8_t(trackNumber), uint8_t(sector));
    if (error == kIdMismatch) {
        id1 = uint8_t(id1 ^ 0xFF);
        id2 = uint8_t(id2 ^ 0xFF);
    }
    const auto t = uint8_t(trackNumber);
    const auto s = uint8_t(sector);
    uint8_t checksum = uint8_t(id1 ^ id2 ^ t ^ s);
    if (error == kHeaderChecksum) checksum = uint8_t(checksum ^ 0xFF);
    const uint8_t header[8] = {uint8_t(error == kNoHeader ? 0x00 : 0x08), checksum, s, t, id2, id1, 0x0F, 0x0F};
    appendGcr(track.bytes, header, 8);
}

void GCRDiskSurface::buildTrack(int trackNumber, Track& track) const {
    // The zone follows the track's place on its side.
    const int onSide = trackNumber > kSideTracks && doubleSided ? trackNumber - kSideTracks : trackNumber;
    const uint8_t zone = zoneOfTrack(onSide);
    track.bytes.clear();
    track.zone = zone;
    if (image == nullptr || !image->validBlock(uint8_t(trackNumber), 0)) {
        blankTrack(zone, track);
        return;
    }
    const int sectors = int(image->sectorsPerTrack(uint8_t(trackNumber)));
    uint8_t id1 = '0', id2 = '0';
    try {
        const std::vector<uint8_t> header = image->readSector(18, 0);
        id1 = header[162];
        id2 = header[163];
        // Side 1 of a double-sided disk carries the ID of its own header block when it has one.
        if (trackNumber > kSideTracks && doubleSided) {
            const std::vector<uint8_t> upper = image->readSector(kSideTracks + 18, 0);
            if (upper[162] != 0 && upper[163] != 0) {
                id1 = upper[162];
                id2 = upper[163];
            }
        }
    } catch (const std::out_of_range&) {
        // An image without a readable header block still gets an ID.
    }
    // The DOS times a turn, shares out what the sectors leave as tail gaps, and the remainder is
    // the longer gap before sector 0.
    const size_t turn = kBytesPerTurn[zone];
    const size_t used = kSectorBytes * size_t(sectors);
    const size_t tailGap = turn > used ? (turn - used) / size_t(sectors) : 0;
    track.bytes.reserve(turn);
    for (int s = 0; s < sectors; ++s) {
        const auto sector = uint8_t(s);
        const uint8_t error = CBMErrorBytes::of(*image, uint8_t(trackNumber), sector);
        const uint8_t syncByte = error == kNoSync ? kGap : kSync;
        track.bytes.insert(track.bytes.end(), kSyncBytes, syncByte);
        headerInto(track, id1, id2, trackNumber, s);
        track.bytes.insert(track.bytes.end(), kHeaderGap, kGap);
        track.bytes.insert(track.bytes.end(), kSyncBytes, syncByte);
        uint8_t data[260] = {uint8_t(error == kNoDataBlock ? 0x00 : 0x07)};
        if (image->validBlock(uint8_t(trackNumber), sector))
            std::copy_n(image->block(uint8_t(trackNumber), sector), std::min(image->sectorSize(), 256), data + 1);
        uint8_t checksum = 0;
        for (int i = 1; i <= 256; ++i) checksum ^= data[i];
        data[257] = error == kDataChecksum ? uint8_t(checksum ^ 0xFF) : checksum;
        appendGcr(track.bytes, data, 260);
        track.bytes.insert(track.bytes.end(), tailGap, kGap);
    }
    if (track.bytes.size() < turn) track.bytes.resize(turn, kGap);
    const auto start = size_t(formatAngle(onSide) * double(track.bytes.size()));
    std::rotate(track.bytes.begin(), track.bytes.end() - ptrdiff_t(start), track.bytes.end());
}

// A 1541 has no index hole: the DOS writes a track from wherever the head stands when its erase of
// the track ends, and times and writes it in whole turns from there. Each track's erase begins at
// the angle the track before was written from (that track's write and verify take whole turns, the
// step a small part of one) and runs past it by what forty pages in the track's zone leave over
// whole turns: so sector 0 moves on by a third to two thirds of a turn from track to track.
double GCRDiskSurface::formatAngle(int trackOnSide) {
    double angle = 0.0;
    for (int t = 2; t <= trackOnSide; ++t) {
        const uint32_t turn = kBytesPerTurn[zoneOfTrack(t)];
        angle += double(kEraseBytes % turn) / double(turn);
    }
    return angle - std::floor(angle);
}

void GCRDiskSurface::loadSlot(int wanted) {
    Track& track = cache[size_t(wanted)];
    if (!track.valid) {
        const int position = wanted % kHalfTracks;
        const int onSide = position / 2 + 1;
        const int sideOffset = wanted >= kHalfTracks ? kSideTracks : 0;
        if (nibbleImage != nullptr) {
            const G64::Track& nibbles = nibbleImage->track(position);
            track.bytes = nibbles.bytes;
            track.zone = nibbles.zone;
            if (track.bytes.empty()) blankTrack(zoneOfTrack(onSide), track);
        } else if (position % 2 == 0 && (image == nullptr || onSide + sideOffset <= 255)) {
            buildTrack(onSide + sideOffset, track);
        } else {
            // A block image holds nothing between its tracks.
            blankTrack(zoneOfTrack(onSide), track);
        }
        track.valid = true;
        track.dirty = false;
    }
    // The disk turns on under the head: the new track is entered at the same angle.
    const Track* before = loadedSlot >= 0 ? &cache[size_t(loadedSlot)] : nullptr;
    const uint32_t length = track.length();
    if (before != nullptr && before->length() != 0 && before != &track) {
        bitPosition = uint32_t(uint64_t(bitPosition) * length / before->length());
    }
    bitPosition = length != 0 ? bitPosition % length : 0;
    loadedSlot = wanted;
}

GCRDiskSurface::Track* GCRDiskSurface::loaded() {
    const int wanted = slot();
    if (wanted != loadedSlot || !cache[size_t(wanted)].valid) loadSlot(wanted);
    return &cache[size_t(loadedSlot)];
}

void GCRDiskSurface::passBit() {
    Track& track = *loaded();
    const uint32_t length = track.length();
    if (length == 0) return;
    const uint32_t here = bitPosition;
    bitPosition = here + 1 == length ? 0 : here + 1;
    if (writeMode) {
        // The write logic shifts out what it took from port A; the read side's sync detector is off.
        const uint8_t out = uint8_t(writeShift >> 7);
        writeShift = uint8_t(writeShift << 1);
        if (canWrite()) {
            const uint8_t mask = uint8_t(0x80 >> (here & 7));
            uint8_t& cell = track.bytes[here >> 3];
            cell = out != 0 ? uint8_t(cell | mask) : uint8_t(cell & ~mask);
            track.dirty = true;
            writtenSinceReset = true;
        }
        if (++bitCounter == 8) {
            bitCounter = 0;
            if (head != nullptr) {
                writeShift = head->writeData();
                head->signalWriteReady();
            }
        }
        return;
    }
    const uint8_t bit = bitAt(track, here);
    readShift = uint16_t(readShift << 1 | bit);
    onesRun = bit != 0 ? uint8_t(std::min(onesRun + 1, 255)) : uint8_t(0);
    if (onesRun >= 10) {
        // Ten 1 bits in a row hold the bit counter cleared for as long as the run lasts.
        bitCounter = 0;
        if (!syncFound) {
            syncFound = true;
            if (head != nullptr) head->syncChanged(true);
        }
        return;
    }
    if (syncFound) {
        // The 0 that ends a sync is the first bit of the first byte after it.
        syncFound = false;
        if (head != nullptr) head->syncChanged(false);
    }
    if (++bitCounter == 8) {
        bitCounter = 0;
        if (head != nullptr) head->diskByteArrived(uint8_t(readShift));
    }
}

void GCRDiskSurface::setWriteMode(bool on) {
    if (on == writeMode) return;
    writeMode = on;
    // The sync detector only listens while reading; the run it counted is gone either way.
    onesRun = 0;
    if (syncFound) {
        syncFound = false;
        if (head != nullptr) head->syncChanged(false);
    }
}

void GCRDiskSurface::setSide(uint8_t newSide) {
    newSide = doubleSided ? uint8_t(newSide & 1) : uint8_t(0);
    if (newSide == side) return;
    side = newSide;
    if (head != nullptr) head->clearByteReady();
}

// The rotor is drawn to the places where the energized phase's pole faces it: every fourth
// half-track. It travels towards the nearest at a half-track per kHalfTrackCycles, so phases changed
// faster than that leave it behind: four quick changes round the phases bring it back to where it
// stood (the phase it started from is the nearest again). A place exactly two half-tracks away
// pulls neither way; a head in travel keeps its direction. The stops hold it at track 1 and 42.5.
void GCRDiskSurface::stepHead(uint8_t oldPhase, uint8_t newPhase) {
    oldPhase &= 3;
    newPhase &= 3;
    if (oldPhase == newPhase) return;
    constexpr int32_t unit = kHalfTrackCycles;
    // A head at rest stands where its phase holds it: that gives the phases their places (a reset or
    // a loaded state may have put the head anywhere).
    if (!headMoving()) {
        headUnits = targetUnits = halfTrack * unit;
        phaseOrigin = uint8_t((halfTrack - oldPhase) & 3);
    }
    const int32_t direction = targetUnits > headUnits ? 1 : targetUnits < headUnits ? -1 : 0;
    // The new phase's places next to the head, at or below it and above it.
    const int32_t floorPlace = headUnits / unit;
    int32_t below = floorPlace + int32_t((newPhase + phaseOrigin - floorPlace) & 3);
    if (below * unit > headUnits) below -= 4;
    const int32_t above = below + 4;
    const int32_t down = headUnits - below * unit;
    const int32_t up = above * unit - headUnits;
    int32_t chosen = 0;
    if (down < up || (down == up && direction < 0))
        chosen = below;
    else if (up < down || (down == up && direction > 0))
        chosen = above;
    else
        return;  // at rest exactly between two places: no pull either way
    targetUnits = std::clamp(chosen, 0, kMaxHalfTrack) * unit;
}

void GCRDiskSurface::travel(uint32_t cycles) {
    constexpr int32_t unit = kHalfTrackCycles;
    while (cycles > 0 && headMoving()) {
        const bool up = targetUnits > headUnits;
        // The half-track read changes where the place rounds to the next one.
        const int32_t rounded = (headUnits + unit / 2) / unit;
        const int32_t edge = up ? rounded * unit + unit / 2 : rounded * unit - unit / 2;
        const int32_t toTarget = up ? targetUnits - headUnits : headUnits - targetUnits;
        const int32_t toEdge = up ? edge - headUnits : headUnits - edge + 1;
        const uint32_t run = uint32_t(std::min({int32_t(std::min<uint32_t>(cycles, INT32_MAX)), toTarget, toEdge}));
        spin(run);
        headUnits += up ? int32_t(run) : -int32_t(run);
        cycles -= run;
        const int32_t now = (headUnits + unit / 2) / unit;
        if (now != halfTrack) {
            halfTrack = now;
            trackIndex = now / 2;
        }
    }
    spin(cycles);
}

bool GCRDiskSurface::readSectorFromTrack(const Track& track, int trackNumber, int sector, std::vector<uint8_t>& data) {
    const std::vector<uint32_t> ends = syncEnds(track);
    for (size_t i = 0; i < ends.size(); ++i) {
        uint8_t coded[kHeaderBytes];
        uint8_t plain[8];
        bytesFrom(track, ends[i], kHeaderBytes, coded);
        if (!GCRCodec::decodeGroup(coded, plain) || !GCRCodec::decodeGroup(coded + 5, plain + 4)) continue;
        if (plain[0] != 0x08 || plain[1] != (plain[2] ^ plain[3] ^ plain[4] ^ plain[5])) continue;
        if (plain[2] != sector || plain[3] != trackNumber) continue;
        // The data block follows the header's gap after the next sync.
        uint8_t block[kDataBytes];
        bytesFrom(track, ends[(i + 1) % ends.size()], kDataBytes, block);
        std::vector<uint8_t> decoded;
        decoded.reserve(260);
        if (!GCRCodec::decode(block, kDataBytes, decoded) || decoded.size() < 258 || decoded[0] != 0x07) return false;
        uint8_t checksum = 0;
        for (int b = 1; b <= 256; ++b) checksum ^= decoded[size_t(b)];
        if (checksum != decoded[257]) return false;
        data.assign(decoded.begin() + 1, decoded.begin() + 257);
        return true;
    }
    return false;
}

void GCRDiskSurface::flushDirtyTracks() {
    if (!diskPresent) return;
    std::vector<uint8_t> data;
    for (int i = 0; i < int(cache.size()); ++i) {
        Track& track = cache[size_t(i)];
        if (!track.valid || !track.dirty) continue;
        track.dirty = false;
        const int position = i % kHalfTracks;
        if (nibbleImage != nullptr) {
            if (i < kHalfTracks) nibbleImage->storeTrack(position, track.bytes, track.zone);
            continue;
        }
        // A block image keeps whole tracks only; what was written between them is lost with the disk.
        if (image == nullptr || position % 2 != 0) continue;
        const int number = position / 2 + 1 + (i >= kHalfTracks ? kSideTracks : 0);
        if (!image->validBlock(uint8_t(number), 0)) continue;
        const int sectors = int(image->sectorsPerTrack(uint8_t(number)));
        for (int s = 0; s < sectors; ++s) {
            if (!readSectorFromTrack(track, number, s, data)) continue;
            try {
                image->writeSector(uint8_t(number), uint8_t(s), data);
            } catch (const std::out_of_range&) {
                // A block the image does not hold keeps nothing.
            }
        }
    }
}

void GCRDiskSurface::clearTrackCaches() {
    for (Track& track : cache) {
        track.bytes.clear();
        track.bytes.shrink_to_fit();
        track.valid = false;
        track.dirty = false;
    }
    loadedSlot = -1;
}

void GCRDiskSurface::clearState() {
    headUnits = targetUnits = halfTrack * kHalfTrackCycles;
    writeMode = false;
    cellClock = 0;
    bitPosition = 0;
    readShift = 0;
    onesRun = 0;
    bitCounter = 0;
    syncFound = false;
    writeShift = 0;
    writtenSinceReset = false;
    clearTrackCaches();
}

void GCRDiskSurface::saveHeadBits(StateWriter& writer) const {
    writer.writeU32(cellClock);
    writer.writeU32(bitPosition);
    writer.writeU16(readShift);
    writer.writeU8(onesRun);
    writer.writeU8(bitCounter);
    writer.writeBool(syncFound);
    writer.writeU8(writeShift);
}

bool GCRDiskSurface::positionFits(StateReader& reader, uint16_t halfTrack, uint8_t track, uint8_t density) {
    if (halfTrack > kMaxHalfTrack) return reader.refuse("head's half-track", halfTrack);
    if (track != halfTrack / 2) return reader.refuse("head's track", "is not the one its half-track lies on");
    return density <= 3 || reader.refuse("density zone", density);
}

bool GCRDiskSurface::loadHeadBits(StateReader& reader, uint8_t atDensity) {
    uint32_t clock = 0, position = 0;
    uint16_t shift = 0;
    uint8_t ones = 0, counter = 0, outgoing = 0;
    bool sync = false;
    if (!reader.readU32(clock) || !reader.readU32(position) || !reader.readU16(shift) || !reader.readU8(ones) ||
        !reader.readU8(counter) || !reader.readBool(sync) || !reader.readU8(outgoing))
        return false;
    if (atDensity > 3) return reader.refuse("density zone", atDensity);
    // The clock counts the ticks into one cell: a zone switched since the last bit leaves up to the
    // slowest zone's cell in it, which the next bit spends. The place is a bit of the longest ring a
    // disk can hold (a G64 track), the counter a bit of a byte.
    if (clock >= cellTicks(0)) return reader.refuse("head's cell clock", clock);
    if (position >= kLongestRing * 8) return reader.refuse("head's place on the track", position);
    if (counter > 7) return reader.refuse("head's bit counter", counter);
    cellClock = clock;
    bitPosition = position;
    readShift = shift;
    onesRun = ones;
    bitCounter = counter;
    syncFound = sync;
    writeShift = outgoing;
    return true;
}

void GCRDiskSurface::saveMechanics(StateWriter& writer) const {
    writer.writeI32(headUnits);
    writer.writeI32(targetUnits);
    writer.writeU8(phaseOrigin);
    writer.writeBool(writeMode);
    writer.writeBool(writtenSinceReset);
    writer.writeU8(side);
    uint16_t written = 0;
    for (const Track& track : cache) written = uint16_t(written + (track.valid && track.dirty ? 1 : 0));
    writer.writeU16(written);
    for (size_t slot = 0; slot < cache.size(); ++slot) {
        const Track& track = cache[slot];
        if (!track.valid || !track.dirty) continue;
        writer.writeU16(uint16_t(slot));
        writer.writeU8(track.zone);
        writer.writeByteVector(track.bytes);
    }
}

bool GCRDiskSurface::loadMechanics(StateReader& reader) {
    int32_t head = 0, target = 0;
    uint8_t origin = 0, newSide = 0;
    bool writing = false, written = false;
    uint16_t count = 0;
    if (!reader.readI32(head) || !reader.readI32(target) || !reader.readU8(origin) || !reader.readBool(writing) ||
        !reader.readBool(written) || !reader.readU8(newSide) || !reader.readU16(count))
        return false;
    constexpr int32_t farthest = kMaxHalfTrack * kHalfTrackCycles;
    if (head < 0 || head > farthest) return reader.refuse("head's travel position", head);
    if (target < 0 || target > farthest) return reader.refuse("head's travel target", target);
    if (origin > 3) return reader.refuse("stepper phase origin", origin);
    if (newSide > 1) return reader.refuse("head's side", newSide);
    if (count > cache.size()) return reader.refuse("written track count", count);
    std::vector<std::pair<uint16_t, Track>> tracks(count);
    for (size_t i = 0; i < tracks.size(); ++i) {
        auto& [slot, track] = tracks[i];
        if (!reader.readU16(slot)) return false;
        // Each written track once, in the cache's order, in a slot this drive's sides have.
        if (slot >= cache.size() || (i > 0 && slot <= tracks[i - 1].first)) return reader.refuse("written track's slot", slot);
        if (!reader.readU8(track.zone)) return false;
        if (track.zone > 3) return reader.refuse("written track's zone", track.zone);
        if (!reader.readByteVector(track.bytes)) return false;
        if (track.bytes.empty() || track.bytes.size() > kLongestRing) return reader.refuse("written track's length", int64_t(track.bytes.size()));
        track.valid = track.dirty = true;
    }
    headUnits = head;
    targetUnits = target;
    phaseOrigin = origin;
    writeMode = writing;
    writtenSinceReset = written;
    side = doubleSided ? newSide : 0;
    // What was written before the load and not saved with the state is gone: the image holds it not.
    for (Track& track : cache) {
        if (track.dirty) track.valid = track.dirty = false;
    }
    for (auto& [slot, track] : tracks) cache[slot] = std::move(track);
    loadedSlot = -1;
    return true;
}
