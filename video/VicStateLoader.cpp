/*
 * Moves the fields of a save-state chunk into the chip and its units, then rebuilds what depends
 * on them. The raster line passes from adoptRegisters to adoptRuntime through the chip's
 * loadedLine_, since each chunk is loaded with a loader of its own. The two flags in the loader go
 * from adoptRuntime to settle, so both must run on the same object, in that order. Changing the
 * video standard takes a separate path through switchStandard.
 */
#include "video/VicStateLoader.h"

#include <algorithm>
#include <bitset>

#include "video/FrameSink.h"
#include "video/Vic.h"
#include "video/VicBusRecord.h"
#include "video/VicStateChunks.h"
#include "video/VicTrace.h"
#include "video/VicTraceDetail.h"

void VicStateLoader::adoptRegisters(const VicRegisterChunk& c) {
    vic.graphics.clearKept();
    vic.sprites.clearKept();
    VicRegisterFile& r = vic.registers;
    r.spriteX = c.spriteX;
    r.spriteY = c.spriteY;
    r.d010 = c.d010;
    r.d015 = c.d015;
    r.d017 = c.d017;
    r.d01b = c.d01b;
    r.d01c = c.d01c;
    r.d01d = c.d01d;
    r.d011 = c.d011 & 0x7F; // bit 7 lives in the raster compare
    r.d016 = c.d016;
    r.d018 = c.d018;
    for (size_t i = 0; i < r.colors.size(); ++i) r.colors[i] = c.colors[i] & 0x0F;
    vic.rasterLine = uint16_t(c.rasterLine % vic.timing->lines);
    vic.loadedLine_ = c.rasterLine;
    vic.interrupts.loadRegisters(c);
    vic.lightPen.loadRegisters(c);
    vic.collisions.load(c);
}

bool VicStateLoader::lineFits() const { return vic.loadedLine_ < vic.timing->lines; }

void VicStateLoader::adoptRuntime(const VicRuntimeChunk& c) {
    const int lines = vic.timing->lines;
    // With no register chunk waiting, loadedLine_ is negative and the chip's own line is wrapped
    // instead. A waiting line needs no wrap here because loadState has checked lineFits first.
    vic.rasterLine = uint16_t(vic.loadedLine_ >= 0 ? vic.loadedLine_ : vic.rasterLine % lines);
    vic.loadedLine_ = -1;
    vic.rasterCycle = c.rasterCycle;
    vic.aecHigh = c.aecHigh;
    vic.baOut = c.baOut;
    vic.aecOut = c.aecOut;
    vic.busValue = c.busValue;
    vic.frameReady = c.frameReady;
    vic.matrix.load(c, lines);
    vic.border.load(c);
    // Must come before the light pen's load, which is handed the pending interrupts.
    vic.interrupts.loadRuntime(c);
    vic.sprites.load(c);
    vic.lightPen.loadRuntime(c, vic.interrupts.pending());
    vic.graphics.load(c);
    lineLoaded = c.hasLine;
    liveLoaded = c.hasLiveBadLine;
    if (!lineLoaded) return;
    vic.collisions.loadLine(c);
    vic.bus.loadLine(c);
}

void VicStateLoader::settle() {
    const size_t lines = vic.timing->lines;
    vic.registerLog.fitLines(lines, true);
    vic.bus.fitLines(lines, true);
    vic.border.fitLines(lines, true);
    vic.output.fitLines(lines, vic.rasterLine);
    vic.sprites.settleLoaded(lineLoaded);
    // Without the line's look-ahead it starts over; the bytes the line kept stay.
    if (!lineLoaded) vic.collisions.clearSchedule();
    const VicCyclePlan::Variant variant = VicCyclePlan::variantOf(vic.rasterLine, vic.matrix.liveBadLine());
    // Collision cycles planned before the load go first, so that only those due in the schedule as
    // it now stands are entered again.
    vic.plan.clearCollisions(vic.sprites.dmaMask(), variant);
    const std::bitset<72> due = vic.collisions.dueCycles();
    for (int c = 0; c < vic.timing->cyclesPerLine; ++c)
        if (due[size_t(c)]) vic.plan.scheduleCollision(c, vic.sprites.dmaMask(), variant);
    if (!lineLoaded) vic.bus.settleLoaded(vic.rasterLine);
    // The chip evaluates the condition in every line's first cycle and on each $D011 write: saved
    // before the first cycle of a line, it still holds the line before's, and evaluating it here would
    // enter display state a cycle early.
    if (liveLoaded) vic.settleCyclePlan();
    else vic.refreshLiveBadLine();
    const VicMemoryView* const memory = vic.memory;
    if (!lineLoaded || !memory || !memory->writeWatch || !vic.bus.rewatch(*memory->writeWatch)) VicForesight(vic).watch(true);
    vic.interrupts.forgetSample();
}

void VicStateLoader::switchStandard(VideoMode mode) {
    vic.applyTiming(mode, true);
    vic.border.rebuildTables(vic.timing->lines, vic.registerLog, vic.registers.d011);
    if (vic.rasterLine >= vic.timing->lines) vic.rasterLine = 0;
    // A negative cycle becomes 0 because % would keep its sign; cycle 64 of a 65-cycle line
    // becomes 64 % 63 = 1 in a 63-cycle one.
    vic.rasterCycle = vic.rasterCycle < 0 ? 0 : vic.rasterCycle % vic.timing->cyclesPerLine;
    vic.refreshLiveBadLine();
    VicForesight(vic).watch(true);
    driveBusLines();
    updatePointers();
    if (vic.frameSink) vic.frameSink->setFrameSize(320, vic.timing->displayHeight, 32);
}

void VicStateLoader::driveBusLines() {
    const VicBusCycleInfo info = VicBusRecord::of(vic, vic.rasterLine, vic.rasterCycle);
    // Kept so that the trace reports the lines only when one of them changed.
    const bool oldBa = vic.baOut, oldAec = vic.aecOut;
    vic.baOut = !info.baLow;
    vic.aecOut = !info.aecLow;
    vic.aecHigh = vic.aecOut;
    if (vic.cpu) {
        vic.cpu->baHigh = vic.baOut;
        vic.cpu->aecHigh = vic.aecOut;
    }
    vic.settleCyclePlan();
    if ((vic.baOut != oldBa || vic.aecOut != oldAec) && vicTrace::on(vic.traceManager, vicTrace::kDetailBus))
        VicTrace(vic).busLines(oldBa, oldAec);
}

void VicStateLoader::updatePointers() {
    // The line selects per-line records, so it must already lie inside the frame; adoptRegisters
    // and switchStandard see to that beforehand.
    const int line = vic.rasterLine;
    vic.bus.updatePointers(vic.bus.lineBank(line), vic.registerLog.d018At(line, 31, false, vic.registerLog.latchedD018(line)));
}
