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

// A colour register feeds the pixel output directly, past the graphics pipeline: a write made in
// cycle c (logged as standing before c + 1) shows from frame x 8c - 96, eleven pixels before the
// graphics of the cycle after it (vicii_reg_timing's $D020/$D021 splits, colorsplit, rmwtest).
int colourWriteX(uint32_t cycle) { return std::clamp(8 * int(cycle) - 104, 0, Vic::kFrameWidth); }

// The entries of `line` at the tail of a write log (the line being drawn wrote last).
template <typename Entry>
std::pair<const Entry*, const Entry*> lineEntries(const std::vector<Entry>& log, int line) {
    const Entry* end = log.data() + log.size();
    const Entry* begin = end;
    while (begin != log.data() && (begin - 1)->raster == uint32_t(line)) --begin;
    return {begin, end};
}

// Multicolour and X expansion written before cycle c rule the sprite sequencers from line pixel
// 8c - 5 on, priority the output multiplexer one pixel earlier, and a written X position reaches the
// comparators from pixel 8c - 4 (for a write in cycle 28, ss-hires-mc: the mode changes between X
// $77 and $78; ss-pri: the priority between $76 and $77; ss-xpos: X $78 compares with the new value,
// $77 with the old).
constexpr int kSpriteModeLead = 5;
constexpr int kSpritePriorityLead = 6;
constexpr int kSpriteXLead = 4;

