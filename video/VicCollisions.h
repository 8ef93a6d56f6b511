#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <utility>

#include "video/VicTiming.h"
#include "video/VicViews.h"

class Logger;
class VicSpriteUnit;
struct VicRegisterChunk;
struct VicRuntimeChunk;

// The collision unit: the sprite-sprite ($D01E) and sprite-background ($D01F) latches, and the
// collisions foreseen for the line being run. A collision reaches its latch 12 pixels after its pixel
// shows; a line is drawn only after its last cycle, so a read made during the line would miss the
// collisions of the pixels already shown. Early in the line VicForesight lays out the line ahead
// (sprite-sprite from the cycle after the line-start fetch windows, sprite-background from cycle 15)
// and the collisions it finds are scheduled here, each in the half cycle its delayed pixel falls in; the cycle loop applies them in their cycles. What lies past the sprites'
// display event, and what the look-ahead did not foresee, is raised when the line is drawn.
//
// A collision that finds its latch empty raises the interrupt: takeInterrupts() hands the Vic the
// interrupt bits due.
class VicCollisions {
public:
    enum Kind { SpriteSprite = 0, SpriteBackground = 1 };
    // The kinds of collision a look-ahead stands for, as bits (1 << Kind).
    static constexpr uint8_t kForeseeSprites = 1 << SpriteSprite, kForeseeBackground = 1 << SpriteBackground;
    // A collision reaches the latches 12 pixels after the pixel shows; a read clears the latch only 12
    // pixels into the cycle after it, so what arrives in between is lost.
    static constexpr int kDelay = 12;
    // The half cycles of the longest line (the schedule's size).
    static constexpr int kHalfCycles = 144;

    void setTiming(const VicTiming& timing) { timing_ = &timing; }
    void reset();
    // Nothing scheduled, nothing foreseen.
    void clearSchedule();

    // --- the latches ---
    uint8_t latch(Kind kind) const { return latches_[kind]; }
    // A read in frame cycle `now`: the latch's value; it is cleared.
    uint8_t read(Kind kind, int32_t now) {
        const uint8_t value = latches_[kind];
        latches_[kind] = 0;
        readAt_[kind] = now;
        return value;
    }
    void setLatch(Kind kind, uint8_t value) { latches_[kind] = value; }
    const VicCollisionTiming& record(Kind kind) const { return records_[kind]; }

    // --- raising ---
    // Collisions at frame x `x` of `line` (`bits`: the sprites involved), made while the chip stands
    // before `cycle`: scheduled while looking ahead, else raised at once. `log`: the logger when the
    // chip's logging is on.
    void collide(Kind kind, uint8_t bits, int line, int x, int cycle, Logger* log) {
        if (predicting_) return schedule(kind, bits, x, cycle);
        raise(kind, bits, line, x, log);
    }
    // Sprite-sprite collisions wherever two or more sprites are opaque, over line pixels [from, to).
    void collideSprites(const VicSpriteUnit& sprites, int line, int from, int to, int cycle, Logger* log);
    // Sprite-background collisions wherever a sprite is opaque over the graphics foreground, over
    // frame x [from, to).
    void collideBackground(const uint8_t* present, const uint8_t* foreground, int line, int from, int to, int cycle,
                           Logger* log);
    // The collisions scheduled for `cycle` of `line` reach their latches.
    void apply(int cycle, int line, Logger* log);
    // The interrupt bits raised since the last call.
    uint8_t takeInterrupts() {
        const uint8_t bits = interrupts_;
        interrupts_ = 0;
        return bits;
    }
    // The cycles whose collisions were scheduled since the last call.
    std::bitset<72> takeScheduled() {
        const std::bitset<72> cycles = scheduled_;
        scheduled_.reset();
        return cycles;
    }

