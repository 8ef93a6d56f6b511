/*
 * Formats the chip's present state into trace records and log text. An instance fixes its time
 * stamp when it is made, while its methods read registers, counters and sprite units at the moment
 * of the call, so it has to be made and used within the same event. The instance methods hand
 * their text to the trace manager; the static ones return a string to the caller and need no trace
 * manager. Where a line shows a value before and after a change, the caller passes the old one and
 * calls after the change, because the new one is read from the chip.
 */
#include "video/VicTrace.h"

#include <bit>

#include "cpu/CPU.h"
#include "diagnostics/TraceManager.h"
#include "video/Vic.h"
#include "video/VicBusRecord.h"
#include "video/VicTraceDetail.h"

using namespace vicTrace;

namespace {

const char* level(bool high) { return high ? "H" : "L"; }

} // namespace

// The stamp holds the processor's cycle count, the raster line and the dot, eight dots to a cycle,
// so cycle 14 is stamped as dot 112. A chip with no processor attached stamps cycle count 0.
VicTrace::VicTrace(const Vic& vic)
    : vic(vic), stamp{vic.cpu ? vic.cpu->totalCycles : 0u, vic.rasterLine, uint16_t(vic.rasterCycle * 8)} {}

// Tests the manager and the detail bit itself, so it can be called with no trace manager set.
// Several other methods here leave one or both tests to the caller.
void VicTrace::cycleEvent(const char* event) const {
    if (!vic.traceManager || !vic.traceManager->isVicEnabled(kDetailBadline)) return;
    const VicRowCounters& c = vic.matrix.counters();
    // The row counters advance by 40 cells a text row, so dividing gives the row: a base of 80 is
    // row 2. In the display state the row comes from vmliBase, otherwise from vcBase;
    // describeRasterTimeline() in the views picks the same way.
    const int row = (c.displayEnabled ? c.vmliBase : c.vcBase) / 40;
    vic.traceManager->traceVicBadline(std::string("[VIC:CYCLE] ") + event + " raster=" + std::to_string(vic.rasterLine) +
                                          " cycle=" + std::to_string(vic.rasterCycle) + " vcBase=$" + hex(c.vcBase, 4) +
                                          " rc=" + std::to_string(c.rc) + " bad=" + std::to_string(c.badLine) +
                                          " disp=" + std::to_string(c.displayEnabled) +
                                          " DEN=" + std::to_string((vic.registers.d011 >> 4) & 1) +
                                          " row=" + std::to_string(row),
                                      stamp);
}

// Uses the trace manager without testing it or the detail bit, so the caller must have done both
// before it gets here. The same holds for matrixFetch(), spritePointer(), spriteData(),
// spriteStartCheck() and lineFinished().
void VicTrace::badLineStart() const {
    const VicRowCounters& c = vic.matrix.counters();
    vic.traceManager->traceVicBadline("[VIC:BADLINE] start raster=" + std::to_string(vic.rasterLine) +
                                          " cycle=" + std::to_string(vic.rasterCycle) + " vcBase=$" + hex(c.vcBase, 4) +
                                          " rc=" + std::to_string(c.rc) +
                                          " DEN=" + std::to_string((vic.registers.d011 >> 4) & 1),
                                      stamp);
}

// The index, counter and fetched bytes come from the caller, while the raster and cycle are read
// from the chip. The call therefore belongs in the cycle of the access itself.
void VicTrace::matrixFetch(int index, int vc, uint8_t code, uint8_t colour) const {
    vic.traceManager->traceVicBadline("[VIC:BADLINE] fetch raster=" + std::to_string(vic.rasterLine) +
                                          " cycle=" + std::to_string(vic.rasterCycle) + " idx=" + std::to_string(index) +
                                          " vc=$" + hex(unsigned(vc), 4) + " screen=$" + hex(code, 2) +
                                          " color=$" + hex(colour, 2),
                                      stamp);
}

