#pragma once

#include <cstdint>

#include "video/VicViews.h"

class IRQLine;
class IRQLine;
struct VicRegisterChunk;
struct VicRuntimeChunk;

// The interrupt latch ($D019), its enable mask ($D01A) and the raster compare ($D012 and $D011's
// bit 7) that raises its first source. The chip pulls the IRQ line while an enabled flag is set
// (driveLine).
class VicInterrupts {
public:
    static constexpr uint8_t kRaster = 0x01, kSpriteBackground = 0x02, kSpriteSprite = 0x04, kLightPen = 0x08;

    // The compare register powers up at 0, so line 0 latches the raster flag every frame until a
    // program sets another line.
    void reset() {
        pending_ = enable_ = 0;
        compare_ = 0;
        writtenAt_ = -1;
        sampled_ = false;
        sample_ = VicRasterSample{};
    }

    // --- registers ---
    // Bits without a latch behind them read 1.
    uint8_t readFlags() const {
        return uint8_t((pending_ & 0x0F) | ((pending_ & enable_ & 0x0F) ? 0x80 : 0) | 0x70);
    }
    uint8_t readEnable() const { return uint8_t((enable_ & 0x0F) | 0xF0); }
    // Writing 1 to a flag clears it.
    void acknowledge(uint8_t mask) { pending_ = uint8_t(pending_ & ~(mask & 0x0F) & 0x0F); }
    void setEnable(uint8_t mask) { enable_ = mask & 0x0F; }

    // --- the latch and the line ---
    // Sets the flags of `bits`; false when none of them was new.
    bool raise(uint8_t bits) {
        const uint8_t b = bits & 0x0F;
        if (!(b & ~pending_ & 0x0F)) return false;
        pending_ = uint8_t(pending_ | b);
        return true;
    }
    // Brings bit 7 of the latch up to the enabled flags; true while the IRQ line is to be pulled.
    bool settleLine() {
        const bool active = pending_ & enable_ & 0x0F;
        pending_ = uint8_t(active ? pending_ | 0x80 : pending_ & 0x7F);
        return active;
    }
    // settleLine, and the IRQ line (null: none wired) pulled by `source` or released with it.
    void driveLine(IRQLine* line, uint8_t source);
    uint8_t pending() const { return pending_; } // $D019's latch with bit 7
    uint8_t enabled() const { return enable_; }  // bits 0-3
    bool lineActive() const { return pending_ & enable_ & 0x0F; }

    // --- the raster compare ---
    uint16_t compareLine() const { return compare_; }
    // A new target line (nine bits) written in frame cycle `now`; true when it moved.
    bool setCompareLine(uint16_t target, int32_t now) {
        before_ = compare_;
        writtenAt_ = now;
        compare_ = target & 0x1FF;
        return before_ != compare_;
    }
    // The target the compare a line starts with, made in frame cycle `now`, sees. The compare for a line
    // is made in the cycle the counter steps to it: a target written in that very cycle comes too late
    // for it, which holds the interrupt off when each line's number is written there (rasterirq_hold).
    // The write is spent with the compare, so the same frame cycle of a later frame sees the target.
    uint16_t lineStartTarget(int32_t now) {
        const uint16_t target = writtenAt_ == now ? before_ : compare_;
        writtenAt_ = -1;
        return target;
    }
    // The compare of `target` made in the chip's `raster`/`cycle` against the line $D012 shows
    // (`visible`): true on its rising edge, where the raster flag is raised.
    bool sample(uint16_t target, int visible, int raster, int cycle, int lines, const char* reason);
    // The compare for a line is made in the last cycle of the line before (how the record shows it).
    void recordSampleAt(int raster, int cycle) {
        sample_.raster = raster;
        sample_.cycle = cycle;
    }
    // The monitor's record of the last compare; the compare itself goes on as it stood.
    void forgetSample() { sample_ = VicRasterSample{}; }
    bool comparedMatch() const { return sampled_; }
    const VicRasterSample& lastSample() const { return sample_; }

    // --- saved state ---
    // `now`: the frame cycle the chip stands before; a target write is kept while its compare is to come.
    void save(VicRegisterChunk& registers, VicRuntimeChunk& runtime, int32_t now) const;
    void loadRegisters(const VicRegisterChunk& chunk);
    void loadRuntime(const VicRuntimeChunk& chunk);

private:
    uint8_t pending_ = 0;  // $D019 with bit 7
    uint8_t enable_ = 0;   // $D01A bits 0-3
    uint16_t compare_ = 0x1FF;
    // The last write of the target: the frame cycle it was made in (-1: none kept) and the target before it.
    int32_t writtenAt_ = -1;
    uint16_t before_ = 0x1FF;
    bool sampled_ = false; // the compare matched when last made (the interrupt fires on its edge)
    VicRasterSample sample_;
};
