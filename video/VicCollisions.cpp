/*
 * Finds overlapping pixels and carries the sprite bits to the two latches. The collide functions
 * scan the pixels and hand each hit to collide, which stores it in the half-cycle schedule during
 * a look-ahead and otherwise raises it at once. apply later empties the two halves of a cycle,
 * lets afterRead remove what a recent latch read cancels, and passes the rest to raise. Reads and
 * apply share the stamps in readAt_, counted in cycles from the start of the frame.
 */
#include "video/VicCollisions.h"

#include <algorithm>
#include <string>

#include "diagnostics/Logger.h"
#include "video/VicSpriteUnit.h"
#include "video/VicStateChunks.h"

namespace {

constexpr const char* kKindName[2] = {"sprite-sprite", "sprite-background"};
// The interrupt flag each latch raises when a collision finds it empty.
constexpr uint8_t kInterrupt[2] = {0x04, 0x02};

std::string hex2(unsigned v) {
    static const char* digits = "0123456789ABCDEF";
    // The braces build a string of two characters, high digit first; bits above the low byte are
    // ignored.
    return std::string{digits[(v >> 4) & 15], digits[v & 15]};
}

} // namespace

// Scheduled collisions and interrupt bits not yet taken stay; clearSchedule drops the schedule.
void VicCollisions::reset() {
    latches_ = {};
    records_ = {};
    readAt_ = {-1, -1};
}

void VicCollisions::clearSchedule() {
    pending_ = {};
    foreseen_ = 0;
    backgroundForeseen_ = false;
}

void VicCollisions::raise(Kind kind, uint8_t bits, int line, int x, Logger* log) {
    if (!bits) return;
    uint8_t& latch = latches_[kind];
    const uint8_t old = latch;
    latch = uint8_t(latch | bits);
    // Bits already latched change nothing more: with 0x03 latched, 0x06 leaves 0x07 and only 0x04
    // counts as new. That updates the record, but raises no interrupt because the latch was not
    // empty.
    const uint8_t newly = uint8_t(bits & ~old);
    if (!newly) return;
    VicCollisionTiming& record = records_[kind];
    record.seen = true;
    record.raster = line;
    record.firstX = x;
    // The delay can carry a pixel at the right edge past the line's last cycle, hence the clamp.
    record.approxCycle = std::clamp(halfCycleOf(x) >> 1, 0, timing_->cyclesPerLine - 1);
    record.newlySet = newly;
    if (log) {
        log->log(LogLevel::INFO, std::string("[VIC:COLL] ") + kKindName[kind] + " raster=" + std::to_string(line) +
                                     " firstX=" + std::to_string(x) + " approxCycle=" +
                                     std::to_string(record.approxCycle) + " approxDot=" + std::to_string(x) +
                                     " bits=$" + hex2(bits) + " old=$" + hex2(old) + " new=$" + hex2(latch) +
                                     " newlySet=$" + hex2(newly));
    }
    // The interrupt is raised by the first collision only: one that finds the latch empty.
    if (!old) interrupts_ = uint8_t(interrupts_ | kInterrupt[kind]);
}

// A collision at frame x reaches the latches in the cycle its delayed pixel falls in. The first
// look-ahead of a line sets what is already due in the cycle it runs in; a later one (after a write or
// a read) leaves what is past to the look-ahead before it.
void VicCollisions::schedule(Kind kind, uint8_t bits, int x, int cycle) {
    const int now = 2 * cycle;
    // A hit whose delay runs past the line's end goes into its last half cycle, since the schedule
    // covers one line only: with 63 cycles, half 127 becomes 125.
    int half = std::min(halfCycleOf(x), 2 * timing_->cyclesPerLine - 1);
    if (half < now) {
        if (lookingAgain_) return;
        half = now;
    }
    // Several pixels can share a half cycle, so their bits are merged.
    pending_[kind][size_t(half)] = uint8_t(pending_[kind][size_t(half)] | bits);
    scheduled_.set(size_t(half >> 1));
}

void VicCollisions::collideSprites(const VicSpriteUnit& sprites, int line, int from, int to, int cycle, Logger* log) {
    if (!sprites.drawn()) return;
    from = std::max(from, sprites.drawnFrom());
    // drawnTo() is inclusive while `to` is exclusive, hence the added one.
    to = std::min(to, sprites.drawnTo() + 1);
    const uint8_t* const present = sprites.present();
    for (int p = from; p < to; ++p) {
        const uint8_t mask = present[size_t(p)];
        // Clearing the lowest set bit leaves something only if two or more sprites are opaque
        // here: 0x05 leaves 0x04, while 0x04 leaves 0. The position is a line pixel and collide
        // expects a frame x, so the offset is subtracted.
        if (mask & (mask - 1)) collide(SpriteSprite, mask, line, p - VicTiming::kFramePixel, cycle, log);
    }
}

void VicCollisions::collideBackground(const uint8_t* present, const uint8_t* foreground, int line, int from, int to,
                                      int cycle, Logger* log) {
    for (int x = from; x < to; ++x) {
        // `present` is indexed by line pixel and `foreground` by frame x, so only the former needs
        // the offset.
        const uint8_t sprites = present[size_t(x + VicTiming::kFramePixel)];
        if (sprites && foreground[size_t(x)]) collide(SpriteBackground, sprites, line, x, cycle, log);
    }
}

