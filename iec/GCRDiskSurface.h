#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CBMImage;
class GCRHeadPort;

// The spinning surface of a GCR drive: the track under the head, built from the image's sectors as
// the 1541 formats a disk (syncs, header and data blocks, gaps), turned one byte per byte period of
// the density zone, written in write mode, cached per track, and read back into the image sector by
// sector when flushed. The current track is its cache entry: writing copies nothing.
class GCRDiskSurface {
public:
    struct Track {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> sync;  // 1 where the byte belongs to a sync mark
        std::vector<uint8_t> tags;  // the sector whose area the byte belongs to
        bool valid = false;
        bool dirty = false;
    };

    static constexpr int kTracks = 35;
    static constexpr int kMaxHalfTrack = 2 * kTracks - 2;
    static constexpr uint32_t kBytePeriods[4] = {32, 30, 28, 26};

    // One set of cached tracks per side.
    explicit GCRDiskSurface(int sides = 1);

    void attach(GCRHeadPort* port) { head = port; }
    void setImage(CBMImage* mounted) { image = mounted; }

    // Runs the surface for drive cycles; only while the motor turns with a disk in.
    void advance(uint32_t cycles) {
        if (!motorRunning || !diskPresent) return;
        byteClock += int32_t(cycles);
        while (byteClock >= int32_t(kBytePeriods[density & 3])) {
            byteClock -= int32_t(kBytePeriods[density & 3]);
            rotateByte();
        }
    }
    // Cycles ahead in which advance() turns no byte under the head.
    uint32_t quietCycles() const {
        if (!motorRunning || !diskPresent) return UINT32_MAX;
        const int32_t left = int32_t(kBytePeriods[density & 3]) - byteClock - 1;
        return left > 0 ? uint32_t(left) : 0;
    }
    void rotateByte();
    void writeByte(uint8_t value, uint8_t ddra);
    void setWriteMode(bool on);
    void stepHead(uint8_t oldPhase, uint8_t newPhase);
    // Selects the side under the head; a single-sided disk stays on side 0.
    void setSide(uint8_t newSide);
    // Writes the sectors of every written track back into the image; true when there was nothing or
    // every sector that could be read back was stored.
    void flushDirtyTracks();
    // Empties every cached track and marks the current one for reloading at position 0.
    void clearTrackCaches();
    // Reset, mount and eject: caches emptied, write state off, byte clock 0.
    void clearState();

    // Builds the GCR track of image track T (1-based; 36-70 are side 1 of a double-sided image)
    // from the image into `track`.
    void buildTrack(int trackNumber, Track& track) const;
    // The 256 data bytes of a sector found again in a track, or false.
    static bool readSectorFromTrack(const Track& track, int trackNumber, int sector, std::vector<uint8_t>& data);
    static int trackLength(int sectors) { return 192 + 373 * sectors; }
    // Recomputes the sync flags of `count` positions from `from` (cyclic): a byte is a sync byte when
    // it and the byte before it are both $FF.
    static void markSyncs(Track& track, int64_t from, int64_t count);

    const Track* currentTrack() const { return loadedTrack >= 0 ? &cache[size_t(loadedTrack)] : nullptr; }
    // The cache slot, and the image track, under the head.
    int slot() const { return trackIndex + (side != 0 && doubleSided ? kTracks : 0); }
    bool anyDirty() const;

    // Drive state the surface needs and the drive reports.
    bool motorRunning = false;
    bool diskPresent = false;
    bool writeProtect = false;

    uint64_t headPosition = 0;
    int32_t byteClock = 0;
    bool trackReloadPending = true;
    int32_t halfTrack = 34;
    int32_t trackIndex = 17;
    uint8_t currentSector = 0;
    uint8_t density = 3;
    bool writeMode = false;
    uint64_t lastWritePos = 0;
    bool writePending = false;
    bool writtenSinceReset = false;
    // A double-sided image is mounted (side 1 is its tracks 36-70); the side the head reads.
    bool doubleSided = false;
    uint8_t side = 0;

private:
    void loadCurrentTrack();
    bool canWrite() const;
    Track* loaded() { return loadedTrack >= 0 ? &cache[size_t(loadedTrack)] : nullptr; }

    GCRHeadPort* head = nullptr;
    CBMImage* image = nullptr;
    std::vector<Track> cache;
    int loadedTrack = -1;  // the cache entry under the head; -1 until one is loaded
};
