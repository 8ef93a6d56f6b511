// The sprites' DMA sequencers: the Y compares that start a run, the MCBASE steps that end it, and the
// pointer and data fetches of each sprite's slot.
#include <algorithm>
#include <bit>
#include <string>

#include "cpu/CPU.h"
#include "diagnostics/TraceManager.h"
#include "diagnostics/TraceTimestamp.h"
#include "video/Vic.h"
#include "video/VicTraceDetail.h"

using namespace vicTrace;

// ---------------------------------------------------------------------------------------------
// Sprites
// ---------------------------------------------------------------------------------------------

// Cycle 54: the Y-expansion flip-flops of Y-expanded sprites toggle. The toggle still takes a bit
// set by a $D017 write in the cycle after it, which cycle 55 catches up on (spritecrunch2: with $D017
// cleared in cycle 45, setting it again by cycle 55 repeats the row, from cycle 56 on the sprite
// moves on a row every line); a bit cleared there holds its flip-flop set either way.
void Vic::toggleExpandFlops(bool late) {
    if (late) {
        const int32_t now = int32_t(rasterLine) * timing->cyclesPerLine + rasterCycle;
        if (d017WrittenAt_ != now) return;
        const uint8_t set = uint8_t(d017 & ~d017Before_ & ~startedAt54_);
        for (unsigned left = set; left; left &= left - 1) {
            VicSpriteUnit& s = sprites[size_t(std::countr_zero(left))];
            s.expandFlop = !s.expandFlop;
        }
        return;
    }
    for (int i = 0; i < 8; ++i) {
        VicSpriteUnit& s = sprites[size_t(i)];
        s.expandFlop = (d017 & (1 << i)) ? !s.expandFlop : true;
    }
}

// The two cycles before sprite 0's pointer cycle less one (54 and 55 on the 6569, 55 and 56 on the
// 6567R8): a sprite whose DMA is off starts it when enabled and its Y equals the raster's low byte.
// The flip-flops toggle first and a start resets that of a Y-expanded sprite, so each of its rows is
// fetched on two lines.
void Vic::checkSpriteDma(bool toggleFlops) {
    const int r = rasterLine;
    const bool traceStart = traceManager && vicTraceOn(kDetailSprite) && vicTraceOn(kDetailEvent);
    toggleExpandFlops(!toggleFlops);
    if (toggleFlops) startedAt54_ = startedLate_ = 0;
    firstCheck_ = toggleFlops;
    if (!traceStart) {
        // Without the start trace only enabled sprites whose Y matches need a look.
        for (unsigned enabled = d015; enabled; enabled &= enabled - 1) {
            const int i = std::countr_zero(enabled);
            if (spriteY[size_t(i)] == (r & 0xFF) && !sprites[size_t(i)].dma) startSpriteDma(i);
        }
        return;
    }
    for (int i = 0; i < 8; ++i) {
        VicSpriteUnit& s = sprites[size_t(i)];
        const uint8_t bit = uint8_t(1 << i);
        const bool ye = d017 & bit;
        const bool en = d015 & bit;
        const bool match = spriteY[size_t(i)] == (r & 0xFF);
        const bool start = match && en && !s.dma;
        if (traceStart) {
            traceManager->traceVicEvent(
                "[VIC:SPR] s=" + std::to_string(i) + " phase=start-check ras=$" + hex(unsigned(r), 3) + " cyc=$" +
                    hex(unsigned(rasterCycle), 2) + " dot=" + std::to_string(rasterCycle * 8) + " sprY=$" +
                    hex(spriteY[size_t(i)], 2) + " en=" + std::to_string(en) + " yexp=" + std::to_string(ye) +
                    " match=" + std::to_string(match) + " start=" + std::to_string(start) +
                    " dma=" + std::to_string(s.dma) + " rowlat=" + std::to_string(s.rowDataLatched) +
                    " row=" + std::to_string(s.currentRow) + " mc=" + std::to_string(s.mc) +
                    " mcbase=" + std::to_string(s.mcBase) + " startY=" + std::to_string(s.startY),
                TraceTimestamp{cpu ? cpu->totalCycles : 0u, rasterLine, uint16_t(rasterCycle * 8)});
        }
        if (start) startSpriteDma(i);
    }
}

