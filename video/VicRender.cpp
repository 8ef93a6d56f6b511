// The line renderer: register timelines, graphics layer, sprites, collisions and border of one
// finished raster line, composed into one line of palette indices for the frame sink.
// This file and Vic.cpp call into each other on purpose: they are one class, the chip, split by
// concern. The renderer draws from what the cycle loop latched during the line (the chip's own
// members), and the cycle loop calls back into it: after a line's last cycle, and in cycle 15 for
// the collisions the renderer foresees from the sprites' rows. A separate renderer object would
// have to be handed most of the chip's state every line.
#include <algorithm>
#include <bit>
#include <cstring>

#include "diagnostics/Logger.h"
#include "video/FrameSink.h"
#include "video/Vic.h"

namespace {

constexpr int kWidth = Vic::kFrameWidth;

// Pixel masks of one pattern byte, pixel i (the pattern's bit 7 - i) in byte i of the word, which a
// little-endian store puts at the pixel's own address.
constexpr std::array<uint64_t, 256> makePixelMasks() {
    std::array<uint64_t, 256> t{};
    for (int p = 0; p < 256; ++p)
        for (int i = 0; i < 8; ++i)
            if (p & (0x80 >> i)) t[size_t(p)] |= uint64_t(0xFF) << (8 * i);
    return t;
}
static_assert(std::endian::native == std::endian::little, "pixel words are stored little-endian");
constexpr std::array<uint64_t, 256> kPixelMask = makePixelMasks();

// For multicolour patterns: kPairMask[v][p] marks the pixels whose bit pair in p equals v.
constexpr std::array<std::array<uint64_t, 256>, 4> makePairMasks() {
    std::array<std::array<uint64_t, 256>, 4> t{};
    for (int p = 0; p < 256; ++p)
        for (int i = 0; i < 8; ++i) t[size_t((p >> (6 - 2 * (i / 2))) & 3)][size_t(p)] |= uint64_t(0xFF) << (8 * i);
    return t;
}
constexpr std::array<std::array<uint64_t, 256>, 4> kPairMask = makePairMasks();

int writeX(uint32_t cycle) { return Vic::cycleToX(int(cycle)); }

// Replays the writes of one register over a line: the value before the first write holds from
// pixel 0, each write's new value from its pixel (never left of the previous switch).
template <typename Entry, typename NewValue>
void replay(uint8_t* out, uint8_t oldFirst, const Entry* first, const Entry* last, NewValue newValue) {
    int from = 0;
    uint8_t value = oldFirst;
    for (const Entry* e = first; e != last; ++e) {
        int x = std::max(writeX(e->cycle), from);
        std::fill(out + from, out + x, value);
        from = x;
        value = newValue(*e);
    }
    std::fill(out + from, out + kWidth, value);
}

// The entries of `line` at the tail of a write log (the line being drawn wrote last).
template <typename Entry>
std::pair<const Entry*, const Entry*> lineEntries(const std::vector<Entry>& log, int line) {
    const Entry* end = log.data() + log.size();
    const Entry* begin = end;
    while (begin != log.data() && (begin - 1)->raster == uint32_t(line)) --begin;
    return {begin, end};
}

// `uniform` is the value the whole timeline already holds (-1: it varies), so a line without writes
// that keeps the value leaves the timeline as it stands.
void maskTimeline(std::array<uint8_t, Vic::kLineBufferSize>& out, int16_t& uniform, const std::vector<VicMaskWrite>& log,
                  int line, uint8_t current) {
    auto [first, last] = lineEntries(log, line);
    if (first == last) {
        if (uniform != current) std::fill(out.begin(), out.begin() + kWidth, current);
        uniform = current;
        return;
    }
    uniform = -1;
    replay(out.data(), first->oldValue, first, last, [](const VicMaskWrite& e) { return e.newValue; });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Timelines
// ---------------------------------------------------------------------------------------------

void Vic::buildLineTimelines(int line) {
    maskTimeline(spriteEnableLine, uniformTimeline_[0], d015Writes, line, d015);
    maskTimeline(spriteMulticolorLine, uniformTimeline_[1], d01cWrites, line, d01c);
    maskTimeline(spriteExpandXLine, uniformTimeline_[2], d01dWrites, line, d01d);
    maskTimeline(spritePriorityLine, uniformTimeline_[3], d01bWrites, line, d01b);

    colorVaries_ = 0;
    auto [first, last] = lineEntries(colorWrites, line);
    for (const VicRegisterWrite* e = first; e != last; ++e) {
        const int reg = e->address - 0xD020;
        if (reg < 0 || reg > 14 || (colorVaries_ & (1u << reg))) continue;
        colorVaries_ = uint16_t(colorVaries_ | (1u << reg));
        int from = 0;
        uint8_t value = e->oldValue & 0x0F;
        uint8_t* out = colorLine_[size_t(reg)].data();
        for (const VicRegisterWrite* w = e; w != last; ++w) {
            if (w->address != e->address) continue;
            int x = std::max(writeX(w->cycle), from);
            std::fill(out + from, out + x, value);
            from = x;
            value = w->newValue & 0x0F;
        }
        std::fill(out + from, out + kWidth, value);
    }

    // $D016 and $D018 start from the line's latch and take each write of the line from its pixel.
    const bool inRange = line >= 0 && line < timing->lines;
    uint8_t d016Value = inRange ? lineD016[size_t(line)] : d016;
    uint8_t d018Value = inRange ? (lineD018[size_t(line)] & 0xFE) : (d018 & 0xFE);
    d016Varies_ = false;
    d018Varies_ = false;
    int from16 = 0, from18 = 0;
    auto [cFirst, cLast] = lineEntries(changes, line);
    for (const VicRegisterChange* e = cFirst; e != cLast && inRange; ++e) {
        const int x = writeX(e->cycle);
        if (e->kind == uint8_t(VicChangeKind::D016)) {
            if (x > from16) std::fill(d016Line_.begin() + from16, d016Line_.begin() + x, d016Value);
            from16 = std::max(from16, x);
            d016Value = e->newValue;
            d016Varies_ = true;
        } else if (e->kind == uint8_t(VicChangeKind::D018)) {
            if (x > from18) std::fill(d018Line_.begin() + from18, d018Line_.begin() + x, d018Value);
            from18 = std::max(from18, x);
            d018Value = e->newValue & 0xFE;
            d018Varies_ = true;
        }
    }
    auto finish = [](std::array<uint8_t, kFrameWidth>& out, int16_t& uniform, bool varies, int from, uint8_t value) {
        if (!varies && uniform == value) return;
        std::fill(out.begin() + from, out.end(), value);
        uniform = varies ? int16_t(-1) : int16_t(value);
    };
    finish(d016Line_, uniformTimeline_[4], d016Varies_, from16, d016Value);
    finish(d018Line_, uniformTimeline_[5], d018Varies_, from18, d018Value);
}

// ---------------------------------------------------------------------------------------------
// Sprites
// ---------------------------------------------------------------------------------------------

// Where each sprite with a row for this line starts shifting: the first pixel at which the raster X
// counter equals the sprite's X register as it stands at that pixel. A register moved to an X already
// passed waits for the next line, and once started a sprite does not start again on the line.
void Vic::prepareSprites(int line) {
    // X positions as they stood at the start of the line.
    std::array<uint8_t, 8> xLow = spriteX;
    uint8_t xHigh = d010;
    std::array<bool, 9> seen{};
    auto [first, last] = lineEntries(xWrites, line);
    for (const VicRegisterWrite* e = first; e != last; ++e) {
        const int reg = e->address - 0xD000;
        const int slot = reg == 0x10 ? 8 : reg / 2;
        if (seen[size_t(slot)]) continue;
        seen[size_t(slot)] = true;
        if (slot == 8)
            xHigh = e->oldValue;
        else
            xLow[size_t(slot)] = e->oldValue;
    }
    const int lineStart = -93, lineEnd = 8 * timing->cyclesPerLine - 93;

    for (int s = 0; s < 8; ++s) {
        VicSpriteUnit& u = sprites[size_t(s)];
        u.rowPrepared = false;
        u.outBit = u.repeat = u.xStart = u.width = 0;
        if (!u.rowDataLatched) {
            if (traceManager && u.dma) traceSprite(s, "prep-no-row");
            continue;
        }
        int low = xLow[size_t(s)], high = (xHigh >> s) & 1;
        int from = lineStart, trigger = kNoPixel;
        auto check = [&](int to) {
            const int at = spriteFrameX(low | high << 8);
            if (trigger == kNoPixel && at != kNoPixel && at >= from && at < to) trigger = at;
        };
        for (const VicRegisterWrite* e = first; e != last && trigger == kNoPixel; ++e) {
            const int reg = e->address - 0xD000;
            if (reg != 2 * s && reg != 0x10) continue;
            const int at = 8 * int(e->cycle) - 93;
            check(at);
            from = std::max(from, at);
            if (reg == 0x10)
                high = (e->newValue >> s) & 1;
            else
                low = e->newValue;
        }
        check(lineEnd);
        if (trigger == kNoPixel || trigger >= kWidth) continue;
        if (traceManager) traceSprite(s, "prep-output");
        u.rowPrepared = true;
        u.xStart = trigger;
    }
}

void Vic::drawSprites(int line) {
    std::fill(spritePresent.begin(), spritePresent.begin() + kWidth, 0);
    spritesDrawn_ = false;
    for (int s = 0; s < 8; ++s) {
        VicSpriteUnit& u = sprites[size_t(s)];
        if (!u.rowPrepared) continue;
        spritesDrawn_ = true;
        if (traceManager) traceSprite(s, "display-begin");
        const uint32_t row = uint32_t(u.shiftBytes[0]) << 16 | uint32_t(u.shiftBytes[1]) << 8 | u.shiftBytes[2];
        const uint8_t bit = uint8_t(1 << s);
        int x = u.xStart;
        for (; x < kWidth; ++x) {
            const size_t at = size_t(std::max(x, 0));
            const bool multicolor = spriteMulticolorLine[at] & bit;
            const bool expand = spriteExpandXLine[at] & bit;
            if (u.outBit >= (multicolor ? 12 : 24)) break;
            if (x >= 0) {
                uint8_t select = 0;
                if (multicolor) {
                    static constexpr uint8_t pairSelect[4] = {0, 2, 1, 3};
                    select = pairSelect[(row >> (22 - 2 * u.outBit)) & 3];
                } else if ((row >> (23 - u.outBit)) & 1) {
                    select = 1;
                }
                if (select) {
                    spriteColorSelect[size_t(s)][at] = select;
                    spritePresent[at] = uint8_t(spritePresent[at] | bit);
                }
            }
            const int step = (multicolor ? 2 : 1) * (expand ? 2 : 1);
            if (u.repeat + 1 < step) {
                ++u.repeat;
            } else {
                ++u.outBit;
                u.repeat = 0;
            }
        }
        u.width = x - u.xStart;
    }
    if (!skipSpriteSprite_) findSpriteSpriteCollisions(line);
}

// Sprite-sprite collisions wherever two or more sprites are opaque.
void Vic::findSpriteSpriteCollisions(int line) {
    if (!spritesDrawn_) return;
    for (int x = 0; x < kWidth; ++x) {
        const uint8_t mask = spritePresent[size_t(x)];
        if (mask & (mask - 1)) raiseSpriteSpriteCollision(mask, line, x);
    }
}

// The sprite layer laid out in cycle 15 still holds at the end of the line unless a register that
// shapes it (X, multicolour, X expansion) was written after that.
bool Vic::spriteLayerStillHolds(int line) const {
    if (!spriteLayerReady_) return false;
    auto writtenLate = [line](const auto& log) {
        for (auto e = log.rbegin(); e != log.rend() && e->raster == uint32_t(line); ++e)
            if (e->cycle > 15) return true;
        return false;
    };
    return !writtenLate(xWrites) && !writtenLate(d01cWrites) && !writtenLate(d01dWrites);
}

void Vic::applySpriteColors() {
    for (int s = 0; s < 8; ++s) {
        if (!sprites[size_t(s)].rowPrepared) continue;
        const uint8_t bit = uint8_t(1 << s);
        const int begin = std::max(sprites[size_t(s)].xStart, 0);
        const int end = std::min(sprites[size_t(s)].xStart + sprites[size_t(s)].width, kWidth);
        for (int x = begin; x < end; ++x) {
            if (!(spritePresent[size_t(x)] & bit)) continue;
            const uint8_t select = spriteColorSelect[size_t(s)][size_t(x)];
            const int reg = select == 1 ? 7 + s : (select == 2 ? 5 : 6);
            spriteColor[size_t(s)][size_t(x)] = colorAt(reg, x);
        }
    }
}

void Vic::raiseCollision(uint8_t& latch, VicCollisionTiming& record, uint8_t bits, int line, int x, uint8_t irqBit,
                         const char* kind) {
    if (!bits) return;
    const uint8_t old = latch;
    latch = uint8_t(latch | bits);
    const uint8_t newly = uint8_t(bits & ~old);
    if (!newly) return;
    record.seen = true;
    record.raster = line;
    record.firstX = x;
    record.approxCycle = std::clamp(collisionHalfCycle(x) >> 1, 0, timing->cyclesPerLine - 1);
    record.newlySet = newly;
    if (logger && loggingEnabled) {
        auto hex2 = [](unsigned v) {
            static const char* digits = "0123456789ABCDEF";
            return std::string{digits[(v >> 4) & 15], digits[v & 15]};
        };
        logger->log(LogLevel::INFO, std::string("[VIC:COLL] ") + kind + " raster=" + std::to_string(line) +
                                        " firstX=" + std::to_string(x) + " approxCycle=" +
                                        std::to_string(record.approxCycle) + " approxDot=" + std::to_string(x) +
                                        " bits=$" + hex2(bits) + " old=$" + hex2(old) + " new=$" + hex2(latch) +
                                        " newlySet=$" + hex2(newly));
    }
    // The interrupt is raised by the first collision only: one that finds the register empty.
    if (!old) raiseInterrupt(irqBit);
}

void Vic::raiseSpriteSpriteCollision(uint8_t bits, int line, int x) {
    if (predicting_) return scheduleCollision(pendingSpriteSprite_, predictedSpriteSprite_, bits, x);
    raiseCollision(d01e, spriteSpriteTiming, uint8_t(bits & ~predictedSpriteSprite_), line, x, 0x04,
                   "sprite-sprite");
}

void Vic::raiseSpriteBackgroundCollision(uint8_t bits, int line, int x) {
    if (predicting_) return scheduleCollision(pendingSpriteBackground_, predictedSpriteBackground_, bits, x);
    raiseCollision(d01f, spriteBackgroundTiming, uint8_t(bits & ~predictedSpriteBackground_), line, x, 0x02,
                   "sprite-background");
}

// A collision at frame x reaches the registers in the cycle its delayed pixel falls in (never before
// the look-ahead).
void Vic::scheduleCollision(std::array<uint8_t, 144>& pending, uint8_t& predicted, uint8_t bits, int x) {
    const int half = std::clamp(collisionHalfCycle(x), 32, 2 * timing->cyclesPerLine - 1);
    const int cycle = half >> 1;
    pending[size_t(half)] = uint8_t(pending[size_t(half)] | bits);
    predicted = uint8_t(predicted | bits);
    CycleEvents& ev = cycleEvents_[size_t(cycle)];
    ev.events = uint16_t(ev.events | kEvCollision);
    ev.plain = false;
    setPlanStep(cycle);
}

void Vic::clearCollisionSchedule() {
    pendingSpriteSprite_ = {};
    pendingSpriteBackground_ = {};
    predictedSpriteSprite_ = predictedSpriteBackground_ = 0;
    spriteLayerReady_ = false;
    backgroundForeseen_ = false;
    keptCells_ = 0;
    for (CycleEvents& ev : cycleEvents_) {
        ev.events = uint16_t(ev.events & ~kEvCollision);
        ev.plain = ev.events == 0;
    }
    rebuildCyclePlan();
}

void Vic::applyCollisions(int cycle) {
    CycleEvents& ev = cycleEvents_[size_t(cycle)];
    ev.events = uint16_t(ev.events & ~kEvCollision);
    ev.plain = ev.events == 0;
    setPlanStep(cycle);
    const int x = 8 * cycle - 93 - kCollisionDelay;
    const size_t h = size_t(2 * cycle);
    const uint8_t spriteSprite =
        collisionsAfterRead(spriteSpriteReadAt_, pendingSpriteSprite_[h], pendingSpriteSprite_[h + 1]);
    const uint8_t spriteBackground =
        collisionsAfterRead(spriteBackgroundReadAt_, pendingSpriteBackground_[h], pendingSpriteBackground_[h + 1]);
    pendingSpriteSprite_[h] = pendingSpriteSprite_[h + 1] = 0;
    pendingSpriteBackground_[h] = pendingSpriteBackground_[h + 1] = 0;
    raiseCollision(d01e, spriteSpriteTiming, spriteSprite, rasterLine, x, 0x04, "sprite-sprite");
    raiseCollision(d01f, spriteBackgroundTiming, spriteBackground, rasterLine, x, 0x02, "sprite-background");
}

// A read in this cycle clears the register after the bits of this cycle and of the first half of the
// next have arrived: those are gone.
uint8_t Vic::collisionsAfterRead(int32_t stamp, uint8_t early, uint8_t late) const {
    if (stamp < 0) return uint8_t(early | late);
    const int32_t frame = int32_t(timing->lines) * timing->cyclesPerLine;
    const int32_t now = int32_t(rasterLine) * timing->cyclesPerLine + rasterCycle;
    const int32_t since = (now - stamp + frame) % frame;
    if (since == 0) return 0;
    if (since == 1) return late;
    return uint8_t(early | late);
}

// Cycle 15: the line's sprite rows are all fetched and its row counters set, so the sprite layer and
// the graphics foreground can be laid out as they stand; each collision is set in its pixel's cycle.
void Vic::predictCollisions() {
    uint8_t rows = 0;
    for (int i = 0; i < 8; ++i)
        if (sprites[size_t(i)].rowDataLatched) rows = uint8_t(rows | (1 << i));
    // A collision that can only set bits already set changes nothing: no need to look ahead for it.
    const bool spriteSprite = (rows & (rows - 1)) && (rows & ~d01e);
    const bool spriteBackground = rows & ~d01f;
    if (!spriteSprite && !spriteBackground) return;
    const int line = rasterLine;
    const uint8_t keepBus = busValue;
    predicting_ = true;
    buildLineTimelines(line);
    prepareSprites(line);
    skipSpriteSprite_ = !spriteSprite;
    drawSprites(line);
    skipSpriteSprite_ = false;
    spriteLayerReady_ = true;
    if (spriteBackground && spritesDrawn_ && !lineVerticalBorder[size_t(line)]) foreseeBackgroundCollisions(line, 0);
    predicting_ = false;
    busValue = keepBus;
}

// Only the cells under the sprites matter: they are laid out with the graphics the g-accesses find,
// and every collision from half cycle `fromHalf` on is set for its cycle.
void Vic::foreseeBackgroundCollisions(int line, int fromHalf) {
    int from = kWidth, to = -1;
    for (const VicSpriteUnit& s : sprites) {
        if (!s.rowPrepared || s.width <= 0) continue;
        from = std::min(from, std::max(s.xStart, 0));
        to = std::max(to, s.xStart + s.width - 1);
    }
    renderCellFrom_ = uint8_t(displayEnabled ? std::clamp(displayFrom_ - 15, 0, 40) : 40);
    renderVc_ = vmliBase;
    renderRc_ = rc;
    const int xscroll = lineD016[size_t(line)] & 7;
    renderFirstCell_ = uint8_t(std::clamp((from - 31 - xscroll - 7) / 8, 0, 39));
    renderLastCell_ = uint8_t(std::clamp((to - 31 - xscroll) / 8, 0, 39));
    if (from <= to) {
        foreseenCells_ = {renderFirstCell_, renderLastCell_};
        backgroundForeseen_ = true;
        seatLinePlanes(pixelSnapshots[size_t(line)]);
        computeBorderMask(line);
        renderGraphics(line);
    }
    renderFirstCell_ = 0;
    renderLastCell_ = 39;
    for (int x = std::max(from, 0); x <= std::min(to, kWidth - 1); ++x) {
        const uint8_t present = spritePresent[size_t(x)];
        if (present && graphicsForeground[size_t(x)] && collisionHalfCycle(x) >= fromHalf)
            raiseSpriteBackgroundCollision(present, line, x);
    }
}

void Vic::keepFetchedPatterns() {
    const int fetched = fetchedCells();
    for (int n = keptCells_; n < fetched; ++n) keptPatterns_[size_t(n)] = vicRead(lineGraphicsAddress(n), rasterLine);
    keptCells_ = uint8_t(fetched);
}

void Vic::reviewForesight(uint16_t address) {
    const int line = rasterLine;
    if (!spriteLayerReady_ || size_t(line) >= lineBankBase.size()) return;
    if ((address & 0xC000) != lineBankBase[size_t(line)]) return;
    // Only a byte a cell under the sprites has still to fetch changes what the look-ahead found.
    bool fetchAhead = false;
    for (int n = std::max<int>(fetchedCells(), foreseenCells_.first); n <= foreseenCells_.second && !fetchAhead; ++n)
        fetchAhead = ((lineGraphicsAddress(n) ^ address) & 0x3FFF) == 0;
    if (!fetchAhead) return;
    // What was set for the cycles still to come is looked at again; what has been set stays.
    const int fromHalf = 2 * rasterCycle;
    for (size_t h = size_t(fromHalf); h < pendingSpriteBackground_.size(); ++h) pendingSpriteBackground_[h] = 0;
    const uint8_t keepBus = busValue;
    predicting_ = true;
    foreseeBackgroundCollisions(line, fromHalf);
    predicting_ = false;
    busValue = keepBus;
}

// ---------------------------------------------------------------------------------------------
// Border
// ---------------------------------------------------------------------------------------------

void Vic::computeBorderMask(int line) {
    // Local copies of the plane spans: a byte stored through one could otherwise alias the span
    // members themselves, and every access would reload them.
    const std::span<uint8_t> borderMask = this->borderMask;
    std::fill(borderMask.begin(), borderMask.begin() + kWidth, 1);
    if (line < 0 || line >= timing->lines || lineVerticalBorder[size_t(line)]) return;
    if (!d016Varies_) {
        const bool csel = d016Line_[0] & 0x08;
        std::fill(borderMask.begin() + (csel ? 31 : 38), borderMask.begin() + (csel ? 351 : 342), 0);
        return;
    }
    bool open = false;
    for (int x = 0; x < kWidth; ++x) {
        const bool csel = d016Line_[size_t(x)] & 0x08;
        if (!open && x == (csel ? 31 : 38))
            open = true;
        else if (open && x == (csel ? 351 : 342))
            open = false;
        borderMask[size_t(x)] = !open;
    }
}

// ---------------------------------------------------------------------------------------------
// Graphics layer
// ---------------------------------------------------------------------------------------------

// An invalid mode (ECM with BMM or MCM) fetches as the mode its BMM and MCM bits name, with ECM
// holding address lines 9 and 10 low, and shows black; its foreground still collides with sprites.
void Vic::renderGraphics(int line) {
    // Local copies of the plane spans: a byte stored through one could otherwise alias the span
    // members themselves, and every access would reload them.
    const std::span<uint8_t> graphicsColor = this->graphicsColor, graphicsForeground = this->graphicsForeground,
                             graphicsSource = this->graphicsSource, borderMask = this->borderMask;
    const uint8_t d011Line = lineD011[size_t(line)];
    const VicGraphicsMode lineMode = graphicsModeOf(d011Line, lineD016[size_t(line)]);
    const bool invalid = lineMode == VicGraphicsMode::Invalid;
    std::fill(graphicsColor.begin(), graphicsColor.end(), invalid ? uint8_t(0) : colors[0]);
    std::fill(graphicsForeground.begin(), graphicsForeground.end(), 0);
    std::fill(graphicsSource.begin(), graphicsSource.end(), uint8_t(VicColorSource::None));

    if (lineVerticalBorder[size_t(line)]) return;
    const VicGraphicsMode mode =
        invalid ? VicGraphicsMode(((d011Line & 0x20) ? 2 : 0) + ((lineD016[size_t(line)] & 0x10) ? 1 : 0)) : lineMode;
    const uint16_t addressMask = (d011Line & 0x40) ? 0x39FF : 0x3FFF;
    const bool bitmap = mode == VicGraphicsMode::StandardBitmap || mode == VicGraphicsMode::MulticolorBitmap;
    // With $D021-$D024 unchanged over the line the background colours go straight into the pixels
    // (the sources are kept as well); composeLine resolves them per pixel only when one was written.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const bool resolve = !(colorVaries_ & 0x1E);
    const uint64_t resolveMask = resolve ? ~0ull : 0;
    const uint64_t background0 = kOnes * uint8_t(colors[1] & 0x0F);
    if (!bitmap && !invalid) {
        // Where the border is open the text modes show background colour 0 unless a character covers it.
        const uint8_t b0 = resolve ? colors[1] : colors[0];
        if (!d016Varies_) {
            // One open span, where computeBorderMask cleared the mask.
            const bool csel = d016Line_[0] & 0x08;
            const int from = csel ? 31 : 38, to = csel ? 351 : 342;
            std::fill(graphicsSource.begin() + from, graphicsSource.begin() + to, uint8_t(VicColorSource::Background0));
            std::fill(graphicsColor.begin() + from, graphicsColor.begin() + to, b0);
        } else {
            for (int x = 0; x < kWidth; ++x) {
                if (borderMask[size_t(x)]) continue;
                graphicsSource[size_t(x)] = uint8_t(VicColorSource::Background0);
                graphicsColor[size_t(x)] = b0;
            }
        }
    }

    // Cells before renderCellFrom_ were fetched in idle state: the byte at $3FFF ($39FF with ECM)
    // with the matrix data taken as 0. Display-state cells take the line buffer from slot 0 on.
    const int cellFrom = renderCellFrom_;
    const uint16_t vcLine = renderVc_;
    const uint8_t rcLine = renderRc_;
    const uint8_t lineIdlePattern = vicRead((d011Line & 0x40) ? 0x39FF : 0x3FFF, line);
    const int switchCell = idleSwitchCell();
    const int xscroll = lineD016[size_t(line)] & 7;
    // XSCROLL written mid-line delays the cells from the one whose place the write reaches.
    auto cellScroll = [&](int n) { return d016Varies_ ? (d016Line_[size_t(31 + 8 * n)] & 7) : xscroll; };
    constexpr uint64_t kCharColorSrc = kOnes * uint8_t(VicColorSource::CharacterColor);
    constexpr uint64_t kBackground0Src = kOnes * uint8_t(VicColorSource::Background0);
    constexpr uint64_t kBitmapSrc = kOnes * uint8_t(VicColorSource::BitmapColor);

    if (mode == VicGraphicsMode::StandardText && !invalid && cellFrom == 0 && !d016Varies_ && !d018Varies_ &&
        !predicting_ && memory && keptCells_ == 0) [[likely]] {
        // The usual text line: every cell in display state, one character set and XSCROLL all line.
        const uint16_t charBase = uint16_t(((d018Line_[0] >> 1) & 7) << 11);
        const uint8_t* chars = memory->block(charBase, 0x800, lineBankBase[size_t(line)]);
        if (chars) {
            lookUpLineCells(line);
            const uint64_t background = background0 & resolveMask;
            uint8_t pattern = busValue;
            for (int n = renderFirstCell_; n <= renderLastCell_; ++n) {
                pattern = chars[((cellCodes_[size_t(n)] * 8) & 0x7FF) | rcLine];
                const uint64_t colour = kOnes * cellColours_[size_t(n)];
                const uint64_t set = kPixelMask[pattern];
                const uint64_t pixels = (set & colour) | (~set & background);
                const uint64_t fg = set & kOnes;
                const uint64_t src = (set & kCharColorSrc) | (~set & kBackground0Src);
                const int x0 = 31 + 8 * n + xscroll;
                std::memcpy(graphicsColor.data() + x0, &pixels, 8);
                std::memcpy(graphicsForeground.data() + x0, &fg, 8);
                std::memcpy(graphicsSource.data() + x0, &src, 8);
            }
            busValue = pattern;
            return;
        }
    }

    lookUpLineCells(line);
    // Cells whose g-access ran before a DMA write changed RAM draw what they fetched.
    auto fetched = [this](int n, uint8_t pattern) { return n < keptCells_ ? keptPatterns_[size_t(n)] : pattern; };
    // Each character cell covers x0..x0+7 with x0 = 31 + 8n + XSCROLL, always inside the 384 pixels.
    for (int n = renderFirstCell_; n <= renderLastCell_; ++n) {
        const int x0 = 31 + 8 * n + cellScroll(n);
        const bool display = n >= cellFrom;
        const uint8_t idlePattern = n == switchCell ? vicRead(kIdleSwitchAddress, line) : lineIdlePattern;
        const int m = n - cellFrom;
        const uint16_t vc = uint16_t((vcLine + m) & 0x3FF);
        const uint8_t d018At = d018Line_[size_t(x0)];
        uint8_t code = cellCodes_[size_t(n)];
        uint8_t colour = cellColours_[size_t(n)];
        if (display && predicting_ && badLineSampled) {
            // Looking ahead on a bad line: the matrix fetches of this line are still to come.
            code = vicRead(uint16_t(vc + (d018 >> 4) * 1024), line);
            colour = memory ? uint8_t(memory->colorNibble(uint16_t(0xD800 + vc)) & 0x0F) : 0;
        }
        const uint16_t charBaseAt = uint16_t(((d018At >> 1) & 7) << 11);
        const uint8_t rc = rcLine;
        uint64_t pixels = 0, fg = 0, src = 0;
        switch (mode) {
        case VicGraphicsMode::StandardText:
        case VicGraphicsMode::MulticolorText: {
            const uint8_t pattern = fetched(
                n, display ? vicRead(uint16_t((charBaseAt | ((code * 8) & 0x7FF) | rc) & addressMask), line) : idlePattern);
            const bool mcm = (d016Line_[size_t(x0)] & 0x10) && (colour & 0x08);
            if (!mcm) {
                busValue = pattern;
                const uint64_t set = kPixelMask[pattern];
                pixels = (set & (kOnes * colour)) | (~set & background0 & resolveMask);
                fg = set & kOnes;
                src = (set & kCharColorSrc) | (~set & kBackground0Src);
            } else {
                const uint64_t p1 = kPairMask[1][pattern], p2 = kPairMask[2][pattern], p3 = kPairMask[3][pattern];
                pixels = (p3 & (kOnes * uint8_t(colour & 7))) |
                         (resolveMask & ((p1 & (kOnes * uint8_t(colors[2] & 0x0F))) | (p2 & (kOnes * uint8_t(colors[3] & 0x0F))) |
                                         (~(p1 | p2 | p3) & background0)));
                fg = (p2 | p3) & kOnes; // "01" counts as background
                src = (p1 & kOnes * uint8_t(VicColorSource::Background1)) |
                      (p2 & kOnes * uint8_t(VicColorSource::Background2)) | (p3 & kCharColorSrc) |
                      (~(p1 | p2 | p3) & kBackground0Src);
            }
            break;
        }
        case VicGraphicsMode::ExtendedColorText: {
            const uint8_t pattern =
                fetched(n, display ? vicRead(uint16_t(charBaseAt | ((code & 0x3F) * 8) | rc), line) : idlePattern);
            busValue = pattern;
            const uint8_t background = uint8_t(uint8_t(VicColorSource::Background0) + (code >> 6));
            const uint64_t set = kPixelMask[pattern];
            pixels = (set & (kOnes * colour)) | (~set & resolveMask & (kOnes * uint8_t(colors[size_t(code >> 6) + 1] & 0x0F)));
            fg = set & kOnes;
            src = (set & kCharColorSrc) | (~set & (kOnes * background));
            break;
        }
        case VicGraphicsMode::StandardBitmap:
        case VicGraphicsMode::MulticolorBitmap: {
            const uint16_t bitmapBase = (d018At & 0x08) ? 0x2000 : 0;
            const uint8_t pattern =
                fetched(n, display ? vicRead(uint16_t((bitmapBase | (vc << 3) | rc) & addressMask), line) : idlePattern);
            if (mode == VicGraphicsMode::StandardBitmap) {
                busValue = pattern;
                const uint64_t set = kPixelMask[pattern];
                pixels = (set & (kOnes * uint8_t(code >> 4))) | (~set & (kOnes * uint8_t(code & 0x0F)));
                fg = set & kOnes;
                src = kBitmapSrc;
            } else {
                const uint64_t p1 = kPairMask[1][pattern], p2 = kPairMask[2][pattern], p3 = kPairMask[3][pattern];
                const uint64_t any = p1 | p2 | p3;
                pixels = (p1 & (kOnes * uint8_t(code >> 4))) | (p2 & (kOnes * uint8_t(code & 0x0F))) |
                         (p3 & (kOnes * colour)) | (~any & background0 & resolveMask);
                fg = (p2 | p3) & kOnes; // "01" counts as background
                src = (any & kBitmapSrc) | (~any & kBackground0Src);
            }
            break;
        }
        default:
            break;
        }
        if (invalid) pixels = src = 0;
        std::memcpy(graphicsColor.data() + x0, &pixels, 8);
        std::memcpy(graphicsForeground.data() + x0, &fg, 8);
        std::memcpy(graphicsSource.data() + x0, &src, 8);
    }
}

// ---------------------------------------------------------------------------------------------
// Composition
// ---------------------------------------------------------------------------------------------

void Vic::composeLine(int line) {
    // Local copies of the plane spans: a byte stored through one could otherwise alias the span
    // members themselves, and every access would reload them.
    const std::span<uint8_t> graphicsColor = this->graphicsColor, graphicsForeground = this->graphicsForeground,
                             graphicsSource = this->graphicsSource, borderMask = this->borderMask,
                             finalColor = this->finalColor;
    currentMode = graphicsModeOf(lineD011[size_t(line)], lineD016[size_t(line)]);
    computeBorderMask(line);
    renderGraphics(line);

    // Background registers written on the line are resolved per pixel from their timelines (else
    // renderGraphics put them in already); colour RAM and bitmap colours were fixed by the fetch.
    if (colorVaries_ & 0x1E) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t source = graphicsSource[size_t(x)];
            if (source >= uint8_t(VicColorSource::Background0) && source <= uint8_t(VicColorSource::Background3))
                graphicsColor[size_t(x)] = colorAt(1 + source - uint8_t(VicColorSource::Background0), x);
        }
    }
    applySpriteColors();

