/*
 * Steps the row counters and display state through the frame, and saves and restores them.
 * frameStart clears the counters, startRow begins a line's row from vcBase, and decideDisplay
 * keeps what the renderer needs before moving rc and vcBase on. The live bad-line flag steers both
 * line steps, so refresh has to bring it up to date first.
 */
#include "video/VicMatrix.h"

#include "video/VicStateChunks.h"

void VicMatrix::reset() {
    counters_ = VicRowCounters{};
    displayFrom_ = 99;
    badLineBaFrom_ = -1;
    renderCellFrom_ = 40;
    renderVc_ = 0;
    renderRc_ = 0;
    line_ = VicVideoMatrixLine{};
    latch_ = VicMatrixLatch{};
}

void VicMatrix::restartFetch() {
    counters_.vmliFetchIndex = 0;
    line_ = VicVideoMatrixLine{};
    latch_ = VicMatrixLatch{};
    counters_.displayEnabled = counters_.displayEnabledNext = counters_.badLine = counters_.badLineSampled = false;
}

void VicMatrix::frameStart() {
    counters_.firstBadlineY = -1;
    counters_.denSeenOn30 = false;
    counters_.vcBase = counters_.vmliBase = 0;
    counters_.vmliFetchIndex = 0;
    counters_.displayEnabled = counters_.displayEnabledNext = counters_.badLine = counters_.badLineSampled = false;
}


void VicMatrix::startRow(int raster) {
    counters_.vmliBase = counters_.vcBase;
    counters_.vmliFetchIndex = 0;
    // Without a bad line, rc and the latch stay as they are and the row goes on.
    if (!liveBadLine_) return;
    if (counters_.firstBadlineY < 0) counters_.firstBadlineY = raster;
    counters_.rc = 0;
    latch_ = VicMatrixLatch{};
    latch_.valid = true;
    latch_.base = counters_.vcBase;
    // A row is 40 cells, so a base of 80 is row 2.
    latch_.row = counters_.vcBase / 40;
}

void VicMatrix::decideDisplay(int g) {
    // Comes before rc and displayEnabled change: it keeps the values this line used and sets
    // renderCellFrom_ for the sum below.
    keepRenderCounters(g);
    // VC moved on once per display-state cell: base 40 with renderCellFrom_ 0 gives 80, while an
    // idle line (40) adds nothing.
    const uint16_t vc = uint16_t((counters_.vmliBase + 40 - renderCellFrom_) & 0x3FF);
    // At rc 7 a live bad line keeps the display on and rc wraps to 0; otherwise the display goes
    // idle and rc stays 7.
    if (counters_.rc == 7) {
        counters_.vcBase = vc;
        counters_.displayEnabled = liveBadLine_;
    }
    if (counters_.displayEnabled) counters_.rc = uint8_t((counters_.rc + 1) & 7);
    counters_.displayEnabledNext = counters_.displayEnabled;
}


// Call only while colourPending() holds, as a slot of -1 would index outside the arrays.
void VicMatrix::takeFloatingColour(uint8_t colour) {
    const size_t slot = size_t(floatingColourSlot_);
    floatingColourSlot_ = -1;
    line_.colors[slot] = colour;
    if (latch_.valid && latch_.fetched[slot]) latch_.colors[slot] = colour;
}

void VicMatrix::save(VicRuntimeChunk& c) const {
    c.matrixLine = line_;
    c.denSeenOn30 = counters_.denSeenOn30;
    c.firstBadlineY = counters_.firstBadlineY;
    c.vcBase = counters_.vcBase;
    c.vmliBase = counters_.vmliBase;
    c.vmliFetchIndex = counters_.vmliFetchIndex;
    c.rc = counters_.rc;
    c.displayEnabled = counters_.displayEnabled;
    c.displayEnabledNext = counters_.displayEnabledNext;
    c.badLine = counters_.badLine;
    c.badLineSampled = counters_.badLineSampled;
    c.displayFrom = uint8_t(displayFrom_);
    // The cast stores -1 as 255, which load turns back into -1 because it is not below 64.
    c.badLineBaFrom = uint8_t(badLineBaFrom_);
    c.renderCellFrom = renderCellFrom_;
    c.renderVc = renderVc_;
    c.renderRc = renderRc_;
    c.floatingColourSlot = floatingColourSlot_;
    c.liveBadLine = liveBadLine_;
}

// Values that index tables or bound loops are brought into range; the rest is taken as stored.
void VicMatrix::load(const VicRuntimeChunk& c, int lines) {
    line_ = c.matrixLine;
    for (auto& colour : line_.colors) colour &= 0x0F;
    counters_.denSeenOn30 = c.denSeenOn30;
    counters_.firstBadlineY = std::clamp(c.firstBadlineY, -1, lines - 1);
    counters_.vcBase = c.vcBase;
    counters_.vmliBase = c.vmliBase;
    counters_.vmliFetchIndex = std::min<uint8_t>(c.vmliFetchIndex, 40);
    counters_.rc = c.rc & 7;
    counters_.displayEnabled = c.displayEnabled;
    counters_.displayEnabledNext = c.displayEnabledNext;
    counters_.badLine = c.badLine;
    counters_.badLineSampled = c.badLineSampled;
    displayFrom_ = int8_t(std::min<int>(c.displayFrom, 99));
    badLineBaFrom_ = c.badLineBaFrom < 64 ? int8_t(c.badLineBaFrom) : int8_t(-1);
    renderCellFrom_ = std::min<uint8_t>(c.renderCellFrom, 40);
    renderVc_ = c.renderVc & 0x3FF;
    renderRc_ = c.renderRc & 7;
    // A c-access made while the processor held the bus takes its colour in the chip's next cycle.
    if (c.hasLine) floatingColourSlot_ = c.floatingColourSlot >= 0 && c.floatingColourSlot < 40 ? c.floatingColourSlot : int8_t(-1);
    // A chunk without this field leaves the current flag unchanged.
    if (c.hasLiveBadLine) liveBadLine_ = c.liveBadLine;
}