void Vic::startSpriteDma(int i) {
    VicSpriteUnit& s = sprites[size_t(i)];
    const bool ye = d017 & (1 << i);
    if (firstCheck_)
        startedAt54_ = uint8_t(startedAt54_ | (1 << i));
    else
        startedLate_ = uint8_t(startedLate_ | (1 << i)), lateStartCycle_ = uint8_t(rasterCycle);
    s.dma = true;
    s.yExpand = ye;
    s.mcBase = 0;
    if (ye) s.expandFlop = false;
    s.currentRow = 0;
    s.startY = spriteY[size_t(i)];
    dmaMask_ = uint8_t(dmaMask_ | (1 << i));
    if (traceManager && vicTraceOn(kDetailSprite)) {
        traceManager->traceVicSprite("[VIC:SPRITE] DMA start spr=" + std::to_string(i) +
                                         " raster=" + std::to_string(rasterLine) + " y=$" + hex(spriteY[size_t(i)], 2),
                                     TraceTimestamp{cpu ? cpu->totalCycles : 0u, rasterLine,
                                                    uint16_t(rasterCycle * 8)});
        traceSprite(i, "dma-start");
    }
}

// Cycles 14 (+2) and 15 (+1): MCBASE moves on by a row where the flip-flop is set; reaching 63
// ends the sprite's DMA. Its display stays on to cycle 57 of that line, so a run restarted by the
// Y compares of cycles 54 and 55 shows even when Y no longer matches in cycle 57. A flip-flop set
// between the two steps ($D017 cleared in cycle 14: sprite crunch) mixes MCBASE with MC instead:
// the odd bits of the two ANDed, the even bits ORed (the spritecrunch readme's table: row bytes 00
// lead to 01, 01 to 05, 03 to 07, 04, 05 and 06 to 05); the run ends only at exactly 63.
void Vic::stepSpriteBase(int amount) {
    if (!dmaMask_) return;
    uint8_t flops = 0;
    for (int i = 0; i < 8; ++i) {
        VicSpriteUnit& s = sprites[size_t(i)];
        if (!s.dma) continue;
        if (!(d017 & (1 << i))) s.expandFlop = true;
        if (s.expandFlop) flops = uint8_t(flops | (1 << i));
        if (amount == 1 && s.expandFlop && !(flopsAtFirstStep_ & (1 << i)))
            s.mcBase = uint8_t((0x2A & (s.mcBase & s.mc)) | (0x15 & (s.mcBase | s.mc)));
        else if (s.expandFlop)
            s.mcBase = uint8_t((s.mcBase + amount) & 0x3F);
        s.currentRow = s.mcBase / 3;
        if (amount != 1 || s.mcBase != 63) continue;
        if (traceManager) traceSprite(i, "dma-stop");
        s.dma = false;
        dmaMask_ = uint8_t(dmaMask_ & ~(1 << i));
    }
    flopsAtFirstStep_ = amount == 2 ? flops : 0xFF;
}

// Sprite 0's pointer cycle: MC takes MCBASE; a sprite with DMA on whose Y matches the raster turns
// its display on if it is still enabled (spriteenable4: $D015 cleared just before this cycle leaves
// a sprite whose DMA has started unseen), one whose DMA has ended turns it off. The sprites' pixels follow the new display
// from the cycle's first pixel (the gap the spritegap dumps show at X $164 on the 6569, $16C on the
// 6567R8).
void Vic::loadSpriteCounters() {
    const int r = rasterLine & 0xFF;
    spriteDisplayAt_ = 8 * rasterCycle;
    for (int i = 0; i < 8; ++i) {
        VicSpriteUnit& s = sprites[size_t(i)];
        s.displayBefore = s.display;
        s.mc = s.mcBase;
        if (!s.dma)
            s.display = false;
        else if (spriteY[size_t(i)] == r && (d015 & (1 << i)))
            s.display = true;
    }
}

// The line's last cycle, before its pointer fetch: the sprite whose slot straddles the line's end
// keeps the slot its register loaded early in this line for the drawing of the line.
void Vic::carryStraddlingSlot() {
    if (straddlingSprite_ < 0) return;
    VicSpriteUnit& s = sprites[size_t(straddlingSprite_)];
    s.carriedDma = s.slotDma;
    s.carriedBytes = s.fetchedBytes;
}

