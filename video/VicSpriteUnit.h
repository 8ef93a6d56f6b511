#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "video/VicRegisterFile.h"
#include "video/VicTimelines.h"
#include "video/VicTiming.h"

struct VicRuntimeChunk;

// One sprite's DMA sequencer and output state.
struct VicSprite {
    bool dma = false;
    bool yExpand = false;
    uint8_t mc = 0;
    uint8_t mcBase = 0;
    uint8_t pointer = 0;
    uint16_t dataBase = 0;
    std::array<uint8_t, 3> shiftBytes{}; // the row shown on the next rendered line
    int32_t currentRow = 0;
    int32_t startY = 0;
    int32_t outBit = 0;
    int32_t repeat = 0;
    bool rowPrepared = false;
    bool rowDataLatched = false; // shiftBytes hold a row for the next rendered line
    int32_t xStart = 0;
    int32_t width = 0;
    std::array<uint8_t, 3> fetchedBytes{};
    // A fetch sequence (pointer, then three data bytes) was started with DMA on.
    bool sequenceActive = false;
    // fetchedBytes hold a complete row that belongs to the line after the one now running.
    bool rowPending = false;
    // Display switched on by the Y match of cycle 57 and off in cycle 57 of the line whose cycle 15
    // ended the DMA (MCBASE reached 63); a row fetched while it is off is never shown.
    bool display = false;
    // The Y-expansion flip-flop: held set while the sprite's $D017 bit is clear.
    bool expandFlop = true;
    // Display as it stood before this line's display event (the one of sprite 0's pointer cycle).
    bool displayBefore = false;
    // The slot that ends this line's fetch window ran with DMA on (fetchedBytes hold its row). Without
    // DMA it still fills the shift register: $FF in both phi2 halves, the idle access of the second
    // cycle's phi1 between them.
    bool slotDma = false;
    // A slot that straddles the line's end (the 6567R8's sprite 3: pointer in the last cycle) loads
    // the register early in the line, from the slot that began in the line before; the pointer cycle
    // at this line's end has already replaced that row by the time the line is drawn, so the slot as
    // loaded is kept here until then.
    bool carriedDma = false;
    std::array<uint8_t, 3> carriedBytes{};
    // The shift register and its sequencer as they stand at the start of the line being drawn. The
    // register takes the bytes of the sprite's slot (with DMA off: $FF, the idle byte, $FF) at the end
    // of its fetch window; an X match while the display is on shifts it out once.
    uint32_t shiftData = 0;
    bool shiftSpent = true;
    bool shifting = false;
    bool frozen = false;     // stopped by the fetch window, showing the pixel it stood on
    uint8_t shiftPos = 0;    // bits shifted out
    uint8_t shiftStep = 0;   // the expansion and pair flip-flops (bits 0 and 1)
    uint8_t lastSelect = 0;  // colour select of the last pixel shown
};

// What a sprite line run needs besides the unit's own state: the line's sprite register timelines,
// its writes of the X registers and the X registers as they stand now (the line's last write left
// them), and the idle byte ($3FFF of the line's bank) a slot without DMA loads.
struct VicSpriteLineInput {
    const VicSpriteTimelines& timelines;
    std::span<const VicRegisterWrite> xWrites;
    const std::array<uint8_t, 8>& x;
    uint8_t d010;
    uint8_t idleByte;
};

// The sprite unit: the eight sprites' DMA (the Y compares that start a run, the MCBASE steps that end
// it, Y expansion and crunch), the bytes their slots fetch (the Vic makes the accesses and hands the
// bytes in), and their sequencers, run over a finished line's pixels into the sprite planes: for each
// line pixel the sprites that show an opaque pixel there and each one's colour select.
class VicSpriteUnit {
public:
    void setTiming(const VicTiming& timing);
    void reset();

