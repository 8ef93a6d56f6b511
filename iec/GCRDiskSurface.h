#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CBMImage;
class StateReader;
class StateWriter;
class G64;
class GCRHeadPort;

// The spinning surface of a GCR drive, bit by bit. The disk turns at 300 rpm under a head that the
// disk VIA steps over 84 half-track positions (track 1 to track 42.5); each half-track holds a ring
// of bits: a G64's as the file holds them, a block image's (D64, D71) as the 1541's DOS formats a
// track (syncs, headers, gaps, data blocks, in the density zone of the track, with the image's error
// bytes made into the faults they stand for). The read electronics clock the bits at the zone the VIA
// selects, 16 MHz divided by 16 - zone and by four: a run of ten 1 bits is a sync, during which the
// bit counter stays cleared; every eighth bit after it completes a byte. In write mode the same
// counter takes a byte from port A every eighth bit and shifts it onto the track. Written tracks stay
// in the cache until a flush puts them back into the image.
class GCRDiskSurface {
public:
    struct Track {
        std::vector<uint8_t> bytes;  // the ring of bits, MSB first
        uint8_t zone = 0;            // the zone the track was written in
        bool valid = false;
        bool dirty = false;
        uint32_t length() const { return uint32_t(bytes.size()) * 8; }
    };

    static constexpr int kTracks = 42;       // the tracks the head reaches, and a D64's most
    static constexpr int kSideTracks = 35;   // a D71's side 1 starts at image track 36
    static constexpr int kHalfTracks = 84;
    static constexpr int kMaxHalfTrack = kHalfTracks - 1;
    static constexpr uint32_t kTicksPerCycle = 16;  // the 16 MHz clock against the 1 MHz drive clock
    // GCR bytes in one turn at 300 rpm in each zone: what the DOS formats into a track.
    static constexpr uint32_t kBytesPerTurn[4] = {6250, 6666, 7142, 7692};
    // The longest ring of bytes a track can be: a G64's longest (a formatted or blank track is one turn).
    static constexpr uint32_t kLongestRing = 10000;

    // 16 MHz ticks of one bit cell in a zone: 52 (3.25 us) in zone 3 to 64 (4 us) in zone 0.
    static constexpr uint32_t cellTicks(uint8_t zone) { return 4u * (16u - (zone & 3u)); }
    // The zone the DOS uses for a track (1-based; 36-42 are in zone 0).
    static uint8_t zoneOfTrack(int track);

    // One set of cached half-tracks per side.
    explicit GCRDiskSurface(int sides = 1);

    void attach(GCRHeadPort* port) { head = port; }
    // The image whose tracks turn: sectors of a block image or a G64's bits (one of them, or none).
    void setImage(CBMImage* sectors, G64* nibbles = nullptr) {
        image = sectors;
        nibbleImage = nibbles;
    }

    // The head's travel: a half-track in this many drive cycles. A phase held for less is not
    // followed to its end, and one the rotor has not yet left pulls it back.
    static constexpr int32_t kHalfTrackCycles = 1000;