    const bool verticalBorderLine = lineVerticalBorder[size_t(line)];
    if (!spritesDrawn_ || verticalBorderLine) {
        // No sprite pixel reaches the picture (none drawn, or the border covers all of them), and a
        // vertical-border line has no graphics foreground, so no collision can arise either.
        // The loops are written as byte masks so that they compile to vector code.
        const bool borderVaries = colorVaries_ & 1;
        const uint8_t* borderLine = colorLine_[0].data();
        const uint8_t border = colors[0] & 0x0F;
        if (verticalBorderLine) {
            if (borderVaries) {
                for (int x = 0; x < kWidth; ++x) finalColor[size_t(x)] = borderLine[x] & 0x0F;
            } else {
                std::fill(finalColor.begin(), finalColor.begin() + kWidth, border);
            }
        } else if (!borderVaries && !d016Varies_) {
            // One open span, where computeBorderMask cleared the mask; the graphics colours are
            // nibbles already.
            const bool csel = d016Line_[0] & 0x08;
            const int from = csel ? 31 : 38, to = csel ? 351 : 342;
            std::fill(finalColor.begin(), finalColor.begin() + from, border);
            std::copy(graphicsColor.begin() + from, graphicsColor.begin() + to, finalColor.begin() + from);
            std::fill(finalColor.begin() + to, finalColor.begin() + kWidth, border);
        } else if (!borderVaries) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t inBorder = uint8_t(0 - (borderMask[size_t(x)] != 0));
                finalColor[size_t(x)] = uint8_t(((graphicsColor[size_t(x)] & ~inBorder) | (border & inBorder)) & 0x0F);
            }
        } else {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t inBorder = uint8_t(0 - (borderMask[size_t(x)] != 0));
                finalColor[size_t(x)] =
                    uint8_t(((graphicsColor[size_t(x)] & ~inBorder) | (borderLine[x] & inBorder)) & 0x0F);
            }
        }
        frameSink->putLine(line - timing->firstDisplayLine + 32, finalColor.data());
        return;
    }
    for (int x = 0; x < kWidth; ++x) {
        const uint8_t present = spritePresent[size_t(x)];
        const bool foreground = graphicsForeground[size_t(x)];
        if (present && foreground) raiseSpriteBackgroundCollision(present, line, x);
        uint8_t colour;
        if (verticalBorderLine || borderMask[size_t(x)]) {
            // The border covers graphics and sprites alike.
            colour = colorAt(0, x);
        } else if (present) {
            // The lowest-numbered opaque sprite wins; its own priority bit decides against the
            // graphics foreground.
            const int s = std::countr_zero(unsigned(present));
            const bool behind = spritePriorityLine[size_t(x)] & (1 << s);
            colour = (behind && foreground) ? graphicsColor[size_t(x)] : spriteColor[size_t(s)][size_t(x)];
        } else {
            colour = graphicsColor[size_t(x)];
        }
        finalColor[size_t(x)] = colour & 0x0F;
    }
    frameSink->putLine(line - timing->firstDisplayLine + 32, finalColor.data());
}

