#include "video/VicSpriteUnit.h"

#include <algorithm>
#include <bit>

#include "video/VicStateChunks.h"

namespace {

// One sprite's sequencer while a line is run (VicSprite keeps it between lines).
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

void VicSpriteUnit::setTiming(const VicTiming& timing) {
    timing_ = &timing;
    straddling_ = -1;
    for (int i = 0; i < 8; ++i)
        if (timing.spritePointerCycle[i] == timing.cyclesPerLine - 1) straddling_ = int8_t(i);
    for (auto& table : comparePixel_) table.fill(-1);
    for (int p = 0; p < 8 * timing.cyclesPerLine; ++p) {
        const int x = timing.rasterXAtPixel(p) & 0x1FF;
        int16_t& first = comparePixel_[0][size_t(x)];
        (first < 0 ? first : comparePixel_[1][size_t(x)]) = int16_t(p);
    }
    displayAt_ = 8 * timing.spritePointerCycle[0];
}

void VicSpriteUnit::reset() {
    sprites_ = {};
    dataBase_ = {};
    dmaMask_ = 0;
    d017WrittenAt_ = -1;
    flopsAtFirstStep_ = 0xFF;
    startedAt54_ = 0;
    startedLate_ = 0;
}

// ---------------------------------------------------------------------------------------------
// DMA
// ---------------------------------------------------------------------------------------------

// Cycle 54: the Y-expansion flip-flops of Y-expanded sprites toggle. The toggle still takes a bit
// set by a $D017 write in the cycle after it, which cycle 55 catches up on (spritecrunch2: with $D017
// cleared in cycle 45, setting it again by cycle 55 repeats the row, from cycle 56 on the sprite
// moves on a row every line); a bit cleared there holds its flip-flop set either way.
void VicSpriteUnit::toggleExpandFlops(bool late, uint8_t d017, int32_t now) {
    if (late) {
        // The write's stamp is a frame cycle: only this check may take it, or the same cycle of a
        // later frame would take it again.
        const bool writtenNow = d017WrittenAt_ == now;
        d017WrittenAt_ = -1;
        if (!writtenNow) return;
        const uint8_t set = uint8_t(d017 & ~d017Before_ & ~startedAt54_);
        for (unsigned left = set; left; left &= left - 1) {
            VicSprite& s = sprites_[size_t(std::countr_zero(left))];
            s.expandFlop = !s.expandFlop;
        }
        return;
    }
    for (int i = 0; i < 8; ++i) {
        VicSprite& s = sprites_[size_t(i)];
        s.expandFlop = (d017 & (1 << i)) ? !s.expandFlop : true;
    }
}

// The flip-flops toggle first and a start resets that of a Y-expanded sprite, so each of its rows is
// fetched on two lines.
uint8_t VicSpriteUnit::checkDma(bool first, const VicRegisterFile& registers, int raster, int cycle, int32_t now) {
    toggleExpandFlops(!first, registers.d017, now);
    if (first) startedAt54_ = startedLate_ = 0;
    firstCheck_ = first;
    uint8_t started = 0;
    for (unsigned enabled = registers.d015; enabled; enabled &= enabled - 1) {
        const int i = std::countr_zero(enabled);
        if (registers.spriteY[size_t(i)] == (raster & 0xFF) && !sprites_[size_t(i)].dma) {
            start(i, registers, cycle);
            started = uint8_t(started | 1 << i);
        }
    }
    return started;
}

void VicSpriteUnit::start(int i, const VicRegisterFile& registers, int cycle) {
    VicSprite& s = sprites_[size_t(i)];
    const bool ye = registers.d017 & (1 << i);
    if (firstCheck_)
        startedAt54_ = uint8_t(startedAt54_ | (1 << i));
    else
        startedLate_ = uint8_t(startedLate_ | (1 << i)), lateStartCycle_ = uint8_t(cycle);
    s.dma = true;
    s.yExpand = ye;
    s.mcBase = 0;
    if (ye) s.expandFlop = false;
    s.currentRow = 0;
    s.startY = registers.spriteY[size_t(i)];
    dmaMask_ = uint8_t(dmaMask_ | (1 << i));
}

// MCBASE moves on by a row where the flip-flop is set; reaching 63 ends the sprite's DMA. Its display
// stays on to cycle 57 of that line, so a run restarted by the Y compares of cycles 54 and 55 shows
// even when Y no longer matches in cycle 57. A flip-flop set between the two steps ($D017 cleared in
// cycle 14: sprite crunch) mixes MCBASE with MC instead: the odd bits of the two ANDed, the even bits
// ORed (the spritecrunch readme's table: row bytes 00 lead to 01, 01 to 05, 03 to 07, 04, 05 and 06
// to 05); the run ends only at exactly 63.
uint8_t VicSpriteUnit::stepBase(int amount, uint8_t d017) {
    if (!dmaMask_) return 0;
    uint8_t flops = 0, stopped = 0;
    for (int i = 0; i < 8; ++i) {
        VicSprite& s = sprites_[size_t(i)];
        if (!s.dma) continue;
        if (!(d017 & (1 << i))) s.expandFlop = true;
        if (s.expandFlop) flops = uint8_t(flops | (1 << i));
        if (amount == 1 && s.expandFlop && !(flopsAtFirstStep_ & (1 << i)))
            s.mcBase = uint8_t((0x2A & (s.mcBase & s.mc)) | (0x15 & (s.mcBase | s.mc)));
        else if (s.expandFlop)
            s.mcBase = uint8_t((s.mcBase + amount) & 0x3F);
        s.currentRow = s.mcBase / 3;
        if (amount != 1 || s.mcBase != 63) continue;
        s.dma = false;
        dmaMask_ = uint8_t(dmaMask_ & ~(1 << i));
        stopped = uint8_t(stopped | 1 << i);
    }
    flopsAtFirstStep_ = amount == 2 ? flops : 0xFF;
    return stopped;
}

// A sprite with DMA on whose Y matches the raster turns its display on if it is still enabled
// (spriteenable4: $D015 cleared just before this cycle leaves a sprite whose DMA has started unseen),
// one whose DMA has ended turns it off. The sprites' pixels follow the new display from the cycle's
// first pixel (the gap the spritegap dumps show at X $164 on the 6569, $16C on the 6567R8).
void VicSpriteUnit::loadCounters(int raster, const VicRegisterFile& registers, int cycle) {
    const int r = raster & 0xFF;
    displayAt_ = 8 * cycle;
    for (int i = 0; i < 8; ++i) {
        VicSprite& s = sprites_[size_t(i)];
        s.displayBefore = s.display;
        s.mc = s.mcBase;
        if (!s.dma)
            s.display = false;
        else if (registers.spriteY[size_t(i)] == r && (registers.d015 & (1 << i)))
            s.display = true;
    }
}

// A clear bit holds the sprite's flip-flop set at once (how sprite stretching works).
void VicSpriteUnit::expandWritten(uint8_t value, uint8_t old, int32_t now) {
    d017Before_ = old;
    d017WrittenAt_ = now;
    for (int i = 0; i < 8; ++i)
        if (!(value & (1 << i))) sprites_[size_t(i)].expandFlop = true;
}

// ---------------------------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------------------------








// What the line's display event and DMA checks left is spent with the line.
void VicSpriteUnit::endLine() {
    startedAt54_ = startedLate_ = lateStartCycle_ = 0;
    for (VicSprite& s : sprites_) {
        s.displayBefore = false;
        s.rowDataLatched = false;
        if (s.rowPending) {
            s.shiftBytes = s.fetchedBytes;
            s.rowDataLatched = true;
            s.rowPending = false;
        }
    }
}

void VicSpriteUnit::keepIdle(uint8_t sprites, uint8_t idle) {
    for (unsigned left = sprites; left; left &= left - 1) keptIdle_[size_t(std::countr_zero(left))] = idle;
    keptIdleSprites_ = uint8_t(keptIdleSprites_ | sprites);
}

// ---------------------------------------------------------------------------------------------
// Sequencers
// ---------------------------------------------------------------------------------------------

uint32_t VicSpriteUnit::slotRow(const VicSprite& u, int s, uint8_t idleByte) const {
    if (u.slotDma) return uint32_t(u.fetchedBytes[0]) << 16 | uint32_t(u.fetchedBytes[1]) << 8 | u.fetchedBytes[2];
    const uint8_t idle = (keptIdleSprites_ >> s) & 1 ? keptIdle_[size_t(s)] : idleByte;
    return 0xFF00FFu | uint32_t(idle) << 8;
}


std::array<uint8_t, 8> VicSpriteUnit::mcBases() const {
    std::array<uint8_t, 8> bases{};
    for (int i = 0; i < 8; ++i) bases[size_t(i)] = sprites_[size_t(i)].mcBase;
    return bases;
}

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
uint8_t VicSpriteUnit::runLine(const VicSpriteLineInput& in, bool whole) {
    const int width = 8 * timing_->cyclesPerLine;
    if (to_ >= from_) std::fill(present_.begin() + from_, present_.begin() + to_ + 1, 0);
    drawn_ = false;
    from_ = width;
    to_ = -1;
    uint8_t busy = 0;
    for (int s = 0; s < 8; ++s) {
        VicSprite& u = sprites_[size_t(s)];
        u.rowPrepared = false;
        u.width = 0;
        span_[size_t(s)] = {width, -1};
        if (u.shifting || u.frozen || u.display || (whole && u.displayBefore))
            busy = uint8_t(busy | 1 << s);
        else if (whole) {
            // Nothing to show: only the register's load at the window's end is left to keep.
            u.shiftData = slotRow(u, s, in.idleByte);
            u.shiftSpent = false;
        }
    }
    if (!busy) return 0;
    const uint8_t* const multicolorLine = in.timelines[VicSpriteTimelines::Multicolor];
    const uint8_t* const expandLine = in.timelines[VicSpriteTimelines::ExpandX];
    const VicRegisterWrite* const first = in.xWrites.data();
    const VicRegisterWrite* const last = first + in.xWrites.size();
    std::array<uint8_t, 8> xLow = in.x;
    uint8_t xHigh = in.d010;
    std::array<bool, 9> seen{};
    for (const VicRegisterWrite* e = first; e != last; ++e) {
        const int reg = e->address - 0xD000;
        const int slot = reg == 0x10 ? 8 : reg / 2;
        if (seen[size_t(slot)]) continue;
        seen[size_t(slot)] = true;
        (slot == 8 ? xHigh : xLow[size_t(slot)]) = e->oldValue;
    }
    const int displayAt = displayAt_;
    uint8_t began = 0;
    for (unsigned left = busy; left; left &= left - 1) {
        const int s = std::countr_zero(left);
        VicSprite& u = sprites_[size_t(s)];
        const uint8_t bit = uint8_t(1 << s);
        std::pair<int, int>& span = span_[size_t(s)];
        SpriteRun r{u.shiftData, u.shiftSpent, u.shifting, u.frozen, u.shiftPos, u.shiftStep, u.lastSelect};
        const int start = 8 * timing_->spritePointerCycle[s];
        const int windowFrom = (start - 1 + width) % width, windowTo = (start + 11) % width;
        const int holdTo = (start + 6) % width;
        const uint32_t loaded = slotRow(u, s, in.idleByte);
        const bool before = whole ? u.displayBefore : u.display, after = u.display;
        int x = xLow[size_t(s)] | ((xHigh >> s) & 1) << 8;
        const VicRegisterWrite* w = first;
        // The processor's write reaches the X compare half a cycle before the cycle's eight pixels.
        auto writePixel = [&](const VicRegisterWrite* e) {
            return std::clamp(8 * int(e->cycle) - VicWriteLead::kSpriteX, 0, width);
        };
        auto skipOthers = [&] {
            while (w != last && w->address != 0xD000 + 2 * s && w->address != 0xD010) ++w;
        };
        skipOthers();
        bool inWindow = windowFrom > windowTo, display = before;
        int p = 0, applied = -1;
        uint8_t* select = colorSelect_[size_t(s)].data();
        while (p < width) {
            if (p != applied) {
                applied = p;
                if (p == windowFrom) {
                    if (r.shifting && p > 0 && pairUnsettled(r, multicolorLine[size_t(p - 1)] & bit,
                                                             expandLine[size_t(p - 1)] & bit)) {
                        r.last = uint8_t(r.data >> 23);
                        select[p - 1] = r.last;
                        present_[size_t(p - 1)] = uint8_t(r.last ? present_[size_t(p - 1)] | bit
                                                                 : present_[size_t(p - 1)] & ~bit);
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
                    for (int q = p; q < next; ++q) select[q] = r.last, present_[size_t(q)] |= bit;
                    span.first = std::min(span.first, p);
                    span.second = std::max(span.second, next - 1);
                }
                p = next;
                continue;
            }
            if (r.shifting) {
                const int from = p;
                // With multicolour and expansion kept all line the mode is read once.
                const int16_t uniformMulticolor = in.timelines.uniform[VicSpriteTimelines::Multicolor];
                const int16_t uniformExpand = in.timelines.uniform[VicSpriteTimelines::ExpandX];
                const bool fixedMode = uniformMulticolor >= 0 && uniformExpand >= 0;
                const bool fixedMulticolor = uniformMulticolor & bit, fixedExpand = uniformExpand & bit;
                for (; p < next; ++p) {
                    const bool multicolor = fixedMode ? fixedMulticolor : (multicolorLine[size_t(p)] & bit) != 0;
                    const bool expand = fixedMode ? fixedExpand : (expandLine[size_t(p)] & bit) != 0;
                    clockSprite(r, multicolor, expand);
                    if (r.last) {
                        select[p] = r.last, present_[size_t(p)] |= bit;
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
            r.last = (multicolorLine[size_t(p)] & bit) ? kPairSelect[(r.data >> 22) & 3] : uint8_t(r.data >> 23);
            if (r.last) {
                select[p] = r.last, present_[size_t(p)] |= bit;
                span.first = std::min(span.first, p);
                span.second = std::max(span.second, p);
            }
            ++u.width;
            ++p;
            if (!u.rowPrepared) {
                u.rowPrepared = true;
                u.xStart = match - VicTiming::kFramePixel;
            }
            began = uint8_t(began | bit);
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
        from_ = std::min(from_, span.first);
        to_ = std::max(to_, span.second);
    }
    drawn_ = to_ >= from_;
    return began;
}

// ---------------------------------------------------------------------------------------------
// Saved state
// ---------------------------------------------------------------------------------------------

// A slot whose idle byte is not kept has none: the file holds 0 there, whatever an earlier line left;
// likewise a sequencer's position and flip-flops once it has stopped shifting, and the output it held
// once it shows nothing.
void VicSpriteUnit::save(VicRuntimeChunk& c, int32_t now) const {
    c.spriteDataBase = dataBase_;
    c.sprites = sprites_;
    c.keptIdleSprites = keptIdleSprites_;
    for (size_t i = 0; i < keptIdle_.size(); ++i) c.keptSpriteIdle[i] = (keptIdleSprites_ >> i) & 1 ? keptIdle_[i] : 0;
    for (VicSprite& s : c.sprites) {
        if (!s.shifting) s.shiftPos = s.shiftStep = 0;
        if (!s.shifting && !s.frozen) s.lastSelect = 0;
    }
    c.spritesStartedFirst = startedAt54_;
    c.spritesStartedLate = startedLate_;
    c.lateStartCycle = startedLate_ ? lateStartCycle_ : 0;
    c.flopsAtFirstStep = flopsAtFirstStep_;
    const bool writeToCome = d017WrittenAt_ >= 0 && d017WrittenAt_ == now;
    c.d017WrittenAt = writeToCome ? d017WrittenAt_ : -1;
    c.d017Before = writeToCome ? d017Before_ : 0;
    c.spriteDisplayCycle = uint8_t(displayAt_ / 8);
}

// A chunk before version 8 keeps no shift register: it starts over from the row the line shows,
// unshifted, and the slots and display stand as the sprites' DMA and display do.
void VicSpriteUnit::load(const VicRuntimeChunk& c) {
    dataBase_ = c.spriteDataBase;
    sprites_ = c.sprites;
    keptIdleSprites_ = c.keptIdleSprites;
    keptIdle_ = c.keptSpriteIdle;
    for (int i = 0; i < 8; ++i) {
        VicSprite& s = sprites_[size_t(i)];
        s.mc &= 0x3F;
        s.mcBase &= 0x3F;
        s.outBit = std::clamp(s.outBit, 0, 24);
        s.repeat = std::clamp(s.repeat, 0, 4);
        s.xStart = std::clamp(s.xStart, -512, 512);
        s.width = std::clamp(s.width, 0, 64);
        s.currentRow = std::clamp(s.currentRow, 0, 64);
        if (c.hasLine) {
            s.shiftData &= 0xFFFFFF;
            s.shiftPos = std::min<uint8_t>(s.shiftPos, 24);
            s.shiftStep &= 3;
            s.lastSelect &= 3;
            continue;
        }
        s.displayBefore = s.display;
        s.slotDma = s.dma;
        s.shiftData = uint32_t(s.shiftBytes[0]) << 16 | uint32_t(s.shiftBytes[1]) << 8 | s.shiftBytes[2];
        s.shiftSpent = !s.rowDataLatched;
        s.shifting = s.frozen = false;
        s.shiftPos = s.shiftStep = s.lastSelect = 0;
    }
    if (!c.hasLine) return;
    startedAt54_ = c.spritesStartedFirst;
    startedLate_ = c.spritesStartedLate;
    lateStartCycle_ = c.lateStartCycle;
    flopsAtFirstStep_ = c.flopsAtFirstStep;
    d017WrittenAt_ = c.d017WrittenAt;
    d017Before_ = c.d017Before;
    displayAt_ = 8 * std::min<int>(c.spriteDisplayCycle, timing_->cyclesPerLine - 1);
}

void VicSpriteUnit::settleLoaded(bool lineLoaded) {
    dmaMask_ = 0;
    for (int i = 0; i < 8; ++i)
        if (sprites_[size_t(i)].dma) dmaMask_ = uint8_t(dmaMask_ | (1 << i));
    if (lineLoaded) return;
    d017WrittenAt_ = -1;
    flopsAtFirstStep_ = 0xFF;
    startedAt54_ = 0;
    startedLate_ = 0;
}