// `uniform` is the value the whole timeline already holds (-1: it varies), so a line without writes
// that keeps the value leaves the timeline as it stands. The sprite timelines run over the line's
// pixels: a write before cycle c holds from line pixel 8c - lead.
void maskTimeline(std::array<uint8_t, Vic::kLineBufferSize>& out, int16_t& uniform, const std::vector<VicMaskWrite>& log,
                  int line, uint8_t current, int lead) {
    auto [first, last] = lineEntries(log, line);
    if (first == last) {
        if (uniform != current) std::fill(out.begin(), out.end(), current);
        uniform = current;
        return;
    }
    uniform = -1;
    int from = 0;
    uint8_t value = first->oldValue;
    for (const VicMaskWrite* e = first; e != last; ++e) {
        const int p = std::clamp(8 * int(e->cycle) - lead, from, Vic::kLineBufferSize);
        std::fill(out.begin() + from, out.begin() + p, value);
        from = p;
        value = e->newValue;
    }
    std::fill(out.begin() + from, out.end(), value);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Timelines
// ---------------------------------------------------------------------------------------------

void Vic::buildLineTimelines(int line) {
    maskTimeline(spriteEnableLine, uniformTimeline_[0], d015Writes, line, d015, 0);
    maskTimeline(spriteMulticolorLine, uniformTimeline_[1], d01cWrites, line, d01c, kSpriteModeLead);
    maskTimeline(spriteExpandXLine, uniformTimeline_[2], d01dWrites, line, d01d, kSpriteModeLead);
    maskTimeline(spritePriorityLine, uniformTimeline_[3], d01bWrites, line, d01b, kSpritePriorityLead);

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
            int x = std::max(colourWriteX(w->cycle), from);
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

// The X counter the sprites compare: from cycle 0 it runs on from cycleZeroX to the end of its nine
// bits, then from 0 (the 6569 skips $1F8-$1FF there). The 6567R8 has eight pixels more than the
// counter has values: it shows $180-$187 twice, the second time from line pixel 492 (sprite 1's fetch
// window ends at X $187, sprite 2's at $18F, sixteen pixels later).
int Vic::rasterXAtPixel(int pixel) const {
    if (pixel < 100) return timing->cycleZeroX + pixel;
    if (timing->cyclesPerLine == 65 && pixel >= 492) return pixel >= 500 ? pixel - 108 : 0x180 + pixel - 492;
    return pixel - 100;
}

void Vic::buildComparePixels() {
    for (auto& table : comparePixel_) table.fill(-1);
    for (int p = 0; p < 8 * timing->cyclesPerLine; ++p) {
        const int x = rasterXAtPixel(p) & 0x1FF;
        int16_t& first = comparePixel_[0][size_t(x)];
        (first < 0 ? first : comparePixel_[1][size_t(x)]) = int16_t(p);
    }
    spriteDisplayAt_ = 8 * timing->spritePointerCycle[0];
}

namespace {

// One sprite's sequencer while a line is run (VicSpriteUnit keeps it between lines).
struct SpriteRun {
    uint32_t data;
    bool spent, shifting, frozen;
    uint8_t pos, step, last;
};

// Colour select of a multicolour bit pair: 01 is $D025 (2), 10 the sprite's colour (1), 11 $D026 (3).
constexpr uint8_t kPairSelect[4] = {0, 2, 1, 3};
// The sequencer's two flip-flops, kept in SpriteRun::step.
constexpr uint8_t kExpandPhase = 1; // X expansion: the next pixel shifts
constexpr uint8_t kPairPhase = 2;   // multicolour: the next shift loads a pair

// One pixel clock of a displaying sprite. The 24-bit register shifts one bit a pixel, with X
// expansion every second pixel; the output latch takes the top bit at each shift in hires, the top
// pair at every second shift in multicolour, and holds between. Unexpanded the expansion flip-flop
// is held so that the first expanded pixel does not shift; hires holds the pair flip-flop so that
// the first multicolour shift loads nothing. That is what a mode written mid-sprite shows: a
// hires-to-multicolour switch repeats the last hires pixel once and then takes pairs from the
// switch on, whatever their place in the sprite (ss-hires-mc: pixel 23 of a sprite switched there
// is transparent, one switched at pixel 22 shows the sprite colour up to pixel 24); expansion set
// mid-sprite holds the bit shown for one pixel more before doubling (ss-unexp-exp-hires); cleared
// mid-sprite, the pair flip-flop runs on unchanged (ss-exp-unexp-mc).
void clockSprite(SpriteRun& r, bool multicolor, bool expand) {
    const bool shift = !expand || (r.step & kExpandPhase);
    r.step = uint8_t(expand ? r.step ^ kExpandPhase : r.step & ~kExpandPhase);
    if (!multicolor) {
        r.step = uint8_t(r.step & ~kPairPhase);
        if (shift) {
            r.data = (r.data << 1) & 0xFFFFFF;
            r.last = uint8_t(r.data >> 23);
            ++r.pos;
        }
        return;
    }
    if (!shift) return;
    r.data = (r.data << 1) & 0xFFFFFF;
    ++r.pos;
    if (r.step & kPairPhase) r.last = kPairSelect[r.data >> 22];
    r.step = uint8_t(r.step ^ kPairPhase);
}

// Whether the pixel just clocked shifted a multicolour pair up (a match loads the first one): the
// pixel after it, which settles the pair into the output, is still to come.
bool pairUnsettled(const SpriteRun& r, bool multicolor, bool expand) {
    return multicolor && !(r.step & kPairPhase) && (!expand || !(r.step & kExpandPhase));
}

} // namespace

// Each sprite owns a fetch window from the pixel before its pointer cycle to pixel 11 of it: there
// the shift register stops, an X match does nothing, and at the window's end the register takes the
// slot's three bytes. The output holds the pixel the register stood on up to pixel 5 of the pointer
// cycle and shows nothing from there to the window's end. A multicolour pair is settled into the
// output on the pixel after the shift that brought it up; a register stopped on that pixel leaves
// the pair unsettled, and its first bit shows as a hires pixel in the sprite's colour from the pair's
// first pixel on (spritefetchbug: X-expanded multicolour sprite 0 at X $136, $13A, $13E ... has its
// last pair's first pixel at X $162, one before the window; it shows "no longer multicolor"). An X
// match outside the window, while the display is on and the register has not been shifted out since
// it was filled, starts it: 24 pixels (hires, one bit a pixel; multicolour, one pair per two
// pixels; X expansion doubles both). The display flag changes at sprite 0's pointer cycle, so a
// sprite whose X falls between that and its own window shows the row fetched a line earlier, and one
// in its window shows nothing.
void Vic::runSpriteLine(int line, bool whole) {
    const int width = 8 * timing->cyclesPerLine;
    if (spriteTo_ >= spriteFrom_) std::fill(spritePresent.begin() + spriteFrom_, spritePresent.begin() + spriteTo_ + 1, 0);
    spritesDrawn_ = false;
    spriteFrom_ = width;
    spriteTo_ = -1;
    const uint8_t idleByte = idleFetch(line);
    auto slotRow = [&](const VicSpriteUnit& u, int s) {
        if (u.slotDma) return uint32_t(u.fetchedBytes[0]) << 16 | uint32_t(u.fetchedBytes[1]) << 8 | u.fetchedBytes[2];
        const uint8_t idle = (keptIdleSprites_ >> s) & 1 ? keptSpriteIdle_[size_t(s)] : idleByte;
        return 0xFF00FFu | uint32_t(idle) << 8;
    };
    uint8_t busy = 0;
    for (int s = 0; s < 8; ++s) {
        VicSpriteUnit& u = sprites[size_t(s)];
        u.rowPrepared = false;
        u.width = 0;
        spriteSpan_[size_t(s)] = {width, -1};
        if (u.shifting || u.frozen || u.display || (whole && u.displayBefore))
            busy = uint8_t(busy | 1 << s);
        else if (whole) {
            // Nothing to show: only the register's load at the window's end is left to keep.
            u.shiftData = slotRow(u, s);
            u.shiftSpent = false;
        }
    }
    if (!busy) return;
    // Plain names, not a structured binding: the lambdas below capture them.
    const auto entries = lineEntries(xWrites, line);
    const VicRegisterWrite* const first = entries.first;
    const VicRegisterWrite* const last = entries.second;
    std::array<uint8_t, 8> xLow = spriteX;
    uint8_t xHigh = d010;
    std::array<bool, 9> seen{};
    for (const VicRegisterWrite* e = first; e != last; ++e) {
        const int reg = e->address - 0xD000;
        const int slot = reg == 0x10 ? 8 : reg / 2;
        if (seen[size_t(slot)]) continue;
        seen[size_t(slot)] = true;
        (slot == 8 ? xHigh : xLow[size_t(slot)]) = e->oldValue;
    }
    const int displayAt = spriteDisplayAt_;
    for (unsigned left = busy; left; left &= left - 1) {
        const int s = std::countr_zero(left);
        VicSpriteUnit& u = sprites[size_t(s)];
        const uint8_t bit = uint8_t(1 << s);
        std::pair<int, int>& span = spriteSpan_[size_t(s)];
        SpriteRun r{u.shiftData, u.shiftSpent, u.shifting, u.frozen, u.shiftPos, u.shiftStep, u.lastSelect};
        const int start = 8 * timing->spritePointerCycle[s];
        const int windowFrom = (start - 1 + width) % width, windowTo = (start + 11) % width;
        const int holdTo = (start + 6) % width;
        const uint32_t loaded = slotRow(u, s);
        const bool before = whole ? u.displayBefore : u.display, after = u.display;
        int x = xLow[size_t(s)] | ((xHigh >> s) & 1) << 8;
        const VicRegisterWrite* w = first;
        // The processor's write reaches the X compare half a cycle before the cycle's eight pixels.
        auto writePixel = [&](const VicRegisterWrite* e) { return std::clamp(8 * int(e->cycle) - kSpriteXLead, 0, width); };
        auto skipOthers = [&] {
            while (w != last && w->address != 0xD000 + 2 * s && w->address != 0xD010) ++w;
        };
        skipOthers();
        bool inWindow = windowFrom > windowTo, display = before;
        int p = 0, applied = -1;
        uint8_t* select = spriteColorSelect[size_t(s)].data();
        while (p < width) {
            if (p != applied) {
                applied = p;
                if (p == windowFrom) {
                    if (r.shifting && p > 0 && pairUnsettled(r, spriteMulticolorLine[size_t(p - 1)] & bit,
                                                             spriteExpandXLine[size_t(p - 1)] & bit)) {
                        r.last = uint8_t(r.data >> 23);
                        select[p - 1] = r.last;
                        spritePresent[size_t(p - 1)] = uint8_t(r.last ? spritePresent[size_t(p - 1)] | bit
                                                                       : spritePresent[size_t(p - 1)] & ~bit);
                    }
                    r.frozen = r.shifting;
                    r.shifting = false;
                    inWindow = true;
                }
                if (p == holdTo && r.frozen) r.last = 0;
                if (p == windowTo) {
                    r.data = loaded;
                    r.spent = r.frozen = inWindow = false;
                }
                if (p == displayAt) display = after;
                for (; w != last && writePixel(w) <= p; ++w, skipOthers())
                    x = w->address == 0xD010 ? (x & 0xFF) | ((w->newValue >> s) & 1) << 8 : (x & 0x100) | w->newValue;
            }
            int next = width;
            for (int e : {windowFrom, windowTo, r.frozen ? holdTo : width, displayAt, w != last ? writePixel(w) : width})
                if (e > p && e < next) next = e;
            if (r.frozen) {
                if (r.last) {
                    for (int q = p; q < next; ++q) select[q] = r.last, spritePresent[size_t(q)] |= bit;
                    span.first = std::min(span.first, p);
                    span.second = std::max(span.second, next - 1);
                }
                p = next;
                continue;
            }
            if (r.shifting) {
                const int from = p;
                // With multicolour and expansion kept all line the mode is read once.
                const bool fixedMode = uniformTimeline_[1] >= 0 && uniformTimeline_[2] >= 0;
                const bool fixedMulticolor = uniformTimeline_[1] & bit, fixedExpand = uniformTimeline_[2] & bit;
                for (; p < next; ++p) {
                    const bool multicolor = fixedMode ? fixedMulticolor : (spriteMulticolorLine[size_t(p)] & bit) != 0;
                    const bool expand = fixedMode ? fixedExpand : (spriteExpandXLine[size_t(p)] & bit) != 0;
                    clockSprite(r, multicolor, expand);
                    if (r.last) {
                        select[p] = r.last, spritePresent[size_t(p)] |= bit;
                    } else if (r.pos >= 24) {
                        // Shifted out: nothing but transparent pixels would follow.
                        r.shifting = false;
                        break;
                    }
                }
                u.width += p - from;
                span.first = std::min(span.first, from);
                span.second = std::max(span.second, p - 1);
                continue;
            }
            int match = -1;
            if (display && !inWindow && !r.spent) {
                for (const auto& table : comparePixel_) {
                    const int c = table[size_t(x)];
                    if (c >= p && c < next) {
                        match = c;
                        break;
                    }
                }
            }
            if (match < 0) {
                p = next;
                continue;
            }
            // The match loads the output from the register's top (a pair in multicolour) for its own
            // pixel; the sequencer clocks from the next pixel on.
            p = match;
            r.shifting = r.spent = true;
            r.pos = r.step = 0;
            r.last = (spriteMulticolorLine[size_t(p)] & bit) ? kPairSelect[(r.data >> 22) & 3] : uint8_t(r.data >> 23);
            if (r.last) {
                select[p] = r.last, spritePresent[size_t(p)] |= bit;
                span.first = std::min(span.first, p);
                span.second = std::max(span.second, p);
            }
            ++u.width;
            ++p;
            if (!u.rowPrepared) {
                u.rowPrepared = true;
                u.xStart = match - kFramePixel;
            }
            if (traceManager) traceSprite(s, "display-begin");
        }
        if (whole) {
            u.shiftData = r.data;
            u.shiftSpent = r.spent;
            u.shifting = r.shifting;
            u.frozen = r.frozen;
            u.shiftPos = r.pos;
            u.shiftStep = r.step;
            u.lastSelect = r.last;
        }
        spriteFrom_ = std::min(spriteFrom_, span.first);
        spriteTo_ = std::max(spriteTo_, span.second);
    }
    spritesDrawn_ = spriteTo_ >= spriteFrom_;
}

// Sprite-sprite collisions wherever two or more sprites are opaque, over line pixels [from, to).
void Vic::findSpriteSpriteCollisions(int line, int from, int to) {
    if (!spritesDrawn_) return;
    from = std::max(from, spriteFrom_);
    to = std::min(to, spriteTo_ + 1);
    for (int p = from; p < to; ++p) {
        const uint8_t mask = spritePresent[size_t(p)];
        if (mask & (mask - 1)) raiseSpriteSpriteCollision(mask, line, p - kFramePixel);
    }
}

void Vic::applySpriteColors() {
    if (!spritesDrawn_) return;
    for (int s = 0; s < 8; ++s) {
        const uint8_t bit = uint8_t(1 << s);
        const auto [first, last] = spriteSpan_[size_t(s)];
        const int begin = std::max(first - kFramePixel, 0), end = std::min(last + 1 - kFramePixel, kWidth);
        for (int x = begin; x < end; ++x) {
            const size_t p = size_t(x + kFramePixel);
            if (!(spritePresent[p] & bit)) continue;
            const uint8_t select = spriteColorSelect[size_t(s)][p];
            const int reg = select == 1 ? 7 + s : (select == 2 ? 5 : 6);
            spriteColor[size_t(s)][p] = colorAt(reg, x);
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
    if (predicting_) return scheduleCollision(pendingSpriteSprite_, bits, x);
    raiseCollision(d01e, spriteSpriteTiming, bits, line, x, 0x04, "sprite-sprite");
}

void Vic::raiseSpriteBackgroundCollision(uint8_t bits, int line, int x) {
    if (predicting_) return scheduleCollision(pendingSpriteBackground_, bits, x);
    raiseCollision(d01f, spriteBackgroundTiming, bits, line, x, 0x02, "sprite-background");
}

// A collision at frame x reaches the registers in the cycle its delayed pixel falls in. The first
// look-ahead of a line sets what is already due in the cycle it runs in; a later one (after a write or
// a read) leaves what is past to the look-ahead before it.
void Vic::scheduleCollision(std::array<uint8_t, 144>& pending, uint8_t bits, int x) {
    const int now = 2 * rasterCycle;
    int half = std::min(collisionHalfCycle(x), 2 * timing->cyclesPerLine - 1);
    if (half < now) {
        if (lookingAgain_) return;
        half = now;
    }
    const int cycle = half >> 1;
    pending[size_t(half)] = uint8_t(pending[size_t(half)] | bits);
    CycleEvents& ev = cycleEvents_[size_t(cycle)];
    ev.events = uint16_t(ev.events | kEvCollision);
    ev.plain = false;
    setPlanStep(cycle);
}

void Vic::clearCollisionSchedule() {
    pendingSpriteSprite_ = {};
    pendingSpriteBackground_ = {};
    collisionsForeseen_ = 0;
    backgroundForeseen_ = false;
    keptCells_ = 0;
    keptIdleSprites_ = 0;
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

// The rows the line shows up to its display event are all fetched (from spriteLookAheadCycle on) and
// its row counters set (from cycle 15 on), so the sprite layer and the graphics foreground can be laid
// out as they stand; each collision of the `kinds` asked for is set in its pixel's cycle. The pixels
// from the display event on wait for the fetches of sprites 0-2 and are raised when the line is
// drawn. `again`: a write or read later in the line changed what is due from now on.
void Vic::predictCollisions(bool again, uint8_t kinds) {
    uint8_t rows = 0;
    for (int i = 0; i < 8; ++i) {
        const VicSpriteUnit& s = sprites[size_t(i)];
        if (s.display || s.shifting || s.frozen) rows = uint8_t(rows | (1 << i));
    }
    // A collision that can only set bits already set changes nothing: no need to look ahead for it.
    const bool spriteSprite = (kinds & kForeseeSprites) && (rows & (rows - 1)) && (rows & ~d01e);
    const bool spriteBackground = (kinds & kForeseeBackground) && (rows & ~d01f);
    const uint8_t found = uint8_t((spriteSprite ? kForeseeSprites : 0) | (spriteBackground ? kForeseeBackground : 0));
    if (again) {
        // A kind looked at again that no longer needs foreseeing is left to the line's drawing.
        for (int h = 2 * rasterCycle; h < 144; ++h) {
            if (kinds & kForeseeSprites) pendingSpriteSprite_[size_t(h)] = 0;
            if (kinds & kForeseeBackground) pendingSpriteBackground_[size_t(h)] = 0;
        }
        collisionsForeseen_ = uint8_t((collisionsForeseen_ & ~kinds) | found);
    }
    if (!found) return;
    const int line = rasterLine;
    const int until = spriteDisplayAt_;
    const uint8_t keepBus = busValue;
    collisionsForeseen_ = uint8_t(collisionsForeseen_ | found);
    lookingAgain_ = again;
    predicting_ = true;
    buildLineTimelines(line);
    runSpriteLine(line, false);
    if (spriteSprite) findSpriteSpriteCollisions(line, 0, until);
    if (spriteBackground && spritesDrawn_ && !lineVerticalBorder[size_t(line)]) {
        // Only the cells under the sprites matter.
        const int from = std::max(spriteFrom_ - kFramePixel, 0);
        const int to = std::min({spriteTo_, until - 1, kFramePixel + kWidth - 1}) - kFramePixel;
        if (from <= to) {
            renderCellFrom_ = uint8_t(displayCellFrom());
            renderVc_ = vmliBase;
            renderRc_ = rc;
            const int xscroll = lineD016[size_t(line)] & 7;
            renderFirstCell_ = uint8_t(std::clamp((from - 31 - xscroll - 7) / 8, 0, 39));
            renderLastCell_ = uint8_t(std::clamp((to - 31 - xscroll) / 8, 0, 39));
            foreseenCells_ = {renderFirstCell_, renderLastCell_};
            backgroundForeseen_ = true;
            watchLineFetches();
            seatLinePlanes(pixelSnapshots[size_t(line)]);
            computeBorderMask(line);
            renderGraphics(line);
            renderFirstCell_ = 0;
            renderLastCell_ = 39;
            for (int x = from; x <= to; ++x) {
                const uint8_t present = spritePresent[size_t(x + kFramePixel)];
                if (present && graphicsForeground[size_t(x)]) raiseSpriteBackgroundCollision(present, line, x);
            }
        }
    }
    predicting_ = false;
    lookingAgain_ = false;
    busValue = keepBus;
}

// Nothing was written into the watched span since the cells fetched after the last keep (and the
// sprite slots run since) made their accesses, so RAM still holds what each of them read.
void Vic::keepFetched() {
    const int line = rasterLine;
    const int fetched = fetchedCells();
    for (int n = keptCells_; n < fetched; ++n) keptPatterns_[size_t(n)] = cellRead(n, drawnGraphicsAddress(n));
    keptCells_ = uint8_t(std::max<int>(keptCells_, fetched));
    const uint8_t due = uint8_t(spriteIdleFetched_[size_t(rasterCycle)] & ~keptIdleSprites_);
    if (!due) return;
    const uint8_t idle = idleFetch(line);
    for (unsigned left = due; left; left &= left - 1) keptSpriteIdle_[size_t(std::countr_zero(left))] = idle;
    keptIdleSprites_ = uint8_t(keptIdleSprites_ | due);
}

uint8_t Vic::lineRegisterAt(VicChangeKind kind, uint8_t latched, int x) const {
    auto [first, last] = lineEntries(changes, rasterLine);
    uint8_t value = latched;
    for (const VicRegisterChange* e = first; e != last; ++e)
        if (e->kind == uint8_t(kind) && writeX(e->cycle) <= x) value = e->newValue;
    return value;
}

// renderGraphics's addressing, cell by cell: the kept byte is the one the render would have read.
uint16_t Vic::drawnGraphicsAddress(int n, int code) const {
    const int line = rasterLine;
    // BMM and ECM as the cell's g-access sees them.
    const uint8_t d011Line = modeFetchBits(line, n, lineD011[size_t(line)]);
    const uint16_t mask = (d011Line & 0x40) ? 0x39FF : 0x3FFF;
    if (n == idleSwitchCell()) return kIdleSwitchAddress;
    const bool decided = rasterCycle > kDisplayDecisionCycle;
    const int cellFrom = decided ? renderCellFrom_
                                 : displayCellFrom();
    if (n < cellFrom) return mask;
    const int m = n - cellFrom;
    const uint16_t vc = uint16_t(((decided ? renderVc_ : vmliBase) + m) & 0x3FF);
    const uint8_t rowCount = decided ? renderRc_ : rc;
    const int xscroll = lineRegisterAt(VicChangeKind::D016, lineD016[size_t(line)], std::min(39 + 8 * n, kWidth - 1)) & 7; // as renderGraphics scrolls the cell
    const uint8_t d018At = lineRegisterAt(VicChangeKind::D018, lineD018[size_t(line)], 31 + 8 * n + xscroll);
    const uint16_t bitmap = uint16_t(((d018At & 0x08) << 10) | (vc << 3) | rowCount);
    if (d011Line & 0x20) return uint16_t(bitmap & mask);
    const int matrix = code >= 0 ? code : videoMatrixLine.codes[size_t(m)];
    uint16_t text = uint16_t((((d018At >> 1) & 7) << 11) | ((matrix * 8) & 0x7FF) | rowCount);
    if (bitmapEndsInFetch(line, n)) text = bitmapEndAddress(n, text, bitmap);
    return uint16_t(text & mask);
}

// Only a byte a cell under the sprites has still to fetch changes what the look-ahead found: its
// pattern, or on a bad line its matrix byte or colour nibble while the cell's c-access is still to
// come. `colour`: `address` is in colour RAM ($D800-$DBFF).
void Vic::reviewForesight(uint16_t address, bool colour) {
    const int line = rasterLine;
    if (size_t(line) >= lineBankBase.size()) return;
    if (!colour && (address & 0xC000) != lineBankBase[size_t(line)]) return;
    const uint16_t local = colour ? uint16_t(address - 0xD800) : uint16_t(address & 0x3FFF);
    const int cellFrom = displayCellFrom();
    const int switchCell = idleSwitchCell();
    const bool rowToCome = badLineSampled || switchCell >= 0;
    const uint16_t matrixBase = uint16_t((d018 >> 4) * 1024);
    bool fetchAhead = false;
    for (int n = std::max<int>(fetchedCells(), foreseenCells_.first); n <= foreseenCells_.second && !fetchAhead; ++n) {
        const int m = n - cellFrom;
        int code = -1;
        const bool matrixToCome = rowToCome && m >= 0 && n != switchCell && m >= vmliFetchIndex;
        if (colour) {
            fetchAhead = matrixToCome && ((vmliBase + m) & 0x3FF) == local;
            continue;
        }
        if (matrixToCome) {
            // As the look-ahead read it (renderGraphics): the matrix byte, or $FF for the first
            // accesses of a late bad line, made while the processor still has the bus.
            const uint16_t matrix = uint16_t(matrixBase + ((vmliBase + m) & 0x3FF));
            code = switchCell >= 0 && m < 3 ? 0xFF : vicRead(matrix, line);
            fetchAhead = matrix == local;
        }
        fetchAhead = fetchAhead || drawnGraphicsAddress(n, code) == local;
    }
    // What was set for the cycles still to come is looked at again; what has been set stays.
    if (fetchAhead) spriteLayerChanged();
}

void Vic::watchLineFetches(bool fresh) {
    WriteWatch* const watch = memory ? memory->writeWatch : nullptr;
    if (!watch) return;
    const size_t line = rasterLine;
    const int bank = lineBankBase[line];
    // The idle byte: the sprite slots without DMA read it on every line.
    int from = 0x3FFF, to = 0x3FFF;
    if (!lineVerticalBorder[line]) {
        const uint8_t d011Line = lineD011[line];
        if (d011Line & 0x40) from = 0x39FF;
        if (idleSwitchCell() >= 0) from = kIdleSwitchAddress;
        if (displayEnabled) {
            if (d011Line & 0x20) {
                from = std::min(from, (d018 & 0x08) << 10);
            } else {
                const int charset = ((d018 >> 1) & 7) << 11;
                const bool characterRom =
                    (bank & 0x7FFF) == 0 && (charset & 0x3000) == 0x1000 && !memory->ultimaxView();
                if (!characterRom) from = std::min(from, charset);
            }
        }
        if (backgroundForeseen_ && (badLineSampled || idleSwitchCell() >= 0)) from = std::min(from, (d018 >> 4) * 1024);
    }
    from |= bank;
    to |= bank;
    if (!fresh) {
        from = std::min(from, lineWatchFrom_);
        to = std::max(to, lineWatchTo_);
    }
    lineWatchFrom_ = from;
    lineWatchTo_ = to;
    *watch = WriteWatch{uint16_t(from), uint16_t(to - from + 1)};
}

// A read cleared a register the line's look-ahead left alone because its bits were set: the line's
// collisions of that kind from now on have to be foreseen after all.
void Vic::collisionsRead(uint8_t kind) {
    const int lookAhead = kind == kForeseeSprites ? spriteLookAheadCycle() : 15;
    if (!(collisionsForeseen_ & kind) && rasterCycle > lookAhead && 8 * rasterCycle < spriteDisplayAt_)
        predictCollisions(true, kind);
}

// Before the display event the look-ahead stands for the line's collisions: a change it did not know
// (a sprite register, a late bad line, a DMA write into a cell still to be fetched) sends it over the
// rest of the line again.
void Vic::spriteLayerChanged() {
    if (collisionsForeseen_ && 8 * rasterCycle < spriteDisplayAt_) predictCollisions(true, collisionsForeseen_);
}

// ---------------------------------------------------------------------------------------------
// Border
// ---------------------------------------------------------------------------------------------

// The main border flip-flop: the right compare sets it, the left compare clears it unless the
// vertical flip-flop is set. Nothing else touches it, so a line whose right compare was dodged (CSEL
// cleared between the two right compare positions) leaves it clear into the next line: its left border
// and, in the vertical border, the whole line stay open until a right compare is met.
bool Vic::computeBorderMask(int line) {
    // Local copies of the plane spans: a byte stored through one could otherwise alias the span
    // members themselves, and every access would reload them.
    const std::span<uint8_t> borderMask = this->borderMask;
    const bool vertical = line < 0 || line >= timing->lines || lineVerticalBorder[size_t(line)];
    bool closed = borderClosedAtStart_;
    if (cselChangeLine_ != line) {
        const bool csel = (line >= 0 && line < timing->lines ? lineD016[size_t(line)] : d016) & 0x08;
        const int left = csel ? 31 : 38, right = csel ? 351 : 342;
        const int openFrom = !closed ? 0 : (vertical ? right : left);
        std::fill(borderMask.begin(), borderMask.begin() + kWidth, 1);
        if (openFrom < right) std::fill(borderMask.begin() + openFrom, borderMask.begin() + right, 0);
        return true;
    }
    // A compare sees a CSEL write made in the cycle whose X values hold its own: one in cycle 56
    // (sprite X $154-$15B) dodges the 40-column compare at X $158, one in cycle 55 ($14C-$153) is seen
    // by the 38-column compare at $14F. The graphics of that cycle show a cycle later.
    auto [first, last] = lineEntries(changes, line);
    bool csel = lineD016[size_t(line)] & 0x08;
    for (int x = 0; x < kWidth; ++x) {
        for (; first != last && 8 * int(first->cycle) - 101 <= x; ++first)
            if (first->kind == uint8_t(VicChangeKind::D016)) csel = first->newValue & 0x08;
        if (x == (csel ? 351 : 342))
            closed = true;
        else if (!vertical && x == (csel ? 31 : 38))
            closed = false;
        borderMask[size_t(x)] = closed;
    }
    return closed;
}

// ---------------------------------------------------------------------------------------------
// Graphics layer
// ---------------------------------------------------------------------------------------------

// ECM, BMM and MCM as each pixel of the line is decoded (modeLine_), when a write on the line changed
// one of them; false (and nothing built) when none did. A write made in cycle c (logged as standing
// before c + 1) reaches the decoder in the graphics of the cycle after it: a $D011 bit that it sets
// from frame x 8c - 93, the first pixel of those graphics, one that it clears two pixels later (8c - 91),
// so the black of an invalid mode comes with the bit that completes it and goes two pixels late when
// ECM or BMM ends it. MCM switches the decoder at 8c - 93 either way; the sequencer's pixel-pair latch
// follows three pixels later and the pair's low bit four (see decodeMixedCell). From the splits of
// videomode-v, -w, -x, -y, -z and videomode2: ECM or BMM set in cycle 32 acts from x 155, cleared from
// 157; MCM set or cleared in cycle 32 from 155.
bool Vic::buildModeLine(int line) {
    if (modeChangeLine_ != line) return false;
    const auto entries = lineEntries(changes, line);
    const VicRegisterChange* const first = entries.first;
    const VicRegisterChange* const last = entries.second;
    bool varies = false;
    for (const VicRegisterChange* e = first; e != last && !varies; ++e)
        varies = (e->kind == uint8_t(VicChangeKind::D011) && ((e->oldValue ^ e->newValue) & 0x60)) ||
                 (e->kind == uint8_t(VicChangeKind::D016) && ((e->oldValue ^ e->newValue) & 0x10));
    if (!varies) return false;
    std::fill(modeLine_.begin(), modeLine_.end(), 0);
    // One bit of modeLine_ (`out`) following register bit `source`, reaching it `rise` / `fall` pixels
    // before 8c when the bit is set / cleared.
    const auto follow = [&](VicChangeKind kind, uint8_t source, uint8_t out, int rise, int fall) {
        const uint8_t atStart = kind == VicChangeKind::D011 ? lineD011[size_t(line)] : lineD016[size_t(line)];
        bool on = atStart & source;
        int from = 0;
        for (const VicRegisterChange* e = first; e != last; ++e) {
            if (e->kind != uint8_t(kind) || !((e->oldValue ^ e->newValue) & source)) continue;
            const bool next = e->newValue & source;
            // A write that ends ECM and BMM together reaches the decoder a pixel sooner than one that
            // ends either alone (vicii_reg_timing's E+B row: $7B to $1B in cycle 25 shows the text
            // decode from x 108; its BMM row, $3B to $1B, the bitmap up to x 108).
            const bool both = kind == VicChangeKind::D011 && (e->oldValue & ~e->newValue & 0x60) == 0x60;
            const int x = std::clamp(8 * int(e->cycle) - (next ? rise : fall + int(both)), from, kWidth);
            if (on)
                for (int p = from; p < x; ++p) modeLine_[size_t(p)] |= out;
            from = x;
            on = next;
        }
        if (on)
            for (int p = from; p < kFrameWidth; ++p) modeLine_[size_t(p)] |= out;
    };
    follow(VicChangeKind::D011, 0x40, 0x40, 101, 99);
    follow(VicChangeKind::D011, 0x20, 0x20, 101, 99);
    follow(VicChangeKind::D016, 0x10, 0x10, 101, 101);
    follow(VicChangeKind::D016, 0x10, kModePairLatch, 98, 98);
    follow(VicChangeKind::D016, 0x10, kModePairLow, 97, 97);
    follow(VicChangeKind::D016, 0x01, kModeScrollOdd, 98, 98);
    return true;
}

// BMM and ECM as the g-access of cell `cell` (in phi1 of its cycle) sees them: a write logged as
// standing before cycle c is made in phi2 of c - 1, after that cycle's g-access.
uint8_t Vic::modeFetchBits(int line, int cell, uint8_t latched) const {
    auto [first, last] = lineEntries(changes, line);
    uint8_t value = latched;
    const int cycle = timing->graphicsFetchFirst + cell;
    for (const VicRegisterChange* e = first; e != last; ++e)
        if (e->kind == uint8_t(VicChangeKind::D011) && int(e->cycle) <= cycle) value = e->newValue;
    return uint8_t(value & 0x60);
}

// The g-access in the cycle right after a write that clears BMM: the low address byte (the part the
// row phase of the multiplexed bus carries, and the part the board latches for the character ROM)
// still comes from the bitmap address, the high bits the character ROM sees already from the
// character address (bitmapEndAddress: the RAM takes its column before that). From
// videomode2 (bank 1 RAM: $FF at the bitmap low byte, the character address reads $00), videomode-x
// ($18: '!' line 6 for '#' cells), -v and -y.
bool Vic::bitmapEndsInFetch(int line, int cell) const {
    auto [first, last] = lineEntries(changes, line);
    const int cycle = timing->graphicsFetchFirst + cell;
    for (const VicRegisterChange* e = first; e != last; ++e)
        if (e->kind == uint8_t(VicChangeKind::D011) && int(e->cycle) == cycle && (e->oldValue & 0x20) &&
            !(e->newValue & 0x20))
            return true;
    return false;
}

// What that g-access reads. The clear reaches the address lines after the row address went out
// (the RAM's row strobe, and the board's latch of the low byte for the character ROM) and, in the
// RAM, after the column strobe too: from the character ROM it reads the latched bitmap low byte
// with the character address's high bits, from the RAM the bitmap address as a whole
// (vicii_reg_timing: a BMM pulse of four cycles shows the bitmap byte in the cell fetched right
// after the clear, where videomode-x shows the ROM byte of the mixed address). A column strobe that
// finds no RAM under the bitmap address waits for the character address and takes its high bits.
uint16_t Vic::bitmapEndAddress(int cell, uint16_t text, uint16_t bitmap) const {
    const uint16_t mixed = uint16_t((text & 0x3F00) | (bitmap & 0x00FF));
    if (!memory) return mixed;
    const uint16_t bank = fetchBank(timing->graphicsFetchFirst + cell);
    return memory->ramAt(bitmap, bank) && memory->ramAt(mixed, bank) ? bitmap : mixed;
}

// One cell's eight pixels, each in the mode modeLine_ holds for it. The decoder shows a pixel pair
// the sequencer latches from its shift register (the bit of the pixel and the one after it): on every
// pixel in hires, only on the even pixels of the cell in multicolour. The latch takes MCM three pixels
// after the decoder, and the pair's low bit passes only four pixels after it: a multicolour switch-on
// shows (bit, 0) pairs for the rest of the cell, the last two holding the pair of pixel 6; a switch-off
// shows the pixel-4 bit twice before the hires bits go on (videomode-v, -w, -x, -y, -z).
void Vic::decodeMixedCell(int x0, uint8_t pattern, uint8_t code, uint8_t colour) {
    int held = 0;
    // The pair latch takes a pair when its flip-flop is clear: the load clears it, each pixel in
    // multicolour toggles it, and XSCROLL's low bit changing under it toggles it once more (the phase
    // follows the scroll parity), so an odd XSCROLL change mid-cell holds a pair one pixel longer. In
    // hires the flip-flop is held clear: the pixel on which the latch takes MCM sets it and holds,
    // whatever XSCROLL does there, and the rest of that cell takes its pairs from there on, not in the
    // cell's own phase (modesplit: with an odd XSCROLL the cell that MCM reaches mid-line shows its
    // pairs a pixel off; vicii_reg_timing's open-border rows: MCM set with XSCROLL 1 -> 2 by a
    // read-modify-write of $D016 holds there too). The pair taken with a load passes both bits at once.
    int flop = 0;
    bool latchBefore = false;
    bool scrollOdd = modeLine_[size_t(x0)] & kModeScrollOdd;
    for (int i = 0; i < 8; ++i) {
        const int x = x0 + i;
        const uint8_t bits = modeLine_[size_t(x)];
        const bool ecm = bits & 0x40, bmm = bits & 0x20, mcm = bits & 0x10;
        const bool odd = bits & kModeScrollOdd;
        // Multicolour text decodes a cell in pairs only when its colour has bit 3 set.
        const bool pairCell = bmm || (colour & 0x08);
        const bool pairLatch = pairCell && (bits & kModePairLatch);
        flop = i == 0 || !pairLatch ? 0 : !latchBefore ? 1 : flop ^ 1 ^ int(odd != scrollOdd);
        latchBefore = pairLatch;
        scrollOdd = odd;
        if (flop == 0 || !pairLatch) held = ((int(pattern) << i) >> 6) & 3;
        const int pair = pairCell && ((bits & kModePairLow) || (i == 0 && pairLatch)) ? held : held & 2;
        const int bit = held >> 1;
        VicColorSource source;
        uint8_t out;
        bool fg;
        if (bmm && mcm) {
            fg = pair >= 2;
            static constexpr VicColorSource kSource[4] = {VicColorSource::Background0, VicColorSource::BitmapColor,
                                                          VicColorSource::BitmapColor, VicColorSource::CharacterColor};
            source = kSource[pair];
            out = pair == 0 ? colors[1] : pair == 1 ? uint8_t(code >> 4) : pair == 2 ? uint8_t(code & 0x0F) : colour;
        } else if (bmm) {
            fg = bit;
            source = VicColorSource::BitmapColor;
            out = bit ? uint8_t(code >> 4) : uint8_t(code & 0x0F);
        } else if (mcm && (colour & 0x08)) {
            fg = pair >= 2;
            source = pair == 3 ? VicColorSource::CharacterColor
                               : VicColorSource(uint8_t(VicColorSource::Background0) + pair);
            out = pair == 3 ? uint8_t(colour & 7) : colors[size_t(1 + pair)];
        } else {
            fg = bit;
            const int background = ecm && !mcm ? code >> 6 : 0;
            source = bit ? VicColorSource::CharacterColor
                         : VicColorSource(uint8_t(VicColorSource::Background0) + background);
            out = bit ? colour : colors[size_t(1 + background)];
        }
        if (ecm && (bmm || mcm)) {
            source = VicColorSource::None;
            out = 0;
        }
        graphicsColor[size_t(x)] = uint8_t(out & 0x0F);
        graphicsForeground[size_t(x)] = fg;
        graphicsSource[size_t(x)] = uint8_t(source);
    }
}

// An invalid mode (ECM with BMM or MCM) fetches as the mode its BMM and MCM bits name, with ECM
// holding address lines 9 and 10 low, and shows black; its foreground still collides with sprites.
void Vic::renderGraphics(int line) {
    // Local copies of the plane spans: a byte stored through one could otherwise alias the span
    // members themselves, and every access would reload them.
    const std::span<uint8_t> graphicsColor = this->graphicsColor, graphicsForeground = this->graphicsForeground,
                             graphicsSource = this->graphicsSource;
    const uint8_t d011Line = lineD011[size_t(line)];
    const VicGraphicsMode lineMode = graphicsModeOf(d011Line, lineD016[size_t(line)]);
    const bool invalid = lineMode == VicGraphicsMode::Invalid;
    std::fill(graphicsForeground.begin(), graphicsForeground.end(), 0);
    // With $D021-$D024 unchanged over the line the background colours go straight into the pixels
    // (the sources are kept as well); composeLine resolves them per pixel only when one was written.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const bool resolve = !(colorVaries_ & 0x1E);
    const uint64_t resolveMask = resolve ? ~0ull : 0;
    const uint64_t background0 = kOnes * uint8_t(colors[1] & 0x0F);
    // Outside the cells it loads the sequencer shows an empty pattern in the colours of the c-data it
    // holds: background 0 in the text modes and multicolour bitmap, the ECM background the byte's top
    // bits pick, the byte's low nibble in hires bitmap; black in the invalid modes. Before the first
    // cell that is the byte the last line left, after the last cell the last cell's own. On a line
    // that switches modes each empty pixel takes the mode the decoder has there, as the cells' pixels
    // do (modesplit: ECM ended before the line's first pixel leaves the XSCROLL gap in background 0,
    // ECM set within it turns the rest of the gap to the background the held byte picks).
    const auto emptyColour = [&](VicGraphicsMode mode, uint8_t code) -> std::pair<uint8_t, VicColorSource> {
        switch (mode) {
        case VicGraphicsMode::ExtendedColorText:
            return {colors[size_t(1 + (code >> 6))], VicColorSource(uint8_t(VicColorSource::Background0) + (code >> 6))};
        case VicGraphicsMode::StandardBitmap: return {uint8_t(code & 0x0F), VicColorSource::BitmapColor};
        case VicGraphicsMode::Invalid: return {0, VicColorSource::None};
        default: return {colors[1], VicColorSource::Background0};
        }
    };
    const bool modeVaries = !lineVerticalBorder[size_t(line)] && buildModeLine(line);
    auto fillEmpty = [&](int from, int to, uint8_t code) {
        if (from >= to) return;
        if (modeVaries) {
            for (int x = from; x < to; ++x) {
                const uint8_t bits = modeLine_[size_t(x)];
                const auto [colour, source] = emptyColour(graphicsModeOf(bits & 0x60, bits & 0x10), code);
                graphicsColor[size_t(x)] = uint8_t(colour & 0x0F);
                graphicsSource[size_t(x)] = uint8_t(source);
            }
            return;
        }
        const auto [colour, source] = emptyColour(lineMode, code);
        std::fill(graphicsColor.begin() + from, graphicsColor.begin() + to, uint8_t(colour & 0x0F));
        std::fill(graphicsSource.begin() + from, graphicsSource.begin() + to, uint8_t(source));
    };
    fillEmpty(0, kWidth, sequencerCode_);
    // The vertical border flip-flop keeps the sequencer from loading: where the main flip-flop lets
    // it show, it shows the c-data the last loaded cell left.
    if (lineVerticalBorder[size_t(line)]) return;
    const VicGraphicsMode mode =
        invalid ? VicGraphicsMode(((d011Line & 0x20) ? 2 : 0) + ((lineD016[size_t(line)] & 0x10) ? 1 : 0)) : lineMode;
    const uint16_t addressMask = (d011Line & 0x40) ? 0x39FF : 0x3FFF;

    // Cells before renderCellFrom_ were fetched in idle state: the byte at $3FFF ($39FF with ECM)
    // with the matrix data taken as 0. Display-state cells take the line buffer from slot 0 on.
    const int cellFrom = renderCellFrom_;
    const uint16_t vcLine = renderVc_;
    const uint8_t rcLine = renderRc_;
    const uint8_t lineIdlePattern = vicRead((d011Line & 0x40) ? 0x39FF : 0x3FFF, line);
    const int switchCell = idleSwitchCell();
    const bool lateBadLine = switchCell >= 0;
    const int xscroll = lineD016[size_t(line)] & 7;
    // XSCROLL written mid-line delays the cells from the first starting at or after 8c - 101 (the
    // write logged before cycle c; the timeline holds it from 8c - 93), as MCM reaches the pixels.
    auto cellScroll = [&](int n) {
        return d016Varies_ ? (d016Line_[size_t(std::min(39 + 8 * n, kWidth - 1))] & 7) : xscroll;
    };
    constexpr uint64_t kCharColorSrc = kOnes * uint8_t(VicColorSource::CharacterColor);
    constexpr uint64_t kBackground0Src = kOnes * uint8_t(VicColorSource::Background0);
    constexpr uint64_t kBitmapSrc = kOnes * uint8_t(VicColorSource::BitmapColor);

    if (mode == VicGraphicsMode::StandardText && !invalid && cellFrom == 0 && switchCell < 0 && !d016Varies_ &&
        !modeVaries &&
        !d018Varies_ && !predicting_ && memory && keptCells_ == 0 && bankChanges_ == 0) [[likely]] {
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
            sequencerCode_ = cellCodes_[39];
            return;
        }
    }

    lookUpLineCells(line);
    // Cells whose g-access ran before a DMA write changed RAM draw what they fetched.
    auto fetched = [this](int n, uint8_t pattern) { return n < keptCells_ ? keptPatterns_[size_t(n)] : pattern; };
    // Each character cell covers x0..x0+7 with x0 = 31 + 8n + XSCROLL, always inside the 384 pixels.
    // The pixels a growing XSCROLL skips show the empty pattern in the c-data of the cell before.
    int gapFrom = kWidth;
    uint8_t gapCode = 0;
    for (int n = renderFirstCell_; n <= renderLastCell_; ++n) {
        const int x0 = 31 + 8 * n + cellScroll(n);
        const bool switching = n == switchCell;
        const bool display = n >= cellFrom && !switching;
        const uint8_t idlePattern = switching       ? cellRead(n, kIdleSwitchAddress)
                                    : bankChanges_ ? cellRead(n, (d011Line & 0x40) ? 0x39FF : 0x3FFF)
                                                   : lineIdlePattern;
        const int m = n - cellFrom;
        const uint16_t vc = uint16_t((vcLine + m) & 0x3FF);
        const uint8_t d018At = d018Line_[size_t(x0)];
        uint8_t code = switching ? 0 : cellCodes_[size_t(n)];
        uint8_t colour = switching ? 0 : cellColours_[size_t(n)];
        if (display && predicting_ && (badLineSampled || lateBadLine) && m >= vmliFetchIndex) {
            // Looking ahead on a bad line: the matrix fetches of this line are still to come. Made
            // late, its first three fetch while the processor still has the bus ($FF, and its bus as colour).
            if (lateBadLine && m < 3) {
                code = 0xFF;
                colour = memory ? uint8_t(memory->busValue() & 0x0F) : 0;
            } else {
                code = vicRead(uint16_t(vc + (d018 >> 4) * 1024), line);
                colour = memory ? uint8_t(memory->colorNibble(uint16_t(0xD800 + vc)) & 0x0F) : 0;
            }
        }
        if (x0 > gapFrom) fillEmpty(gapFrom, x0, gapCode);
        gapFrom = x0 + 8;
        gapCode = display ? code : 0;
        const uint16_t charBaseAt = uint16_t(((d018At >> 1) & 7) << 11);
        const uint8_t rc = rcLine;
        if (modeVaries) {
            // The g-access reads as BMM and ECM stand in its cycle; each pixel is decoded in the mode
            // the bits have when it is shown.
            const uint8_t fetchBits = modeFetchBits(line, n, d011Line);
            const uint16_t mask = (fetchBits & 0x40) ? 0x39FF : 0x3FFF;
            uint8_t pattern = switching ? idlePattern : cellRead(n, mask);
            if (display) {
                const uint16_t bitmap = uint16_t(((d018At & 0x08) << 10) | (vc << 3) | rc);
                uint16_t address = (fetchBits & 0x20) ? bitmap : uint16_t(charBaseAt | ((code * 8) & 0x7FF) | rc);
                if (!(fetchBits & 0x20) && bitmapEndsInFetch(line, n)) address = bitmapEndAddress(n, address, bitmap);
                pattern = cellRead(n, uint16_t(address & mask));
            }
            pattern = fetched(n, pattern);
            busValue = pattern;
            decodeMixedCell(x0, pattern, code, colour);
            continue;
        }
        uint64_t pixels = 0, fg = 0, src = 0;
        switch (mode) {
        case VicGraphicsMode::StandardText:
        case VicGraphicsMode::MulticolorText: {
            const uint8_t pattern = fetched(
                n, display ? cellRead(n, uint16_t((charBaseAt | ((code * 8) & 0x7FF) | rc) & addressMask)) : idlePattern);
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
                fetched(n, display ? cellRead(n, uint16_t(charBaseAt | ((code & 0x3F) * 8) | rc)) : idlePattern);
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
                fetched(n, display ? cellRead(n, uint16_t((bitmapBase | (vc << 3) | rc) & addressMask)) : idlePattern);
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
    if (predicting_ || renderLastCell_ != 39) return;
    const uint8_t lastCode = 39 >= cellFrom && switchCell != 39 ? cellCodes_[39] : 0;
    fillEmpty(31 + 8 * 39 + cellScroll(39) + 8, kWidth, lastCode);
    sequencerCode_ = lastCode;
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
    // A vertical-border line whose main flip-flop is set at its start shows border all along.
    const bool closedAtStart = borderClosedAtStart_;
    const bool verticalBorderLine = lineVerticalBorder[size_t(line)] && closedAtStart;
    borderClosedAtStart_ = computeBorderMask(line);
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
            const int from = closedAtStart ? (csel ? 31 : 38) : 0, to = csel ? 351 : 342;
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
    // Collisions left of the display event were raised in their cycles by the look-ahead.
    const int collideFrom = backgroundCollisionFrom_ - kFramePixel;
    for (int x = 0; x < kWidth; ++x) {
        const size_t p = size_t(x + kFramePixel);
        const uint8_t present = spritePresent[p];
        const bool foreground = graphicsForeground[size_t(x)];
        if (present && foreground && x >= collideFrom) raiseSpriteBackgroundCollision(present, line, x);
        uint8_t colour;
        if (verticalBorderLine || borderMask[size_t(x)]) {
            // The border covers graphics and sprites alike.
            colour = colorAt(0, x);
        } else if (present) {
            // The lowest-numbered opaque sprite wins; its own priority bit decides against the
            // graphics foreground.
            const int s = std::countr_zero(unsigned(present));
            const bool behind = spritePriorityLine[p] & (1 << s);
            colour = (behind && foreground) ? graphicsColor[size_t(x)] : spriteColor[size_t(s)][p];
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
    std::memcpy(snap.spriteMask.data(), spritePresent.data() + kFramePixel, kWidth);
}

void Vic::seatLinePlanes(VicPixelSnapshot& snapshot) {
    graphicsColor = snapshot.graphicsColor;
    graphicsForeground = snapshot.graphicsForeground;
    graphicsSource = snapshot.graphicsSource;
    borderMask = snapshot.borderMask;
    finalColor = snapshot.finalColor;
}