    // Runs the surface for drive cycles: the head travels towards its phase with or without the
    // motor; bits pass only while the motor turns with a disk in.
    void advance(uint32_t cycles) {
        if (headUnits != targetUnits) [[unlikely]] {
            travel(cycles);
            return;
        }
        spin(cycles);
    }
    void spin(uint32_t cycles) {
        if (!motorRunning || !diskPresent) return;
        cellClock += cycles * kTicksPerCycle;
        const uint32_t cell = cellTicks(density);
        while (cellClock >= cell) {
            cellClock -= cell;
            passBit();
        }
    }
    // Drive cycles ahead in which no byte completes (so byte-ready, the CA1 flag and SO stay as they
    // are); a sync only changes what a read of port B sees, and such a read catches the surface up.
    uint32_t quietCycles() const {
        if (!motorRunning || !diskPresent) return UINT32_MAX;
        const uint32_t ticks = (8u - bitCounter) * cellTicks(density) - cellClock;
        return (ticks + kTicksPerCycle - 1) / kTicksPerCycle - 1;
    }
    // One bit cell passes under the head.
    void passBit();
    void setWriteMode(bool on);
    // The stepper's phase changed: the head heads for the nearest place the new phase holds it.
    void stepHead(uint8_t oldPhase, uint8_t newPhase);
    bool headMoving() const { return headUnits != targetUnits; }
    // Selects the side under the head; a single-sided disk stays on side 0.
    void setSide(uint8_t newSide);
    // Writes every written track back into the image: a G64 takes the bits, a block image the sectors
    // found again in them.
    void flushDirtyTracks();
    // Empties every cached track; the head keeps its place on the turning disk.
    void clearTrackCaches();
    // The head's place was set from outside (a loaded state): the track under it is entered there,
    // not at the angle of the one loaded before.
    void forgetLoadedTrack() {
        loadedSlot = -1;
        headUnits = targetUnits = halfTrack * kHalfTrackCycles;
    }
    // Whether a saved head position is one the mechanics reach: a half-track from 0 to 83, the track
    // it lies on, a density zone 0-3. False names the field on `reader`.
    static bool positionFits(StateReader& reader, uint16_t halfTrack, uint8_t track, uint8_t density);
    // The bit under the head as a saved state holds it: the cell clock, the place on the ring and the
    // read and write shifters.
    void saveHeadBits(StateWriter& writer) const;
    // Reads what saveHeadBits wrote; false, with nothing changed, for bits no head can hold (a cell
    // clock past the slowest zone's cell, a place past the longest track, a bit counter past a byte).
    bool loadHeadBits(StateReader& reader, uint8_t atDensity);
    // What a saved state holds beyond the read logic: the head's travel, the write logic, the side and
    // every written track not yet back in the image (the others are built from the image again).
    void saveMechanics(StateWriter& writer) const;
    // False, with nothing changed, for a damaged record.
    bool loadMechanics(StateReader& reader);
    // Reset, mount and eject: caches emptied, write state off, the read logic cleared, the head at rest
    // on its half-track.
    void clearState();

    // Builds image track T (1-based; 36-70 are side 1 of a double-sided image) as the DOS formats it.
    void buildTrack(int trackNumber, Track& track) const;
    // Where the DOS's format puts the start of sector 0's sync on track T of a side, in turns from
    // the ring's origin (the angle the head keeps from track to track).
    static double formatAngle(int trackOnSide);
    // An unformatted half-track of the zone's length: no flux, so the head reads 0 bits.
    static void blankTrack(uint8_t zone, Track& track);
    // The 256 data bytes of a sector found in a track's bits (its header, then its data block), or false.
    static bool readSectorFromTrack(const Track& track, int trackNumber, int sector, std::vector<uint8_t>& data);

    const Track* currentTrack() const { return loadedSlot >= 0 ? &cache[size_t(loadedSlot)] : nullptr; }
    // The cache slot under the head.
    int slot() const { return halfTrack + (side != 0 && doubleSided ? kHalfTracks : 0); }
    bool anyDirty() const;

    // Drive state the surface needs and the drive reports.
    bool motorRunning = false;
    bool diskPresent = false;
    bool writeProtect = false;
    int32_t halfTrack = 34;
    int32_t trackIndex = 17;
    uint8_t currentSector = 0;
    uint8_t density = 3;
    bool writeMode = false;
    // A double-sided image is mounted (side 1 is its tracks 36-70); the side the head reads.
    bool doubleSided = false;
    uint8_t side = 0;

    // Where the head stands on its track's ring, and the 16 MHz ticks into the current cell.
    uint32_t bitPosition = 0;
    uint32_t cellClock = 0;
    // The read logic: the last bits read, the 1 bits in a row, the bit counter (0-7, held at 0 in
    // a sync), whether a sync is under the head, and the byte being shifted out in write mode.
    uint16_t readShift = 0;
    uint8_t onesRun = 0;
    uint8_t bitCounter = 0;
    bool syncFound = false;
    uint8_t writeShift = 0;
    bool writtenSinceReset = false;

    // The head's place in thousandths of a half-track (one per drive cycle of travel), the place the
    // energized phase pulls it to, and which phase rests on half-track 0 modulo 4.
    int32_t headUnits = 34 * kHalfTrackCycles;
    int32_t targetUnits = 34 * kHalfTrackCycles;
    uint8_t phaseOrigin = 2;

private:
    void travel(uint32_t cycles);
    Track* loaded();
    bool canWrite() const;
    void loadSlot(int wanted);
    void headerInto(Track& track, uint8_t id1, uint8_t id2, int trackNumber, int sector) const;

    GCRHeadPort* head = nullptr;
    CBMImage* image = nullptr;
    G64* nibbleImage = nullptr;
    std::vector<Track> cache;
    int loadedSlot = -1;  // the cache entry under the head; -1 until one is loaded
};
