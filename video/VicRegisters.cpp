// The register file: reads, writes and their logs, the raster compare and interrupt line, and the
// timelines that tell which value a register had at a given beam position.
#include <algorithm>
#include <string>

#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "diagnostics/Logger.h"
#include "diagnostics/TraceManager.h"
#include "diagnostics/TraceTimestamp.h"
#include "video/Vic.h"
#include "video/VicTraceDetail.h"

using namespace vicTrace;

// ---------------------------------------------------------------------------------------------
// Registers and interrupts
// ---------------------------------------------------------------------------------------------

// Bits without a latch behind them read 1 on the chip (programs that execute code from the VIC's
// registers depend on it), not the bus value.
uint8_t Vic::readRegister(unsigned address) {
    // The six low address bits pick the register, so the block repeats every 64 bytes: $D051 masks
    // to $11 and reads the same as $D011.
    const unsigned reg = address & 0x3F;
    const int shown = visibleRaster();
    uint8_t value = 0;
    switch (reg) {
    case 0x10: value = d010; break;
    case 0x11: value = uint8_t((d011 & 0x7F) | ((shown & 0x100) ? 0x80 : 0)); break;
    case 0x12: value = uint8_t(shown & 0xFF); break;
    case 0x13: value = d013; break;
    case 0x14: value = d014; break;
    case 0x15: value = d015; break;
    case 0x16: value = uint8_t((d016 & 0x3F) | 0xC0); break;
    case 0x17: value = d017; break;
    case 0x18: value = uint8_t(d018 | 0x01); break;
    case 0x19:
        // The summary bit is worked out afresh from pending and enabled sources, and bits 4-6 read
        // 1. Pending $01 with enable $01 reads $F1; with enable $00 it reads $71.
        value = uint8_t((irqPending & 0x0F) | ((irqPending & irqEnable & 0x0F) ? 0x80 : 0) | 0x70);
        break;
    case 0x1A: value = uint8_t((irqEnable & 0x0F) | 0xF0); break;
    case 0x1B: value = d01b; break;
    case 0x1C: value = d01c; break;
    case 0x1D: value = d01d; break;
    case 0x1E:
        value = d01e;
        // The latch has to be empty before collisionsRead runs, because the look-ahead skips
        // collisions whose bits are already set in it.
        d01e = 0;
        spriteSpriteReadAt_ = int32_t(rasterLine) * timing->cyclesPerLine + rasterCycle;
        collisionsRead(kForeseeSprites);
        break;
    case 0x1F:
        value = d01f;
        d01f = 0;
        spriteBackgroundReadAt_ = int32_t(rasterLine) * timing->cyclesPerLine + rasterCycle;
        collisionsRead(kForeseeBackground);
        break;
    default:
        if (reg < 0x10) {
            // X and Y registers alternate, so the low bit picks the array and the rest the sprite:
            // $0B is odd and gives spriteY[5].
            value = (reg & 1) ? spriteY[reg >> 1] : spriteX[reg >> 1];
        } else if (reg >= 0x20 && reg <= 0x2E) {
            value = uint8_t(colors[reg - 0x20] | 0xF0);
        } else {
            // $D02F-$D03F have no register behind them: every bit reads 1, like the spare bits above.
            if (loggingEnabled && reg > 0x30) vicLog("Attempt to read to unhandled VIC address = " + std::to_string(0xD000 + reg));
            value = 0xFF;
        }
    }
    busValue = value;
    return value;
}

