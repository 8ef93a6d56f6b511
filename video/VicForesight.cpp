/*
 * Works out ahead of time in which cycles of the current line sprites will collide with each other
 * or with the graphics, and marks those cycles in the plan so that the cycle loop runs their
 * events. predict draws the line early through the sprite, border and graphics units and passes
 * the cycles found to markScheduled. The result rests on registers and memory as they stand, so
 * layerChanged and reviewWrite repeat it when something still to come changes. keepFetched holds
 * on to what the chip has already read.
 */
#include "video/VicForesight.h"

#include <algorithm>
#include <bit>

#include "video/Vic.h"
#include "video/VicTrace.h"
#include "video/VicTraceDetail.h"

namespace {
constexpr int kWidth = VicTiming::kFrameWidth;
constexpr int kFramePixel = VicTiming::kFramePixel;
} // namespace

// Each collision is scheduled in its pixel's cycle. The pixels from the display event on wait for the
// fetches of sprites 0-2 and are raised when the line is drawn.
void VicForesight::predict(bool again, uint8_t kinds) {
    // rows & (rows - 1) is zero for fewer than two sprites: 0x04 & 0x03 = 0. With 0x05 shown and
    // 0x05 already latched, the latch test is zero too and the pass is skipped.
    const uint8_t rows = vic.sprites.rowsShown();
    // A collision that can only set bits already set changes nothing: no need to look ahead for it.
    const bool spriteSprite = (kinds & VicCollisions::kForeseeSprites) && (rows & (rows - 1)) &&
                              (rows & ~vic.collisions.latch(VicCollisions::SpriteSprite));
    const bool spriteBackground =
        (kinds & VicCollisions::kForeseeBackground) && (rows & ~vic.collisions.latch(VicCollisions::SpriteBackground));
    const uint8_t finds = uint8_t((spriteSprite ? VicCollisions::kForeseeSprites : 0) |
                                  (spriteBackground ? VicCollisions::kForeseeBackground : 0));
    // Comes before the early return: a repeat with nothing left to find must still drop what the
    // earlier pass expected from this cycle on.
    if (again) vic.collisions.forgetFrom(vic.rasterCycle, kinds, finds);
    if (!finds) return;
    const int line = vic.rasterLine;
    const int until = vic.sprites.displayAt();
    // Put back at the end, because the processor may read the chip's bus and must find the byte of
    // the real access, not one read ahead.
    const uint8_t keepBus = vic.busValue;
    vic.collisions.beginForesight(again, finds);
    vic.timelines.build(vic.registerLog, line, vic.timing->lines, vic.registers);
    const uint8_t began = vic.sprites.runLine(
        VicSpriteLineInput{vic.timelines.spriteLines(), vic.registerLog.lineXWrites(line), vic.registers.spriteX,
                           vic.registers.d010, vic.bus.idleFetch(vic.memory, line)},
        false);
    if (began && vicTrace::on(vic.traceManager, vicTrace::kDetailSprite)) VicTrace(vic).sprites(began, "display-begin");
    Logger* const log = vic.loggingEnabled ? vic.logger : nullptr;
    if (spriteSprite) vic.collisions.collideSprites(vic.sprites, line, 0, until, vic.rasterCycle, log);
    if (spriteBackground && vic.sprites.drawn() && !vic.border.verticalAt(line)) {
        // Only the cells under the sprites matter.
        const int from = std::max(vic.sprites.drawnFrom() - kFramePixel, 0);
        // The last pixel itself: within the drawn sprites, before the display event and inside the
        // frame. collideBackground takes the end after it, hence to + 1 there.
        const int to = std::min({vic.sprites.drawnTo(), until - 1, kFramePixel + kWidth - 1}) - kFramePixel;
        if (from <= to) {
            const int g = vic.timing->graphicsFetchFirst;
            vic.matrix.keepRenderCounters(g);
            const int xscroll = vic.registerLog.latchedD016(line) & 7;
            // Pixels 100 to 123 with xscroll 3 give 59 / 8 = 7 and 89 / 8 = 11. The extra 7 can
            // make the range start a cell early, never late.
            const int first = std::clamp((from - 31 - xscroll - 7) / 8, 0, 39);
            const int last = std::clamp((to - 31 - xscroll) / 8, 0, 39);
            // watch asks whether background is foreseen when it sets its range, so the cells are
            // noted first.
            vic.collisions.foreseeBackground(first, last);
            watch();
            vic.output.seat(line);
            vic.border.layOut(line, vic.timing->lines, vic.registerLog.latchedD016(line),
                              vic.registerLog.cselChangedOn(line), vic.registerLog.lineChanges(line),
                              vic.output.borderMask());
            vic.graphics.setCellRange(first, last);
            const VicGraphicsPlanes planes = vic.output.graphicsPlanes();
            VicGraphicsLine in = vic.graphicsLine(line, true);
            in.modeVaries = vic.timelines.buildModeLine(vic.registerLog, line);
            vic.graphics.render(in, planes);
            vic.graphics.setCellRange(0, 39);
            vic.collisions.collideBackground(vic.sprites.present(), planes.foreground.data(), line, from, to + 1,
                                             vic.rasterCycle, log);
        }
    }
    vic.collisions.endForesight();
    vic.busValue = keepBus;
    markScheduled();
}