// Like cycleEvent(), makes both tests itself, which lets sprites() and spriteDmaStart() call it
// freely.
void VicTrace::sprite(int sprite, const char* phase, int byteIndex) const {
    if (!vic.traceManager || !vic.traceManager->isVicEnabled(kDetailSprite)) return;
    const VicSprite& s = vic.sprites.sprite(sprite);
    std::string text = "[VIC:SPR] s=" + std::to_string(sprite) + " phase=" + phase + " ras=$" + hex(vic.rasterLine, 3) +
                       " cyc=$" + hex(unsigned(vic.rasterCycle), 2) + " dot=" + std::to_string(vic.rasterCycle * 8) +
                       " slot=$" + hex(unsigned(vic.timing->spritePointerCycle[sprite]), 2) +
                       " dma=" + std::to_string(s.dma) + " rowlat=" + std::to_string(s.rowDataLatched) +
                       " yexp=" + std::to_string(s.yExpand) + " mc=" + std::to_string(s.mc) +
                       " mcbase=" + std::to_string(s.mcBase) + " row=" + std::to_string(s.currentRow) + " ptr=$" +
                       hex(s.pointer, 2) + " base=$" + hex(s.dataBase, 4);
    // A negative index means that no data byte belongs to this phase, and the field is left out.
    // The three fetched bytes below are printed either way, so they can still show what an earlier
    // access left there.
    if (byteIndex >= 0) text += " byte=" + std::to_string(byteIndex);
    text += " f0=$" + hex(s.fetchedBytes[0], 2) + " f1=$" + hex(s.fetchedBytes[1], 2) + " f2=$" +
            hex(s.fetchedBytes[2], 2);
    vic.traceManager->traceVicSprite(text, stamp);
}

void VicTrace::sprites(uint8_t mask, const char* phase) const {
    // Each pass takes the lowest set bit and then clears it, so the sprites come out in ascending
    // order. A mask of 0x05 traces sprite 0, becomes 0x04, traces sprite 2 and ends; a mask of 0
    // traces nothing.
    for (unsigned left = mask; left; left &= left - 1) sprite(std::countr_zero(left), phase);
}

// Works the start condition out again from the registers instead of being told the result. It has
// to run before the sprite's DMA flag is set, or a sprite that has just started would print
// start=0.
void VicTrace::spriteStartCheck(int i) const {
    const VicSprite& s = vic.sprites.sprite(i);
    const VicRegisterFile& r = vic.registers;
    const uint8_t bit = uint8_t(1 << i);
    const bool ye = r.d017 & bit;
    const bool en = r.d015 & bit;
    const bool match = r.spriteY[size_t(i)] == (vic.rasterLine & 0xFF);
    // A sprite whose DMA is already running does not start again, even when its Y matches a second
    // time.
    const bool start = match && en && !s.dma;
    vic.traceManager->traceVicEvent(
        "[VIC:SPR] s=" + std::to_string(i) + " phase=start-check ras=$" + hex(unsigned(vic.rasterLine), 3) + " cyc=$" +
            hex(unsigned(vic.rasterCycle), 2) + " dot=" + std::to_string(vic.rasterCycle * 8) + " sprY=$" +
            hex(r.spriteY[size_t(i)], 2) + " en=" + std::to_string(en) + " yexp=" + std::to_string(ye) +
            " match=" + std::to_string(match) + " start=" + std::to_string(start) + " dma=" + std::to_string(s.dma) +
            " rowlat=" + std::to_string(s.rowDataLatched) + " row=" + std::to_string(s.currentRow) +
            " mc=" + std::to_string(s.mc) + " mcbase=" + std::to_string(s.mcBase) + " startY=" + std::to_string(s.startY),
        stamp);
}

// Tests the detail bit but takes the trace manager for granted. It writes two records under the
// same detail: the short start line and then the full state of the sequencer.
void VicTrace::spriteDmaStart(int i) const {
    if (!vic.traceManager->isVicEnabled(kDetailSprite)) return;
    vic.traceManager->traceVicSprite("[VIC:SPRITE] DMA start spr=" + std::to_string(i) +
                                         " raster=" + std::to_string(vic.rasterLine) + " y=$" +
                                         hex(vic.registers.spriteY[size_t(i)], 2),
                                     stamp);
    sprite(i, "dma-start");
}

// The dataBase field is what the sprite unit holds at the call and is not worked out from `value`.
// The unit must have taken the new pointer first for the two to agree on the line.
void VicTrace::spritePointer(int sprite, uint16_t address, uint8_t value) const {
    vic.traceManager->traceVicSprite("[VIC:SPRITE] ptr fetch spr=" + std::to_string(sprite) +
                                         " raster=" + std::to_string(vic.rasterLine) + " addr=$" + hex(address, 4) +
                                         " ptr=$" + hex(value, 2) + " dataBase=$" +
                                         hex(vic.sprites.sprite(sprite).dataBase, 4),
                                     stamp);
}