// Stores the byte, then records where the beam was, so that the renderer and the timelines can
// replay the line later. Entries must go in beam order, since their readers walk back from the
// tail of each log to find a line's writes. The collision latches and addresses without a register
// return early: they change the bus value but leave no log entry and no trace.
void Vic::writeRegister(unsigned address, uint8_t value) {
    const unsigned reg = address & 0x3F;
    const uint16_t addr = uint16_t(0xD000 + reg);
    const uint32_t raster = rasterLine, cycle = uint32_t(rasterCycle);
    busValue = value;
    uint8_t oldValue = 0, newValue = value;
    // Only real changes enter the common list; writing the value already held adds nothing.
    auto change = [&](VicChangeKind kind, uint8_t o, uint8_t n) {
        if (o != n) changes.push_back(VicRegisterChange{uint8_t(kind), raster, cycle, addr, o, n});
    };
    // Unlike change, this logs a write even when the value stays the same. It also fills the outer
    // oldValue, which the callers' comparisons and the closing trace use.
    auto mask = [&](std::vector<VicMaskWrite>& log, uint8_t& reg8, VicChangeKind kind) {
        oldValue = reg8;
        reg8 = value;
        log.push_back(VicMaskWrite{raster, cycle, oldValue, value});
        change(kind, oldValue, value);
    };

    if (reg < 0x10) {
        if (reg & 1) {
            oldValue = spriteY[reg >> 1];
            spriteY[reg >> 1] = value;
        } else {
            oldValue = spriteX[reg >> 1];
            spriteX[reg >> 1] = value;
            xWrites.push_back(VicRegisterWrite{raster, cycle, addr, oldValue, value});
            change(VicChangeKind::SpriteX, oldValue, value);
            // Register and log must both be up to date here: the look-ahead starts from the
            // current X registers and takes the line's starting positions from the old values in
            // xWrites.
            if (oldValue != value) spriteLayerChanged();
        }
    } else if (reg >= 0x20 && reg <= 0x2E) {
        oldValue = colors[reg - 0x20];
        // Only the low nibble exists, so old and new are compared as nibbles: $F6 written over 6
        // stores 6 and makes no change entry, though colorWrites still gets one.
        newValue = value & 0x0F;
        colors[reg - 0x20] = newValue;
        colorWrites.push_back(VicRegisterWrite{raster, cycle, addr, oldValue, newValue});
        change(VicChangeKind::Color, oldValue, newValue);
    } else {
        switch (reg) {
        case 0x10:
            oldValue = d010;
            d010 = value;
            // The ninth X bits of all eight sprites share this register. The logged address tells
            // the line's replay whether an entry replaces one sprite's low byte or everybody's
            // high bit.
            xWrites.push_back(VicRegisterWrite{raster, cycle, addr, oldValue, value});
            change(VicChangeKind::SpriteX, oldValue, value);
            if (oldValue != value) spriteLayerChanged();
            break;
        case 0x11:
            oldValue = d011;
            d011 = value & 0x7F;
            newValue = d011;
            change(VicChangeKind::D011, oldValue, newValue);
            updateTarget(uint16_t((rasterCompare & 0xFF) | ((value & 0x80) << 1)), "D011");
            // DEN set in any cycle of line $30 enables the frame's bad lines.
            if ((value & 0x10) && visibleRaster() == 48) denSeenOn30 = true;
            refreshLiveBadLine();
            currentMode = graphicsModeOf(lineD011[rasterLine], lineD016[rasterLine]);
            updateMemoryPointers(rasterLine);
            // ECM and BMM change what the rest of the line's graphics collide with.
            if ((oldValue ^ newValue) & 0x60) {
                // Set before the look-ahead runs, because buildModeLine ignores the logged mode
                // writes on any line other than this one.
                modeChangeLine_ = int(raster);
                spriteLayerChanged();
            }
            break;
        case 0x12:
            oldValue = uint8_t(rasterCompare & 0xFF);
            updateTarget(uint16_t((rasterCompare & 0x100) | value), "D012");
            break;
        case 0x13: oldValue = d013; d013 = value; break;
        case 0x14: oldValue = d014; d014 = value; break;
        case 0x15: mask(d015Writes, d015, VicChangeKind::D015); break;
        case 0x16: {
            oldValue = d016;
            d016 = value;
            change(VicChangeKind::D016, oldValue, value);
            bool csel = lineD016[rasterLine] & 0x08;
            // With CSEL set the window runs from 31 to 351, 320 pixels; cleared, from 38 to 342,
            // 304 pixels. The bit is taken from the line's own value, not from the byte just
            // written.
            leftBorderOpenX = csel ? 31 : 38;
            rightBorderCloseX = csel ? 351 : 342;
            currentMode = graphicsModeOf(lineD011[rasterLine], lineD016[rasterLine]);
            if ((oldValue ^ value) & 0x10) modeChangeLine_ = int(raster);
            // Marks the line for the pixel-by-pixel path in computeBorderMask. Other lines are
            // filled as whole spans, which cannot show a compare position that moves mid-line.
            if ((oldValue ^ value) & 0x08) cselChangeLine_ = int(raster);
            // Scroll and multicolour move or change the graphics the sprites collide with.
            if ((oldValue ^ value) & 0x17) spriteLayerChanged();
            break;
        }
        case 0x17:
            oldValue = d017;
            d017 = value;
            d017Before_ = oldValue;
            d017WrittenAt_ = int32_t(rasterLine) * timing->cyclesPerLine + rasterCycle;
            // A clear bit holds the sprite's flip-flop set at once (how sprite stretching works).
            for (int i = 0; i < 8; ++i)
                if (!(value & (1 << i))) sprites[size_t(i)].expandFlop = true;
            break;
        case 0x18:
            oldValue = d018;
            // Bit 0 has no latch. Dropping it first means that $15 written over $14 counts as no
            // change and skips the work below.
            d018 = value & 0xFE;
            newValue = d018;
            if (oldValue != newValue) {
                change(VicChangeKind::D018, oldValue, newValue);
                d018WriteLine_ = rasterLine;
                // The watched address span is derived from d018, so it can only be worked out
                // after the store above.
                watchLineFetches();
                spriteLayerChanged();
            }
            break;
        case 0x19: {
            oldValue = irqPending & 0x0F;
            const uint8_t before = irqPending;
            // Writing a 1 clears that source and a 0 leaves it: pending $05 with $01 written
            // becomes $04. The mask also drops bit 7, which updateIrqLine puts back if an enabled
            // source is still pending.
            irqPending = uint8_t(irqPending & ~(value & 0x0F) & 0x0F);
            newValue = irqPending & 0x0F;
            if (loggingEnabled && logger) {
                auto withBit7 = [&](uint8_t p) { return uint8_t((p & 0x0F) | ((p & irqEnable & 0x0F) ? 0x80 : 0)); };
                vicLog("[VIC:IRQ] write D019 clear raster=" + std::to_string(raster) + " cycle=" +
                       std::to_string(cycle) + " value=$" + hex(value, 2) + " clearMask=$" + hex(value & 0x0F, 2) +
                       " oldD019=$" + hex(withBit7(before), 2) + " newD019=$" + hex(withBit7(irqPending), 2) +
                       " oldPending=$" + hex(before & 0x0F, 2) + " newPending=$" + hex(irqPending & 0x0F, 2) +
                       " IER=$" + hex(irqEnable, 2));
            }
            updateIrqLine();
            break;
        }
        case 0x1A: {
            oldValue = irqEnable;
            irqEnable = value & 0x0F;
            newValue = irqEnable;
            // Enabling a source that is already pending raises the line at once; disabling it
            // releases the line but leaves the source pending.
            updateIrqLine();
            if (loggingEnabled && logger) {
                uint8_t p = irqPending & 0x0F;
                vicLog("[VIC:IRQ] write D01A raster=" + std::to_string(raster) + " cycle=" + std::to_string(cycle) +
                       " value=$" + hex(value, 2) + " oldIER=$" + hex(oldValue, 2) + " newIER=$" +
                       hex(irqEnable, 2) + " D019=$" + hex(uint8_t(p | ((p & irqEnable) ? 0x80 : 0)), 2) +
                       " pending=$" + hex(p, 2) + " irqLineActive=" + std::to_string((p & irqEnable) ? 1 : 0));
            }
            break;
        }
        // Priority decides which pixel is shown, not where a sprite is opaque, so the collisions
        // already foreseen stay valid.
        case 0x1B: mask(d01bWrites, d01b, VicChangeKind::D01B); break;
        case 0x1C:
            mask(d01cWrites, d01c, VicChangeKind::D01C);
            // Multicolour and X expansion change which pixels are opaque, so the collisions
            // foreseen for the rest of the line must be worked out again.
            if (oldValue != value) spriteLayerChanged();
            break;
        case 0x1D:
            mask(d01dWrites, d01d, VicChangeKind::D01D);
            if (oldValue != value) spriteLayerChanged();
            break;
        case 0x1E:
        case 0x1F:
        case 0x2F:
        case 0x30:
            return;
        default:
            if (loggingEnabled) vicLog("Attempt to write to unhandled vic area address = " + std::to_string(addr));
            return;
        }
    }
    if (traceManager && vicTraceOn(kDetailReg)) {
        traceManager->traceVicReg("[VIC:REG] $" + hex(addr, 4) + " old=$" + hex(oldValue, 2) + " new=$" +
                                      hex(newValue, 2),
                                  TraceTimestamp{cpu ? cpu->totalCycles : 0u, rasterLine, uint16_t(rasterCycle * 8)});
    }
}