// Draws the line into its snapshot's planes; a chip without a frame sink draws nothing, and its
// snapshot keeps the planes as the last drawing left them.
void Vic::drawIntoSnapshot(int line) {
    VicPixelSnapshot& snap = pixelSnapshots[size_t(line)];
    if (frameSink && memory) {
        seatLinePlanes(snap);
        composeLine(line);
    } else if (graphicsColor.data() != snap.graphicsColor.data()) {
        std::copy(graphicsColor.begin(), graphicsColor.end(), snap.graphicsColor.begin());
        std::copy(graphicsForeground.begin(), graphicsForeground.end(), snap.graphicsForeground.begin());
        std::copy(graphicsSource.begin(), graphicsSource.end(), snap.graphicsSource.begin());
        std::copy(borderMask.begin(), borderMask.end(), snap.borderMask.begin());
        std::copy(finalColor.begin(), finalColor.end(), snap.finalColor.begin());
        seatLinePlanes(snap);
    }
    snap.valid = true;
    snap.raster = line;
    std::memcpy(snap.spriteMask.data(), spritePresent.data(), kWidth);
}

void Vic::seatLinePlanes(VicPixelSnapshot& snapshot) {
    graphicsColor = snapshot.graphicsColor;
    graphicsForeground = snapshot.graphicsForeground;
    graphicsSource = snapshot.graphicsSource;
    borderMask = snapshot.borderMask;
    finalColor = snapshot.finalColor;
}