void VicTrace::spriteData(int sprite, int byteIndex, uint16_t address, uint8_t value) const {
    vic.traceManager->traceVicSprite("[VIC:SPRITE] data fetch spr=" + std::to_string(sprite) +
                                         " raster=" + std::to_string(vic.rasterLine) +
                                         " byte=" + std::to_string(byteIndex) + " addr=$" + hex(address, 4) +
                                         " value=$" + hex(value, 2),
                                     stamp);
}

// The old levels come from the caller and the new ones from the chip, so it is called after BA and
// AEC have been updated. The cause is looked up in the bus record of the current raster and cycle.
void VicTrace::busLines(bool oldBa, bool oldAec) const {
    if (!vic.traceManager->isVicEnabled(kDetailBus)) return;
    const VicBusCycleInfo info = VicBusRecord::of(vic, vic.rasterLine, vic.rasterCycle);
    // Several flags can hold in one cycle, and the first match in this order names the cause: a
    // bad line goes before a sprite, a steal before its own warning, and refresh comes last. A
    // cycle with both badlineWarning and spriteSteal set reads "badline-warn".
    const char* reason = info.badlineSteal     ? "badline-steal"
                         : info.badlineWarning ? "badline-warn"
                         : info.spriteSteal    ? "sprite-steal"
                         : info.spriteWarning  ? "sprite-warn"
                         : info.refresh        ? "refresh"
                                               : "none";
    // The level is low when the flag is false, so balow and aeclow print the inverse of the
    // outputs.
    vic.traceManager->traceVicBus(std::string("[VIC:BUS] reason=") + reason +
                                      " bad=" + std::to_string(vic.matrix.counters().badLineSampled) + " BA " +
                                      level(oldBa) + "->" + level(vic.baOut) + " AEC " + level(oldAec) + "->" +
                                      level(vic.aecOut) + " balow=" + std::to_string(!vic.baOut) +
                                      " aeclow=" + std::to_string(!vic.aecOut),
                                  stamp);
}

// Can write two records under different details: a cycle event when bad-line detail is on, then
// the compare itself.
void VicTrace::rasterCompare(const char* reason, bool matched) const {
    if (vic.traceManager->isVicEnabled(kDetailBadline)) cycleEvent("raster-irq-sample");
    // Two separate tests make both details necessary; a single call with the bits joined could not
    // be relied on to ask for both.
    if (!vic.traceManager->isVicEnabled(kDetailIrq) || !vic.traceManager->isVicEnabled(kDetailEvent)) return;
    // The compare line is nine bits wide. A compare leaves the target as it is, so the old and new
    // fields both print this value.
    const uint16_t target = vic.interrupts.compareLine() & 0x1FF;
    vic.traceManager->traceVicEvent(std::string("[VIC:IRQTEST] ") + reason + " curRaster=$" + hex(vic.rasterLine, 3) +
                                        " cycle=" + std::to_string(vic.rasterCycle) + " old=$" + hex(target, 3) +
                                        " new=$" + hex(target, 3) + " sampled=0 matched=" + std::to_string(matched) +
                                        " ISR=$" + hex(vic.interrupts.pending() & 0x0F, 2) +
                                        " IER=$" + hex(vic.interrupts.enabled(), 2),
                                    stamp);
}

// The old value has to be saved by the caller before the write; both values are printed as passed,
// without reading the register back.
void VicTrace::registerWrite(uint16_t address, uint8_t oldValue, uint8_t newValue) const {
    if (!vic.traceManager->isVicEnabled(kDetailReg)) return;
    vic.traceManager->traceVicReg("[VIC:REG] $" + hex(address, 4) + " old=$" + hex(oldValue, 2) + " new=$" +
                                      hex(newValue, 2),
                                  stamp);
}