void Vic::fetchSpritePointer(int sprite, int line) {
    VicSpriteUnit& s = sprites[size_t(sprite)];
    // The fetch uses the register as it stands now; the video matrix base decides the pointer address.
    const uint16_t address = uint16_t((d018 >> 4) * 1024 + 0x3F8 + sprite);
    if (memory) {
        const uint8_t value = vicRead(address, line);
        busValue = value;
        s.pointer = value;
        s.dataBase = uint16_t(value * 64);
        spriteDataBase[size_t(sprite)] = s.dataBase;
        if (traceManager && vicTraceOn(kDetailSprite)) {
            traceManager->traceVicSprite("[VIC:SPRITE] ptr fetch spr=" + std::to_string(sprite) +
                                             " raster=" + std::to_string(line) + " addr=$" + hex(address, 4) +
                                             " ptr=$" + hex(value, 2) + " dataBase=$" + hex(s.dataBase, 4),
                                         TraceTimestamp{cpu ? cpu->totalCycles : 0u, rasterLine,
                                                        uint16_t(rasterCycle * 8)});
        }
    }
    s.sequenceActive = s.slotDma = s.dma;
    if (!s.dma) return;
    if (traceManager) traceSprite(sprite, "ptr");
    // Data byte 0 in phi2 of the pointer cycle. A DMA the second check started pulls BA low only two
    // cycles before sprite 0's pointer cycle, too late for AEC: the processor keeps that phi2 and the
    // chip reads $FF as the byte (spriteenable2: "sprite 0 should have $FF as first byte").
    if ((startedLate_ >> sprite) & 1 && timing->wrapCycle(rasterCycle - lateStartCycle_) < 3) {
        s.fetchedBytes[0] = 0xFF;
        s.mc = uint8_t((s.mc + 1) & 0x3F);
        busValue = 0xFF;
        return;
    }
    fetchSpriteData(sprite, 0, line);
}

void Vic::fetchSpriteData(int sprite, int byteIndex, int line) {
    VicSpriteUnit& s = sprites[size_t(sprite)];
    const int last = byteIndex == 0 ? 0 : 2;
    for (int k = byteIndex; k <= last; ++k) {
        const uint16_t address = uint16_t(s.dataBase + s.mc);
        const uint8_t value = memory ? vicRead(address, line) : 0;
        if (memory) busValue = value;
        s.fetchedBytes[size_t(k)] = value;
        s.mc = uint8_t((s.mc + 1) & 0x3F);
        if (traceManager && vicTraceOn(kDetailSprite)) {
            traceManager->traceVicSprite("[VIC:SPRITE] data fetch spr=" + std::to_string(sprite) +
                                             " raster=" + std::to_string(line) + " byte=" + std::to_string(k) +
                                             " addr=$" + hex(address, 4) + " value=$" + hex(value, 2),
                                         TraceTimestamp{cpu ? cpu->totalCycles : 0u, rasterLine,
                                                        uint16_t(rasterCycle * 8)});
        }
    }
    if (last != 2) return;

    // The row is complete. It shows on the line after the one whose cycle 57 began the sequence:
    // sprites 0-2 finish late in that line, 3-7 early in the next.
    s.sequenceActive = false;
    if (!s.display) return;
    if (rasterCycle > timing->cyclesPerLine / 2) {
        s.rowPending = true;
    } else {
        s.shiftBytes = s.fetchedBytes;
        s.rowDataLatched = true;
    }
    if (traceManager) traceSprite(sprite, "row-latched", 2);
}

void Vic::endSpriteLine() {
    for (int i = 0; i < 8; ++i) {
        VicSpriteUnit& s = sprites[size_t(i)];
        if (traceManager && s.dma) traceSprite(i, "eol-before");
        // The row just drawn is used up; a row completed late in this line is shown on the next.
        s.rowDataLatched = false;
        if (s.rowPending) {
            s.shiftBytes = s.fetchedBytes;
            s.rowDataLatched = true;
            s.rowPending = false;
        }
        if (traceManager && s.dma) traceSprite(i, "eol-after");
    }
}