    // --- DMA ---
    // The two checks of a line (the first at sprite 0's pointer cycle - 3, which toggles the
    // Y-expansion flip-flops): a sprite whose DMA is off starts it when enabled and its Y equals the
    // raster's low byte. Returns the sprites started. `now`: the frame cycle.
    uint8_t checkDma(bool first, const VicRegisterFile& registers, int raster, int cycle, int32_t now);
    // Cycles 14 (+2) and 15 (+1): MCBASE steps; returns the sprites whose DMA ended.
    uint8_t stepBase(int amount, uint8_t d017);
    // Sprite 0's pointer cycle (`cycle`): MC takes MCBASE, the display flags change.
    void loadCounters(int raster, const VicRegisterFile& registers, int cycle);
    // A $D017 write in frame cycle `now`.
    void expandWritten(uint8_t value, uint8_t old, int32_t now);
    uint8_t dmaMask() const { return dmaMask_; }

    // --- the slots ---
    // The line's last cycle, before its pointer fetch: the sprite whose slot straddles the line's end
    // keeps the slot its register loaded early in this line for the drawing of the line.
    void carryStraddlingSlot() {
        if (straddling_ < 0) return;
        VicSprite& s = sprites_[size_t(straddling_)];
        s.carriedDma = s.slotDma;
        s.carriedBytes = s.fetchedBytes;
    }
    // While the line is drawn, the straddling slot stands as its register loaded it (call twice).
    void swapStraddlingSlot() {
        if (straddling_ < 0) return;
        VicSprite& s = sprites_[size_t(straddling_)];
        std::swap(s.slotDma, s.carriedDma);
        std::swap(s.fetchedBytes, s.carriedBytes);
    }
    // The p-access's byte.
    void takePointer(int sprite, uint8_t value) {
        VicSprite& s = sprites_[size_t(sprite)];
        s.pointer = value;
        s.dataBase = uint16_t(value * 64);
        dataBase_[size_t(sprite)] = s.dataBase;
    }
    // The slot starts; true when its sprite has DMA on (its s-accesses follow).
    bool startSlot(int sprite) {
        VicSprite& s = sprites_[size_t(sprite)];
        s.sequenceActive = s.slotDma = s.dma;
        return s.dma;
    }
    // Data byte 0 comes in phi2 of the pointer cycle. A DMA the second check started pulls BA low only
    // two cycles before sprite 0's pointer cycle, too late for AEC: the processor keeps that phi2 and
    // the chip reads $FF as the byte (spriteenable2: "sprite 0 should have $FF as first byte"). True
    // when that happened in `cycle` (the byte is taken).
    bool firstByteLost(int sprite, int cycle) {
        if (!((startedLate_ >> sprite) & 1) || timing_->wrapCycle(cycle - lateStartCycle_) >= 3) return false;
        VicSprite& s = sprites_[size_t(sprite)];
        s.fetchedBytes[0] = 0xFF;
        s.mc = uint8_t((s.mc + 1) & 0x3F);
        return true;
    }
    uint16_t dataAddress(int sprite) const { return uint16_t(sprites_[size_t(sprite)].dataBase + sprites_[size_t(sprite)].mc); }
    void takeData(int sprite, int byteIndex, uint8_t value) {
        VicSprite& s = sprites_[size_t(sprite)];
        s.fetchedBytes[size_t(byteIndex)] = value;
        s.mc = uint8_t((s.mc + 1) & 0x3F);
    }
    // The slot's three bytes are in: the row shows on the line after the one whose cycle 57 began the
    // sequence (sprites 0-2 finish late in that line, `late`; 3-7 early in the next). True when the
    // sprite displays it.
    bool rowFetched(int sprite, bool late) {
        VicSprite& s = sprites_[size_t(sprite)];
        s.sequenceActive = false;
        if (!s.display) return false;
        if (late) {
            s.rowPending = true;
        } else {
            s.shiftBytes = s.fetchedBytes;
            s.rowDataLatched = true;
        }
        return true;
    }
    // The line is over: its row is used up, a row completed late in it moves up.
    void endLine();

    // --- the idle bytes the slots fetched ---
    // Bytes kept for a line's render (a DMA write changed RAM after the slots read it).
    void keepIdle(uint8_t sprites, uint8_t idle);
    uint8_t keptIdleSprites() const { return keptIdleSprites_; }
    void clearKept() { keptIdleSprites_ = 0; }