// Sets the nine-bit compare target for both $D011 and $D012. The former target and the cycle of
// the write are kept so that compareRaster can tell a target written in its own cycle and use the
// old one.
void Vic::updateTarget(uint16_t target, const char* reason) {
    const uint16_t old = rasterCompare;
    rasterCompare = target & 0x1FF;
    compareBefore_ = old;
    compareWrittenAt_ = int32_t(rasterLine) * timing->cyclesPerLine + rasterCycle;
    // The compare runs all the time: moving the target onto the line shown now raises the interrupt.
    if (old != rasterCompare) sampleRasterCompare(visibleRaster(), rasterCompare, "target-write");
    // Only logging follows, so the state is complete at this point.
    if (!(loggingEnabled && logger)) return;
    const int lines = timing->lines;
    const bool inRange = rasterCompare < lines;
    const int visible = visibleRaster();
    const bool matchNow = inRange && rasterCompare == visible;
    vicLog(std::string("[VIC:IRQ] target update reason=") + (reason ? reason : "unknown") +
           " raster=" + std::to_string(rasterLine) + " cycle=" + std::to_string(rasterCycle) + " value=$" +
           hex(busValue, 2) + " oldTarget=" + std::to_string(old) + " newTarget=" + std::to_string(rasterCompare) +
           " targetInRange=" + std::to_string(inRange) + " sampledThisLine=" + std::to_string(rasterIrqSampled) +
           " compareMatchNow=" + std::to_string(matchNow));
}

