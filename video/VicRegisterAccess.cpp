// The register file's side of the chip: reads and writes of $D000-$D03F with what each set off in the
// units, the interrupt line and the light-pen input.
#include "video/Vic.h"

#include "diagnostics/Logger.h"
#include "video/VicTrace.h"
#include "video/VicTraceDetail.h"

using namespace vicTrace;

namespace {
// Pixels the X the light-pen latch takes lies after the start of the cycle in which the input falls.
constexpr int kLightPenDelay = 0;
} // namespace

// Bits without a latch behind them read 1 on the chip (programs that execute code from the VIC's
// registers depend on it), not the bus value.
uint8_t Vic::readRegister(unsigned address) {
    // Only the low six bits select a register, so the set repeats every 64 bytes: $D05E gives
    // 0x1E, the same as $D01E. Callers may therefore pass full addresses, as acknowledgeInterrupts
    // does.
    const unsigned reg = address & 0x3F;
    // The line a program sees comes from visibleRaster(), while log entries are stamped with
    // rasterLine. Do not swap one for the other.
    const int shown = visibleRaster();
    const VicRegisterFile& r = registers;
    uint8_t value = 0;
    switch (reg) {
    case 0x10: value = r.d010; break;
    case 0x11: value = uint8_t((r.d011 & 0x7F) | ((shown & 0x100) ? 0x80 : 0)); break;
    case 0x12: value = uint8_t(shown & 0xFF); break;
    case 0x13: value = lightPen.x(); break;
    case 0x14: value = lightPen.y(); break;
    case 0x15: value = r.d015; break;
    // The register keeps the whole written byte, so the two spare bits are forced to 1 here: a
    // stored 0x08 reads 0xC8.
    case 0x16: value = uint8_t((r.d016 & 0x3F) | 0xC0); break;
    case 0x17: value = r.d017; break;
    case 0x18: value = uint8_t(r.d018 | 0x01); break;
    case 0x19: value = interrupts.readFlags(); break;
    case 0x1A: value = interrupts.readEnable(); break;
    case 0x1B: value = r.d01b; break;
    case 0x1C: value = r.d01c; break;
    case 0x1D: value = r.d01d; break;
    case 0x1E:
    case 0x1F: {
        const VicCollisions::Kind kind = reg == 0x1E ? VicCollisions::SpriteSprite : VicCollisions::SpriteBackground;
        // This read is not passive: the collision unit gets the frame cycle of the read and the
        // foresight is told of it. That is why acknowledgeInterrupts reads both registers and
        // drops the values.
        value = collisions.read(kind, frameCycle());
        VicForesight(*this).latchRead(kind);
        break;
    }
    default:
        if (reg < 0x10) {
            // Even offsets are X and odd ones Y, with the sprite number in the bits above: 0x05 is
            // spriteY[2].
            value = (reg & 1) ? r.spriteY[reg >> 1] : r.spriteX[reg >> 1];
        } else if (reg >= 0x20 && reg <= 0x2E) {
            value = uint8_t(r.colors[reg - 0x20] | 0xF0);
        } else {
            // $D02F-$D03F have no register behind them: every bit reads 1, like the spare bits above.
            if (loggingEnabled && reg > 0x30 && logger)
                logger->log(LogLevel::INFO, "Attempt to read to unhandled VIC address = " + std::to_string(0xD000 + reg));
            value = 0xFF;
        }
    }
    busValue = value;
    return value;
}

