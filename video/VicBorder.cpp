#include "video/VicBorder.h"

#include <algorithm>

#include "video/VicStateChunks.h"
#include "video/VicTiming.h"

void VicBorder::reset() {
    vertical_ = true;
    left_ = right_ = false;
    openX_ = 31;
    closeX_ = 351;
    topOpen_ = bottomClose_ = -1;
}

void VicBorder::fitLines(size_t lines, bool keep) {
    auto fit = [&](auto& table, auto fill) {
        if (!keep) table.assign(lines, fill);
        else table.resize(lines, fill);
    };
    fit(lineVertical_, uint8_t(0));
    fit(lineOpenX_, int16_t(0));
    fit(lineCloseX_, int16_t(0));
}


void VicBorder::comparePositions(uint8_t d016) {
    const bool csel = d016 & 0x08;
    openX_ = csel ? 31 : 38;
    closeX_ = csel ? 351 : 342;
}

void VicBorder::startLine(int line, uint8_t latchedD016) {
    comparePositions(latchedD016);
    left_ = right_ = false;
    lineVertical_[size_t(line)] = vertical_;
    lineOpenX_[size_t(line)] = int16_t(openX_);
    lineCloseX_[size_t(line)] = int16_t(closeX_);
}

void VicBorder::cselWritten(uint8_t latchedD016) { comparePositions(latchedD016); }

void VicBorder::rebuildTables(int lines, const VicRegisterLog& registerLog, uint8_t d011) {
    const bool keepVertical = vertical_, keepLeft = left_, keepRight = right_;
    const int32_t keepOpenX = openX_, keepCloseX = closeX_, keepTop = topOpen_, keepBottom = bottomClose_;
    vertical_ = true;
    lineVertical_.resize(size_t(lines));
    lineOpenX_.resize(size_t(lines));
    lineCloseX_.resize(size_t(lines));
    for (int i = 0; i < lines; ++i) {
        updateVertical(i, lines, d011);
        comparePositions(registerLog.latchedD016(i));
        lineVertical_[size_t(i)] = vertical_;
        lineOpenX_[size_t(i)] = int16_t(openX_);
        lineCloseX_[size_t(i)] = int16_t(closeX_);
    }
    vertical_ = keepVertical;
    left_ = keepLeft;
    right_ = keepRight;
    openX_ = keepOpenX;
    closeX_ = keepCloseX;
    topOpen_ = keepTop;
    bottomClose_ = keepBottom;
}

// Nothing but the two compares touches the main flip-flop, so a line whose right compare was dodged
// (CSEL cleared between the two right compare positions) leaves it clear into the next line: its left
// border and, in the vertical border, the whole line stay open until a right compare is met.
bool VicBorder::layOut(int line, int lines, uint8_t latchedD016, bool cselChanged, const VicLineChanges& changes,
                       std::span<uint8_t> mask) const {
    constexpr int kWidth = VicTiming::kFrameWidth;
    const bool vertical = line < 0 || line >= lines || lineVertical_[size_t(line)];
    bool closed = closedAtStart_;
    if (!cselChanged) {
        const bool csel = latchedD016 & 0x08;
        const int left = csel ? 31 : 38, right = csel ? 351 : 342;
        const int openFrom = !closed ? 0 : (vertical ? right : left);
        std::fill(mask.begin(), mask.begin() + kWidth, 1);
        if (openFrom < right) std::fill(mask.begin() + openFrom, mask.begin() + right, 0);
        return true;
    }
    // A compare sees a CSEL write made in the cycle whose X values hold its own: one in cycle 56
    // (sprite X $154-$15B) dodges the 40-column compare at X $158, one in cycle 55 ($14C-$153) is seen
    // by the 38-column compare at $14F. The graphics of that cycle show a cycle later.
    const VicRegisterChange* first = changes.data();
    const VicRegisterChange* const last = first + changes.size();
    bool csel = latchedD016 & 0x08;
    for (int x = 0; x < kWidth; ++x) {
        for (; first != last && 8 * int(first->cycle) - 101 <= x; ++first)
            if (first->kind == uint8_t(VicChangeKind::D016)) csel = first->newValue & 0x08;
        if (x == (csel ? 351 : 342))
            closed = true;
        else if (!vertical && x == (csel ? 31 : 38))
            closed = false;
        mask[size_t(x)] = closed;
    }
    return closed;
}

void VicBorder::save(VicRuntimeChunk& c) const {
    c.verticalBorder = vertical_;
    c.leftBorder = left_;
    c.rightBorder = right_;
    c.leftBorderOpenX = openX_;
    c.rightBorderCloseX = closeX_;
    c.topOpen = topOpen_;
    c.bottomClose = bottomClose_;
    c.borderClosedAtStart = closedAtStart_;
    c.lineVertical = lineVertical_;
    c.lineOpenX.assign(lineOpenX_.begin(), lineOpenX_.end());
    c.lineCloseX.assign(lineCloseX_.begin(), lineCloseX_.end());
}

bool VicBorder::loadLines(const VicRuntimeChunk& c, size_t lines) {
    if (c.lineVertical.size() != lines || c.lineOpenX.size() != lines || c.lineCloseX.size() != lines) return false;
    closedAtStart_ = c.borderClosedAtStart;
    lineVertical_ = c.lineVertical;
    lineOpenX_.assign(c.lineOpenX.begin(), c.lineOpenX.end());
    lineCloseX_.assign(c.lineCloseX.begin(), c.lineCloseX.end());
    return true;
}

void VicBorder::load(const VicRuntimeChunk& c) {
    vertical_ = c.verticalBorder;
    left_ = c.leftBorder;
    right_ = c.rightBorder;
    openX_ = c.leftBorderOpenX;
    closeX_ = c.rightBorderCloseX;
    topOpen_ = c.topOpen;
    bottomClose_ = c.bottomClose;
}