// The compare for line L is made in the cycle in which the counter steps to L, while $D012 still reads
// the line before: the chip's last cycle of that line, which is how the sample is recorded. A target
// written in that cycle comes too late for it, and its own compare is with the line $D012 still
// reads: writing each line's number in that cycle holds the interrupt off line after line
// (rasterirq_hold).
void Vic::compareRaster(int line) {
    const bool writtenNow = compareWrittenAt_ == int32_t(rasterLine) * timing->cyclesPerLine + rasterCycle;
    sampleRasterCompare(line, writtenNow ? compareBefore_ : rasterCompare, "normal-sample");
    lastRasterSample.raster = line == 0 ? timing->lines - 1 : line - 1;
    lastRasterSample.cycle = timing->cyclesPerLine - 1;
}

// Takes one sample for both the regular compare and a target write. The interrupt comes from the
// step from no match to match, remembered in rasterIrqSampled, and not from the match itself.
void Vic::sampleRasterCompare(int visible, uint16_t compare, const char* reason) {
    const int lines = timing->lines;
    const uint16_t target = compare & 0x1FF;
    // A nine-bit target can lie beyond the last line, such as 400 with 312 lines; it then matches
    // nothing.
    const bool matched = target < lines && visible == target;
    lastRasterSample.valid = true;
    lastRasterSample.raster = rasterLine;
    lastRasterSample.cycle = rasterCycle;
    lastRasterSample.visibleRaster = uint16_t(visible);
    lastRasterSample.target = target;
    lastRasterSample.targetInRange = target < lines;
    lastRasterSample.matched = matched;
    lastRasterSample.sampledBefore = false;
    if (lastRasterSample.reason != reason) lastRasterSample.reason = reason;
    if (traceManager) {
        if (vicTraceOn(kDetailBadline)) traceCycleEvent("raster-irq-sample");
        if (vicTraceOn(kDetailIrq) && vicTraceOn(kDetailEvent)) {
            traceManager->traceVicEvent(
                std::string("[VIC:IRQTEST] ") + reason + " curRaster=$" + hex(rasterLine, 3) + " cycle=" +
                    std::to_string(rasterCycle) + " old=$" + hex(target, 3) + " new=$" + hex(target, 3) +
                    " sampled=0 matched=" + std::to_string(matched) + " ISR=$" + hex(irqPending & 0x0F, 2) +
                    " IER=$" + hex(irqEnable, 2),
                TraceTimestamp{cpu ? cpu->totalCycles : 0u, rasterLine, uint16_t(rasterCycle * 8)});
        }
    }
    const bool edge = matched && !rasterIrqSampled;
    // While the match lasts this stays set, so a program that acknowledges the interrupt within
    // the line does not get it again from the next sample.
    rasterIrqSampled = matched;
    if (edge) raiseInterrupt(1);
}

// Latches the given sources whether or not they are enabled; the enable mask only decides about
// the line.
void Vic::raiseInterrupt(uint8_t bits) {
    const uint8_t b = bits & 0x0F;
    // Leaves when no bit is new: source $01 with $01 already pending changes neither the latch nor
    // the line.
    if (!(b & ~irqPending & 0x0F)) return;
    const uint8_t old = irqPending;
    irqPending = uint8_t(irqPending | b);
    updateIrqLine();
    if (loggingEnabled && logger) {
        vicLog("[VIC:IRQ] raise raster=" + std::to_string(rasterLine) + " cycle=" + std::to_string(rasterCycle) +
               " source=$" + hex(b, 2) + " oldIFR=$" + hex(old, 2) + " newIFR=$" + hex(irqPending, 2) + " IER=$" +
               hex(irqEnable, 2));
    }
}