void Vic::writeRegister(unsigned address, uint8_t value) {
    const unsigned reg = address & 0x3F;
    const uint16_t addr = uint16_t(0xD000 + reg);
    // Sampled once, so that every log entry made by this write carries the same position.
    const uint32_t raster = rasterLine, cycle = uint32_t(rasterCycle);
    VicRegisterFile& r = registers;
    // The bus keeps the byte as written, before any register masks it, also for the addresses that
    // return early below.
    busValue = value;
    uint8_t oldValue = 0, newValue = value;
    // logChange drops a write that leaves the value as it was, whereas logX, logColour and logMask
    // keep it.
    auto change = [&](VicChangeKind kind, uint8_t o, uint8_t n) {
        registerLog.logChange(kind, raster, cycle, addr, o, n);
    };
    // Sets the outer oldValue too, which the $D01C and $D01D cases compare with value after the
    // call.
    auto mask = [&](VicRegisterLog::MaskRegister which, uint8_t& reg8, VicChangeKind kind) {
        oldValue = reg8;
        reg8 = value;
        registerLog.logMask(which, raster, cycle, oldValue, value);
        change(kind, oldValue, value);
    };
    // The compare runs all the time: moving the target onto the line shown now raises the interrupt.
    auto target = [&](uint16_t line, const char* reason) {
        const uint16_t old = interrupts.compareLine();
        if (interrupts.setCompareLine(line, frameCycle()))
            compareRaster(interrupts.compareLine(), visibleRaster(), "target-write");
        if (loggingEnabled && logger) logger->log(LogLevel::INFO, VicTrace::compareTarget(*this, reason, old));
    };

    if (reg < 0x10) {
        if (reg & 1) {
            oldValue = r.spriteY[reg >> 1];
            // Y writes reach only the register and the trace; unlike X writes they enter no log.
            r.spriteY[reg >> 1] = value;
        } else {
            oldValue = r.spriteX[reg >> 1];
            r.spriteX[reg >> 1] = value;
            registerLog.logX(raster, cycle, addr, oldValue, value);
            change(VicChangeKind::SpriteX, oldValue, value);
            if (oldValue != value) VicForesight(*this).layerChanged();
        }
    } else if (reg >= 0x20 && reg <= 0x2E) {
        oldValue = r.colors[reg - 0x20];
        // Masked before the comparison, so writing 0xF6 over a stored 6 counts as no change.
        newValue = value & 0x0F;
        r.colors[reg - 0x20] = newValue;
        registerLog.logColour(raster, cycle, addr, oldValue, newValue);
        change(VicChangeKind::Color, oldValue, newValue);
    } else {
        switch (reg) {
        case 0x10:
            oldValue = r.d010;
            r.d010 = value;
            registerLog.logX(raster, cycle, addr, oldValue, value);
            change(VicChangeKind::SpriteX, oldValue, value);
            if (oldValue != value) VicForesight(*this).layerChanged();
            break;
        case 0x11:
            oldValue = r.d011;
            // Bit 7 is not stored here because it belongs to the raster compare, which target()
            // sets below.
            r.d011 = value & 0x7F;
            newValue = r.d011;
            change(VicChangeKind::D011, oldValue, newValue);
            // Replaces only bit 8 of the compare line: with the compare at 0x032, writing 0x9B
            // moves it to 0x132.
            target(uint16_t((interrupts.compareLine() & 0xFF) | ((value & 0x80) << 1)), "D011");
            // DEN set in any cycle of line $30 enables the frame's bad lines.
            if ((value & 0x10) && visibleRaster() == 48) matrix.denSet();
            // Has to follow the store to d011 and denSet, since a bad line depends on the new
            // YSCROLL and on DEN.
            refreshLiveBadLine();
            // Uses $D018 as the log gives it at x 31, starting from the line's latch, not the
            // register as it stands now: a $D018 write further right on this line does not count
            // here.
            bus.updatePointers(bus.lineBank(rasterLine),
                               registerLog.d018At(rasterLine, 31, false, registerLog.latchedD018(rasterLine)));
            // ECM and BMM change what the rest of the line's graphics collide with.
            if ((oldValue ^ newValue) & 0x60) VicForesight(*this).layerChanged();
            break;
        case 0x12:
            oldValue = uint8_t(interrupts.compareLine() & 0xFF);
            // Keeps bit 8 and replaces the low byte: with the compare at 0x132, writing 0x10 moves
            // it to 0x110.
            target(uint16_t((interrupts.compareLine() & 0x100) | value), "D012");
            break;
        case 0x13:
            oldValue = lightPen.x();
            lightPen.writeX(value);
            break;
        case 0x14:
            oldValue = lightPen.y();
            lightPen.writeY(value);
            break;
        case 0x15: mask(VicRegisterLog::MaskRegister::D015, r.d015, VicChangeKind::D015); break;
        case 0x16:
            oldValue = r.d016;
            r.d016 = value;
            change(VicChangeKind::D016, oldValue, value);
            // Runs after the change is logged, so cselChangedOn already answers for this line. The
            // border is handed the line's latch, not the byte just written.
            border.cselWritten(registerLog.latchedD016(rasterLine));
            // Scroll and multicolour move or change the graphics the sprites collide with.
            if ((oldValue ^ value) & 0x17) VicForesight(*this).layerChanged();
            break;
        case 0x17:
            oldValue = r.d017;
            r.d017 = value;
            sprites.expandWritten(value, oldValue, int32_t(rasterLine) * timing->cyclesPerLine + rasterCycle);
            break;
        case 0x18:
            oldValue = r.d018;
            // Bit 0 has no latch, so writing 0x15 over 0x14 changes nothing and neither the log
            // nor the foresight hears of it.
            r.d018 = value & 0xFE;
            newValue = r.d018;
            if (oldValue != newValue) {
                change(VicChangeKind::D018, oldValue, newValue);
                VicForesight(*this).watch();
                VicForesight(*this).layerChanged();
            }
            break;
        case 0x19: {
            const uint8_t before = interrupts.pending();
            oldValue = before & 0x0F;
            interrupts.acknowledge(value);
            newValue = interrupts.pending() & 0x0F;
            if (loggingEnabled && logger) logger->log(LogLevel::INFO, VicTrace::interruptClear(*this, value, before));
            // The interrupt line is driven again after the flags change, as it is after raise and
            // setEnable; a new path that alters flags or enable bits needs the same step.
            interrupts.driveLine(irqLine, kIrqSource);
            break;
        }
        case 0x1A:
            oldValue = interrupts.enabled();
            interrupts.setEnable(value);
            newValue = interrupts.enabled();
            interrupts.driveLine(irqLine, kIrqSource);
            if (loggingEnabled && logger) logger->log(LogLevel::INFO, VicTrace::interruptEnable(*this, value, oldValue));
            break;
        // Priority decides which layer shows in front, not whether pixels collide, so the
        // foresight is not told.
        case 0x1B: mask(VicRegisterLog::MaskRegister::D01B, r.d01b, VicChangeKind::D01B); break;
        case 0x1C:
            mask(VicRegisterLog::MaskRegister::D01C, r.d01c, VicChangeKind::D01C);
            if (oldValue != value) VicForesight(*this).layerChanged();
            break;
        case 0x1D:
            mask(VicRegisterLog::MaskRegister::D01D, r.d01d, VicChangeKind::D01D);
            if (oldValue != value) VicForesight(*this).layerChanged();
            break;
        case 0x1E:
        case 0x1F:
        case 0x2F:
        case 0x30:
            return;
        default:
            if (loggingEnabled && logger)
                logger->log(LogLevel::INFO, "Attempt to write to unhandled vic area address = " + std::to_string(addr));
            return;
        }
    }
    // Reached only by registers that took the write, and newValue is the stored form, such as the
    // nibble of a colour.
    if (on(traceManager, kDetailReg)) VicTrace(*this).registerWrite(addr, oldValue, newValue);
}