void VicForesight::markScheduled() {
    const std::bitset<72> cycles = vic.collisions.takeScheduled();
    if (cycles.none()) return;
    const VicCyclePlan::Variant variant = VicCyclePlan::variantOf(vic.rasterLine, vic.matrix.liveBadLine());
    for (int c = 0; c < vic.timing->cyclesPerLine; ++c)
        if (cycles[size_t(c)]) vic.plan.scheduleCollision(c, vic.sprites.dmaMask(), variant);
}

void VicForesight::layerChanged() {
    // displayAt counts pixels, eight to a cycle: at 464, cycle 57 (456) still repeats the
    // look-ahead and cycle 58 (464) does not.
    if (vic.collisions.foreseen() && 8 * vic.rasterCycle < vic.sprites.displayAt()) predict(true, vic.collisions.foreseen());
}

void VicForesight::latchRead(VicCollisions::Kind kind) {
    // predict leaves a kind out when its latch already holds all the sprites shown. Reading the
    // latch clears it, so those collisions count again and are looked for now. Up to the
    // look-ahead cycle the regular pass is still to come; 15 is where build puts kEvPredict.
    const int lookAhead = kind == VicCollisions::SpriteSprite ? VicCyclePlan::spriteLookAheadCycle(*vic.timing) : 15;
    const uint8_t bit = uint8_t(1 << kind);
    if (!(vic.collisions.foreseen() & bit) && vic.rasterCycle > lookAhead && 8 * vic.rasterCycle < vic.sprites.displayAt())
        predict(true, bit);
}

void VicForesight::keepFetched() {
    const int line = vic.rasterLine;
    // With 5 cells kept and 9 fetched, cells 5 to 8 are read now. Kept cells are not read again,
    // so a later write cannot alter them.
    const int fetched = vic.timing->cellsFetchedBefore(vic.rasterCycle);
    const bool decided = vic.rasterCycle > VicCyclePlan::kDisplayDecisionCycle;
    const int kept = vic.graphics.keptCells();
    if (kept < fetched) {
        const VicGraphicsLine in = vic.graphicsLine(line, false);
        for (int n = kept; n < fetched; ++n)
            vic.graphics.keep(n, vic.bus.cycleRead(vic.memory, in.firstFetch + n, vic.graphics.drawnAddress(in, n, decided)));
    }
    vic.graphics.keptUpTo(std::max(kept, fetched));
    const uint8_t due = uint8_t(vic.plan.idleFetchedBefore(vic.rasterCycle) & ~vic.sprites.keptIdleSprites());
    if (!due) return;
    vic.sprites.keepIdle(due, vic.bus.idleFetch(vic.memory, line));
}