    // --- the sequencers ---
    // Runs the eight sequencers over a line's pixels from the state they had at its start, drawing
    // into the planes; `whole` (the line is over) also keeps their state at its end. Returns the
    // sprites whose display began on the line.
    uint8_t runLine(const VicSpriteLineInput& input, bool whole);
    bool drawn() const { return drawn_; } // a sequencer shifted pixels on the line
    int drawnFrom() const { return from_; }
    int drawnTo() const { return to_; }
    std::pair<int, int> span(int sprite) const { return span_[size_t(sprite)]; }
    const uint8_t* present() const { return present_.data(); } // per line pixel: bit s, sprite s opaque
    const uint8_t* colorSelect(int sprite) const { return colorSelect_[size_t(sprite)].data(); }
    // The line pixel of the sprites' display event.
    int displayAt() const { return displayAt_; }
    // The sprites with a row to show before the display event.
    uint8_t rowsShown() const {
        uint8_t rows = 0;
        for (int i = 0; i < 8; ++i) {
            const VicSprite& s = sprites_[size_t(i)];
            if (s.display || s.shifting || s.frozen) rows = uint8_t(rows | (1 << i));
        }
        return rows;
    }

    const VicSprite& sprite(int index) const { return sprites_[size_t(index)]; }
    std::array<uint8_t, 8> mcBases() const;
    const std::array<uint16_t, 8>& dataBases() const { return dataBase_; }

    // `now`: the frame cycle the chip stands before (a $D017 write is kept while its catch-up is to come).
    void save(VicRuntimeChunk& chunk, int32_t now) const;
    void load(const VicRuntimeChunk& chunk);
    // After a load: the DMA mask from the sprites' DMA; unless the chunk held the line (`lineLoaded`),
    // no write or start of the line remembered.
    void settleLoaded(bool lineLoaded);

private:
    void toggleExpandFlops(bool late, uint8_t d017, int32_t now);
    void start(int sprite, const VicRegisterFile& registers, int cycle);
    uint32_t slotRow(const VicSprite& sprite, int index, uint8_t idleByte) const;

    const VicTiming* timing_ = &VicTiming::pal();
    std::array<VicSprite, 8> sprites_{};
    std::array<uint16_t, 8> dataBase_{}; // the pointers' data bases as the monitor and the file keep them
    // Sprites with DMA on: the cycle plan follows it.
    uint8_t dmaMask_ = 0;
    uint8_t startedAt54_ = 0; // sprites whose DMA the first check of this line started
    uint8_t startedLate_ = 0; // sprites whose DMA the second check of this line started
    uint8_t lateStartCycle_ = 0; // the cycle of that check
    bool firstCheck_ = false;    // the check running is the line's first
    // Sprites whose Y-expansion flip-flop was set at the first MCBASE step of this line.
    uint8_t flopsAtFirstStep_ = 0xFF;
    // The last $D017 write: the frame cycle it was made in (-1: none kept) and the value before it.
    int32_t d017WrittenAt_ = -1;
    uint8_t d017Before_ = 0;
    int8_t straddling_ = -1;

    // Line pixel of each X counter value (-1: none), and of its second showing on the 6567R8.
    std::array<std::array<int16_t, 512>, 2> comparePixel_{};
    int displayAt_ = 456;
    // The planes of the line last run, the line pixels they hold any pixel in (all sprites, and each).
    std::array<uint8_t, VicTiming::kLineBufferSize> present_{};
    std::array<std::array<uint8_t, VicTiming::kLineBufferSize>, 8> colorSelect_{};
    int from_ = 0, to_ = VicTiming::kLineBufferSize - 1;
    std::array<std::pair<int, int>, 8> span_{};
    bool drawn_ = false;
    // The idle byte ($3FFF) each sprite's slot reads in its second cycle without DMA, kept for the
    // sprites whose slot of this line ran before a DMA write changed it.
    std::array<uint8_t, 8> keptIdle_{};
    uint8_t keptIdleSprites_ = 0;
};