void VicCollisions::apply(int cycle, int line, Logger* log) {
    // Undoes halfCycleOf for the first half of the cycle, so raise arrives at this same cycle
    // again. The exact pixel is not kept in the schedule; the record gets this position for both
    // halves.
    const int x = 8 * cycle - VicTiming::kFramePixel - kDelay;
    const size_t h = size_t(2 * cycle);
    uint8_t due[2];
    for (int kind = SpriteSprite; kind <= SpriteBackground; ++kind) {
        due[kind] = afterRead(readAt_[size_t(kind)], line, cycle, pending_[size_t(kind)][h], pending_[size_t(kind)][h + 1]);
        // Emptied even when a read cancelled the bits, so that nothing is applied twice.
        pending_[size_t(kind)][h] = pending_[size_t(kind)][h + 1] = 0;
    }
    raise(SpriteSprite, due[SpriteSprite], line, x, log);
    raise(SpriteBackground, due[SpriteBackground], line, x, log);
}

// A read in this cycle clears the latch after the bits of this cycle and of the first half of the
// next have arrived: those are gone.
uint8_t VicCollisions::afterRead(int32_t stamp, int line, int cycle, uint8_t early, uint8_t late) const {
    if (stamp < 0) return uint8_t(early | late);
    const int32_t frame = int32_t(timing_->lines) * timing_->cyclesPerLine;
    const int32_t now = int32_t(line) * timing_->cyclesPerLine + cycle;
    const int32_t since = (now - stamp + frame) % frame;
    if (since == 0) return 0;
    // With a read in cycle 20, cycle 20 loses both halves, cycle 21 keeps only its second half,
    // and cycle 22 keeps everything.
    if (since == 1) return late;
    return uint8_t(early | late);
}

void VicCollisions::forgetFrom(int cycle, uint8_t kinds, uint8_t finds) {
    for (int kind = SpriteSprite; kind <= SpriteBackground; ++kind) {
        if (!(kinds & (1 << kind))) continue;
        // Halves before `cycle` stay scheduled.
        for (int h = 2 * cycle; h < 144; ++h) pending_[size_t(kind)][size_t(h)] = 0;
    }
    // With both kinds foreseen (3), forgetting background (2) and finding nothing leaves 1, and
    // drawFrom then lets the drawing raise background hits along the whole line.
    foreseen_ = uint8_t((foreseen_ & ~kinds) | finds);
}

// Worked out from the schedule itself, because loadLine fills that without marking scheduled_.
std::bitset<72> VicCollisions::dueCycles() const {
    std::bitset<72> cycles;
    for (const auto& halves : pending_)
        for (size_t h = 0; h < halves.size(); ++h)
            if (halves[h]) cycles.set(h >> 1);
    return cycles;
}

void VicCollisions::save(VicRegisterChunk& c) const {
    c.d01e = latches_[SpriteSprite];
    c.d01f = latches_[SpriteBackground];
}

// Sets the latches directly, bypassing raise, so a load triggers no interrupt and leaves the
// records alone.
void VicCollisions::load(const VicRegisterChunk& c) {
    latches_[SpriteSprite] = c.d01e;
    latches_[SpriteBackground] = c.d01f;
}

// The cells the look-ahead laid out matter only while it stands for sprite-background collisions.
void VicCollisions::saveLine(VicRuntimeChunk& c, int32_t now) const {
    for (int kind = SpriteSprite; kind <= SpriteBackground; ++kind) {
        auto& due = c.collisionsDue[size_t(kind)];
        due.clear();
        for (size_t h = 0; h < size_t(kHalfCycles); ++h)
            if (const uint8_t bits = pending_[size_t(kind)][h]) due.emplace_back(uint8_t(h), bits);
        const int32_t stamp = readAt_[size_t(kind)];
        const int32_t frame = int32_t(timing_->lines) * timing_->cyclesPerLine;
        // The same distance as in afterRead: beyond one cycle a read cancels nothing more, so its
        // stamp is saved as -1.
        const bool clears = stamp >= 0 && stamp < frame && (now - stamp + frame) % frame <= 1;
        c.latchReadAt[size_t(kind)] = clears ? stamp : -1;
    }
    c.foreseenKinds = foreseen_;
    c.backgroundForeseen = backgroundForeseen_;
    c.foreseenFirstCell = backgroundForeseen_ ? foreseenCells_.first : 0;
    c.foreseenLastCell = backgroundForeseen_ ? foreseenCells_.second : 39;
}

void VicCollisions::loadLine(const VicRuntimeChunk& c) {
    const int32_t frame = int32_t(timing_->lines) * timing_->cyclesPerLine;
    // The chunk lists only the half cycles that hold bits, so the others must be zeroed first.
    pending_ = {};
    for (int kind = SpriteSprite; kind <= SpriteBackground; ++kind) {
        for (const auto& [half, bits] : c.collisionsDue[size_t(kind)])
            if (half < 2 * timing_->cyclesPerLine) pending_[size_t(kind)][half] = bits;
        const int32_t stamp = c.latchReadAt[size_t(kind)];
        // A stamp outside the frame counts as no read.
        readAt_[size_t(kind)] = stamp >= 0 && stamp < frame ? stamp : -1;
    }
    foreseen_ = c.foreseenKinds & (kForeseeSprites | kForeseeBackground);
    backgroundForeseen_ = c.backgroundForeseen;
    const uint8_t first = std::min<uint8_t>(c.foreseenFirstCell, 39), last = std::min<uint8_t>(c.foreseenLastCell, 39);
    // Clamped and put in order, so saved cells 50 and 10 become 10 to 39.
    foreseenCells_ = {std::min(first, last), std::max(first, last)};
}