// The finished line is passed in because the chip's own raster counter may already have moved on.
// The time stamp is rebuilt with that line, keeping the cycle count taken by the constructor. Bit
// 0 of the pending flags is the raster interrupt, and the compare line is cut to its low eight
// bits.
void VicTrace::lineFinished(int line) const {
    const uint16_t dot = uint16_t(vic.rasterCycle * 8);
    vic.traceManager->traceVicRaster(uint16_t(line), dot, (vic.interrupts.pending() & 1) != 0, vic.registers.d011,
                                     uint8_t(vic.interrupts.compareLine() & 0xFF),
                                     TraceTimestamp{stamp.cycles, uint16_t(line), dot});
}

// Called after the flags are cleared, with the earlier flags in `before`.
std::string VicTrace::interruptClear(const Vic& vic, uint8_t value, uint8_t before) {
    const uint8_t pending = vic.interrupts.pending(), enabled = vic.interrupts.enabled();
    // Bit 7 of D019 is derived: it is set when a pending source is also enabled. With `before`
    // 0x03, enable 0x01 and a write of 0x01 that leaves 0x02 pending, the old value prints as $83
    // and the new one as $02.
    auto withBit7 = [&](uint8_t p) { return uint8_t((p & 0x0F) | ((p & enabled & 0x0F) ? 0x80 : 0)); };
    return "[VIC:IRQ] write D019 clear raster=" + std::to_string(vic.rasterLine) + " cycle=" +
           std::to_string(vic.rasterCycle) + " value=$" + hex(value, 2) + " clearMask=$" + hex(value & 0x0F, 2) +
           " oldD019=$" + hex(withBit7(before), 2) + " newD019=$" + hex(withBit7(pending), 2) + " oldPending=$" +
           hex(before & 0x0F, 2) + " newPending=$" + hex(pending & 0x0F, 2) + " IER=$" + hex(enabled, 2);
}

// Called after the new mask is in place, since newIER is read from the interrupt unit. Enabling a
// source that is already pending activates the line at once: pending 0x01 with enable 0x01 prints
// D019=$81 and irqLineActive=1.
std::string VicTrace::interruptEnable(const Vic& vic, uint8_t value, uint8_t oldEnable) {
    const uint8_t p = vic.interrupts.pending() & 0x0F, enabled = vic.interrupts.enabled();
    return "[VIC:IRQ] write D01A raster=" + std::to_string(vic.rasterLine) + " cycle=" + std::to_string(vic.rasterCycle) +
           " value=$" + hex(value, 2) + " oldIER=$" + hex(oldEnable, 2) + " newIER=$" + hex(enabled, 2) + " D019=$" +
           hex(uint8_t(p | ((p & enabled) ? 0x80 : 0)), 2) + " pending=$" + hex(p, 2) +
           " irqLineActive=" + std::to_string((p & enabled) ? 1 : 0);
}

// `before` holds the flags as they were before `bits` were added; newIFR is read live, so the call
// comes after the raise.
std::string VicTrace::interruptRaise(const Vic& vic, uint8_t bits, uint8_t before) {
    return "[VIC:IRQ] raise raster=" + std::to_string(vic.rasterLine) + " cycle=" + std::to_string(vic.rasterCycle) +
           " source=$" + hex(bits, 2) + " oldIFR=$" + hex(before, 2) + " newIFR=$" + hex(vic.interrupts.pending(), 2) +
           " IER=$" + hex(vic.interrupts.enabled(), 2);
}

std::string VicTrace::compareTarget(const Vic& vic, const char* reason, uint16_t oldTarget) {
    const uint16_t target = vic.interrupts.compareLine();
    // The target has nine bits and can name a line that the frame does not have. On a 312-line
    // frame, target 400 is out of range and compareMatchNow stays 0.
    const bool inRange = target < vic.timing->lines;
    // The match is made against visibleRaster() and not rasterLine, as in
    // VicViews::registerView(), so the log and the register view report the same result.
    const bool matchNow = inRange && target == vic.visibleRaster();
    return std::string("[VIC:IRQ] target update reason=") + (reason ? reason : "unknown") +
           " raster=" + std::to_string(vic.rasterLine) + " cycle=" + std::to_string(vic.rasterCycle) + " value=$" +
           hex(vic.busValue, 2) + " oldTarget=" + std::to_string(oldTarget) + " newTarget=" + std::to_string(target) +
           " targetInRange=" + std::to_string(inRange) +
           " sampledThisLine=" + std::to_string(vic.interrupts.comparedMatch()) +
           " compareMatchNow=" + std::to_string(matchNow);
}