void VicForesight::reviewWrite(uint16_t address, bool colour) {
    const int line = vic.rasterLine;
    if (size_t(line) >= vic.bus.lines()) return;
    if (!colour && (address & 0xC000) != vic.bus.lineBank(line)) return;
    const uint16_t local = colour ? uint16_t(address - 0xD800) : uint16_t(address & 0x3FFF);
    const int g = vic.timing->graphicsFetchFirst;
    const VicRowCounters& counters = vic.matrix.counters();
    const int cellFrom = vic.matrix.displayCellFrom(g);
    const int switchCell = vic.matrix.idleSwitchCell(g);
    const bool rowToCome = counters.badLineSampled || switchCell >= 0;
    const uint16_t matrixBase = uint16_t((vic.registers.d018 >> 4) * 1024);
    const bool decided = vic.rasterCycle > VicCyclePlan::kDisplayDecisionCycle;
    const VicGraphicsLine in = vic.graphicsLine(line, false);
    const auto [firstCell, lastCell] = vic.collisions.foreseenCells();
    bool fetchAhead = false;
    for (int n = std::max<int>(vic.timing->cellsFetchedBefore(vic.rasterCycle), firstCell); n <= lastCell && !fetchAhead;
         ++n) {
        const int m = n - cellFrom;
        int code = -1;
        // True while the cell's c-access is still due. Slots below vmliFetchIndex have been read
        // and no longer follow memory, so code stays -1 for them.
        const bool matrixToCome = rowToCome && m >= 0 && n != switchCell && m >= counters.vmliFetchIndex;
        if (colour) {
            // The matrix counter wraps at 1024: base 1000 with m 30 gives 1030 & 0x3FF = 6, so a
            // write to $D806 matters.
            fetchAhead = matrixToCome && ((counters.vmliBase + m) & 0x3FF) == local;
            continue;
        }
        if (matrixToCome) {
            // As the look-ahead read it (VicGraphics::render): the matrix byte, or $FF for the first
            // accesses of a late bad line, made while the processor still has the bus.
            const uint16_t matrixAddress = uint16_t(matrixBase + ((counters.vmliBase + m) & 0x3FF));
            code = switchCell >= 0 && m < 3 ? 0xFF : vic.bus.read(vic.memory, matrixAddress, line);
            fetchAhead = matrixAddress == local;
        }
        fetchAhead = fetchAhead || vic.graphics.drawnAddress(in, n, decided, code) == local;
    }
    // What was set for the cycles still to come is looked at again; what has been set stays.
    if (fetchAhead) layerChanged();
}

void VicForesight::watch(bool fresh) {
    const VicMemoryView* const memory = vic.memory;
    if (!memory || !memory->writeWatch) return;
    const int line = vic.rasterLine;
    const int bank = vic.bus.lineBank(line);
    const int g = vic.timing->graphicsFetchFirst;
    const uint8_t d018 = vic.registers.d018;
    // The idle byte: the sprite slots without DMA read it on every line.
    int from = 0x3FFF, to = 0x3FFF;
    if (!vic.border.verticalAt(line)) {
        const uint8_t d011Line = vic.registerLog.latchedD011(line);
        if (d011Line & 0x40) from = 0x39FF;
        if (vic.matrix.idleSwitchCell(g) >= 0) from = VicMatrix::kIdleSwitchAddress;
        if (vic.matrix.counters().displayEnabled) {
            if (d011Line & 0x20) {
                from = std::min(from, (d018 & 0x08) << 10);
            } else {
                // $D018 = 0x14 puts the character set at 0x1000. In the banks at $0000 and $8000
                // the chip sees character ROM there, which no write can change, so it does not
                // widen the range.
                const int charset = ((d018 >> 1) & 7) << 11;
                const bool characterRom = (bank & 0x7FFF) == 0 && (charset & 0x3000) == 0x1000 && !memory->ultimaxView();
                if (!characterRom) from = std::min(from, charset);
            }
        }
        if (vic.collisions.backgroundForeseen() && (vic.matrix.counters().badLineSampled || vic.matrix.idleSwitchCell(g) >= 0))
            from = std::min(from, (d018 >> 4) * 1024);
    }
    vic.bus.watch(*memory->writeWatch, from | bank, to | bank, fresh);
}

// The schedule and the plan's collision events go together, or the cycle loop would still stop for
// collisions that are no longer held. clearCollisions also rebuilds the steps for the present DMA
// mask.
void VicForesight::clear() {
    vic.collisions.clearSchedule();
    vic.graphics.clearKept();
    vic.sprites.clearKept();
    vic.plan.clearCollisions(vic.sprites.dmaMask(), VicCyclePlan::variantOf(vic.rasterLine, vic.matrix.liveBadLine()));
}