void Vic::compareRaster(uint16_t target, int visible, const char* reason) {
    // Only an edge raises the interrupt, so sampling again while the line still matches does not
    // raise it anew. The trace below reads lastSample(), which this call must have filled first.
    const bool edge = interrupts.sample(target, visible, rasterLine, rasterCycle, timing->lines, reason);
    if (on(traceManager, kDetailBadline | kDetailIrq)) VicTrace(*this).rasterCompare(reason, interrupts.lastSample().matched);
    if (edge) raiseInterrupt(VicInterrupts::kRaster);
}

void Vic::raiseInterrupt(uint8_t bits) {
    const uint8_t before = interrupts.pending();
    // When raise() reports nothing to do, the interrupt line is left alone and nothing is logged.
    if (!interrupts.raise(bits)) return;
    interrupts.driveLine(irqLine, kIrqSource);
    if (loggingEnabled && logger) logger->log(LogLevel::INFO, VicTrace::interruptRaise(*this, bits & 0x0F, before));
}

void Vic::setInterruptEnable(unsigned mask) {
    // Enabling alone can pull the interrupt line if a flag is already pending, hence the drive
    // that follows.
    interrupts.setEnable(uint8_t(mask & 0x0F));
    interrupts.driveLine(irqLine, kIrqSource);
}

void Vic::acknowledgeInterrupts() {
    // Writes back just the flags that are pending, since a 1 acknowledges its flag: pending 0x05
    // writes 0x05. With none pending the write is skipped.
    if (interrupts.pending() & 0x0F) writeRegister(0xD019, interrupts.pending() & 0x0F);
    readRegister(0xD01E);
    readRegister(0xD01F);
}

// The latch is held from the second cycle of the frame's last line to the second cycle of line 0:
// edges in that stretch are lost. It takes the X counter, halved, of the pixel it sees.
void Vic::setLightPenInput(bool low) {
    const bool held = (rasterLine == timing->lines - 1 && rasterCycle >= 1) || (rasterLine == 0 && rasterCycle <= 1);
    // Halving fits the nine-bit X into a byte at two pixels a step: 336 becomes 168.
    const uint8_t x = uint8_t(((timing->rasterX(rasterCycle) + kLightPenDelay) >> 1) & 0xFF);
    if (lightPen.setInput(low, held, x, rasterLine)) raiseInterrupt(VicInterrupts::kLightPen);
}