    // --- the look-ahead of the line being run ---
    // A read loses only the collisions due in its own cycle and the next, and none is raised in a line's
    // first two cycles (the line's look-ahead comes later and raises what falls before it in its own
    // cycle): no read's stamp outlives its line, so none is taken again by the same cycle of a later frame.
    void startLine() {
        foreseen_ = 0;
        readAt_ = {-1, -1};
    }
    // The kinds the line's look-ahead stands for (kForesee* bits).
    uint8_t foreseen() const { return foreseen_; }
    // A later look-ahead of `kinds` in `cycle` (after a write or a read): what was scheduled of them
    // from `cycle` on is dropped, and a kind not among those it still `finds` is left to the line's
    // drawing.
    void forgetFrom(int cycle, uint8_t kinds, uint8_t finds);
    // A look-ahead of the kinds it `finds` starts; `again`: a later one, which leaves what is past to
    // the look-ahead before it.
    void beginForesight(bool again, uint8_t finds) {
        foreseen_ = uint8_t(foreseen_ | finds);
        lookingAgain_ = again;
        predicting_ = true;
    }
    void endForesight() { predicting_ = lookingAgain_ = false; }
    bool predicting() const { return predicting_; }
    // The look-ahead laid out the sprite-background collisions of cells `first` to `last`.
    void foreseeBackground(int first, int last) {
        foreseenCells_ = {uint8_t(first), uint8_t(last)};
        backgroundForeseen_ = true;
    }
    bool backgroundForeseen() const { return backgroundForeseen_; }
    std::pair<uint8_t, uint8_t> foreseenCells() const { return foreseenCells_; }
    // The line is drawn: the collisions of a kind the look-ahead stood for are raised by the drawing
    // from the display event `displayAt` on (line pixels), those of the other kinds all along.
    void lineDrawn() { backgroundForeseen_ = false; }
    void drawFrom(int displayAt) {
        for (int kind = SpriteSprite; kind <= SpriteBackground; ++kind)
            drawnFrom_[size_t(kind)] = (foreseen_ & (1 << kind)) ? displayAt : 0;
    }
    int drawnFrom(Kind kind) const { return drawnFrom_[kind]; }

    // The cycles with collisions scheduled (the cycle plan marks them after a load).
    std::bitset<72> dueCycles() const;

    void save(VicRegisterChunk& chunk) const;
    void load(const VicRegisterChunk& chunk);
    // The line's schedule and look-ahead; `now` is the frame cycle the chip stands before. A read's stamp
    // is kept while it still clears a collision to come.
    void saveLine(VicRuntimeChunk& chunk, int32_t now) const;
    // From a version 8 chunk; what falls past the line's half cycles is dropped.
    void loadLine(const VicRuntimeChunk& chunk);

private:
    // The cycle in which a collision at frame x reaches the latches, and the half of it (0: its first
    // four pixels) the collision falls in.
    static int halfCycleOf(int x) { return (x + VicTiming::kFramePixel + kDelay) >> 2; }
    void schedule(Kind kind, uint8_t bits, int x, int cycle);
    void raise(Kind kind, uint8_t bits, int line, int x, Logger* log);
    // What a read at `stamp` (the frame cycle it was made in) leaves of the bits due in `cycle`.
    uint8_t afterRead(int32_t stamp, int line, int cycle, uint8_t early, uint8_t late) const;

    const VicTiming* timing_ = &VicTiming::pal();
    std::array<uint8_t, 2> latches_{};
    std::array<VicCollisionTiming, 2> records_{};
    // The frame cycle of the last read of each latch (-1: none).
    std::array<int32_t, 2> readAt_{-1, -1};
    // The bits per half cycle in which their pixel is shown, set in that cycle.
    std::array<std::array<uint8_t, kHalfCycles>, 2> pending_{};
    std::bitset<72> scheduled_;
    uint8_t interrupts_ = 0;
    bool predicting_ = false;
    bool lookingAgain_ = false;
    uint8_t foreseen_ = 0;
    bool backgroundForeseen_ = false;
    std::pair<uint8_t, uint8_t> foreseenCells_{0, 39};
    std::array<int, 2> drawnFrom_{};
};