// Derives the line's level, and bit 7 of irqPending as its mirror, from the pending and enabled
// bits. It can be repeated without harm, and must follow each change to either of them.
void Vic::updateIrqLine() {
    if (irqPending & irqEnable & 0x0F) {
        irqPending = uint8_t(irqPending | 0x80);
        if (irqLine) irqLine->raise(kIrqSource);
    } else {
        irqPending = uint8_t(irqPending & 0x7F);
        if (irqLine) irqLine->clear(kIrqSource);
    }
}

// Sets the mask without a register write, so the bus value stays and nothing is logged, but the
// line follows at once.
void Vic::setInterruptEnable(unsigned mask) {
    irqEnable = uint8_t(mask & 0x0F);
    updateIrqLine();
}

// Clears the pending sources by writing their own bits back, then reads both collision registers
// just for the clearing that a read does. A collision raises its interrupt only when it finds its
// register empty, so a leftover bit would hold back the next one. The bus value changes along the
// way.
void Vic::acknowledgeInterrupts() {
    if (irqPending & 0x0F) writeRegister(0xD019, irqPending & 0x0F);
    readRegister(0xD01E);
    readRegister(0xD01F);
}

// ---------------------------------------------------------------------------------------------
// Register timelines
// ---------------------------------------------------------------------------------------------

uint8_t Vic::memoryPointersAt(int raster, int x, bool previousFrame) const {
    // A line outside the frame has no log, so the current register answers.
    if (raster < 0 || raster >= timing->lines) return d018 & 0xFE;
    // The line log holds this frame's value once the line has been drawn again; the previous frame's
    // own start value is in its row record.
    const VicRowSnapshot& previousRow = previousRowSnapshots[size_t(raster)];
    uint8_t value = (previousFrame && previousRow.valid ? previousRow.d018 : lineD018[size_t(raster)]) & 0xFE;
    // A frame's writes are logged in raster order, so the line's entries sit just before the first
    // entry of a later line when walking back from the end.
    const auto& list = previousFrame ? previousChanges : changes;
    size_t first = list.size();
    while (first > 0 && list[first - 1].raster >= uint32_t(raster)) --first;
    // Entries are in beam order, so the last write at or left of x wins; writes further right are
    // passed over.
    for (size_t i = first; i < list.size() && list[i].raster == uint32_t(raster); ++i) {
        const auto& entry = list[i];
        if (entry.kind == uint8_t(VicChangeKind::D018) && cycleToX(int(entry.cycle)) <= x)
            value = entry.newValue & 0xFE;
    }
    return value;
}

// Starts from the line's latched value and applies the writes up to x. Only entries at the very
// end of the list are considered, so once a later line has logged a change the latched value is
// returned alone.
uint8_t Vic::d016At(int raster, int x) const {
    if (raster < 0 || raster >= timing->lines) return d016;
    uint8_t value = lineD016[size_t(raster)];
    // Writes of the line sit at the end of the change list while the line is being drawn.
    size_t first = changes.size();
    while (first > 0 && changes[first - 1].raster == uint32_t(raster)) --first;
    for (size_t i = first; i < changes.size(); ++i) {
        const auto& entry = changes[i];
        if (entry.kind == uint8_t(VicChangeKind::D016) && cycleToX(int(entry.cycle)) <= x) value = entry.newValue;
    }
    return value;
}

VicGraphicsMode Vic::graphicsModeOf(uint8_t d011Value, uint8_t d016Value) {
    const bool ecm = d011Value & 0x40, bmm = d011Value & 0x20, mcm = d016Value & 0x10;
    if (ecm) return (bmm || mcm) ? VicGraphicsMode::Invalid : VicGraphicsMode::ExtendedColorText;
    // BMM counts 2 and MCM 1, so the first four enumerators must keep that order; $3B with $18
    // gives 3, multicolour bitmap. renderGraphics uses the same sum.
    return VicGraphicsMode((bmm ? 2 : 0) + (mcm ? 1 : 0));
}

// Names the mode from the registers as they stand now, not from a line's values. ECM together with
// BMM or MCM is named after those bits alone, where graphicsModeOf returns Invalid.
std::string Vic::graphicsModeName() const {
    const bool ecm = d011 & 0x40, bmm = d011 & 0x20, mcm = d016 & 0x10;
    if (ecm && !bmm && !mcm) return "ECM (Extended Color Mode)";
    if (bmm) return mcm ? "Multicolor Bitmap" : "Bitmap";
    return mcm ? "Multicolor Text" : "Text";
}
