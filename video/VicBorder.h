#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "video/VicRegisterLog.h"

struct VicRuntimeChunk;

// The border unit: the vertical flip-flop (set at the bottom compare line, cleared at the top one
// while DEN is set), the main flip-flop (set by the right compare, cleared by the left one unless the
// vertical flip-flop is set) and the compare positions CSEL picks. The vertical flip-flop and the
// compare positions of every line are logged as the line starts; the main flip-flop is laid out
// over a line's pixels when the line is drawn.
class VicBorder {
public:
    // The live flip-flops and compare positions; the main flip-flop's state between lines is kept.
    void reset();
    // The per-line logs for `lines` lines: kept (`keep`) or started over.
    void fitLines(size_t lines, bool keep);
    void frameStart() { topOpen_ = bottomClose_ = -1; }

    // The vertical flip-flop at the start and in the last cycle of `line`, by $D011 as it stands: set
    // when the raster reaches the bottom compare line, reset at the top compare line if DEN is set. It
    // keeps its state otherwise, so moving the bottom compare away (RSEL) before it is reached leaves
    // the border open through the bottom and top of the frame.
    void updateVertical(int line, int lines, uint8_t d011) {
        if (line < 0 || line >= lines) return;
        const bool rsel = d011 & 0x08;
        const int top = rsel ? 51 : 55;
        const int bottom = rsel ? 251 : 247;
        if (line == bottom) {
            vertical_ = true;
            bottomClose_ = bottom;
        } else if (line == top && (d011 & 0x10)) {
            vertical_ = false;
            if (topOpen_ < 0) topOpen_ = top;
        }
    }
    // Cycle 0 of `line`: the compare positions of the line's latched CSEL, logged with the vertical
    // flip-flop.
    void startLine(int line, uint8_t latchedD016);
    // A $D016 write: the compare positions the monitor shows follow the line's latched CSEL.
    void cselWritten(uint8_t latchedD016);
    // Every line's log recomputed from its logged $D016 and $D011 as it stands; the live state is kept.
    void rebuildTables(int lines, const VicRegisterLog& registerLog, uint8_t d011);

    // The main flip-flop over the 384 pixels of `line` into `mask` (1: border), from its state at the
    // line's start; returns its state at the line's end. `latchedD016` is the line's latched $D016,
    // `changes` the line's register writes, `cselChanged` whether one of them changed CSEL.
    bool layOut(int line, int lines, uint8_t latchedD016, bool cselChanged, const VicLineChanges& changes,
                std::span<uint8_t> mask) const;
    // The main flip-flop as the last drawn line left it (frame x 0 of the next line).
    bool closedAtStart() const { return closedAtStart_; }
    void lineDrawn(bool closedAtEnd) { closedAtStart_ = closedAtEnd; }

    // --- the logs and the live state (monitor) ---
    bool verticalAt(int line) const { return lineVertical_[size_t(line)] != 0; }
    int openXAt(int line) const { return lineOpenX_[size_t(line)]; }
    int closeXAt(int line) const { return lineCloseX_[size_t(line)]; }
    bool vertical() const { return vertical_; }
    bool left() const { return left_; }
    bool right() const { return right_; }
    int openX() const { return openX_; }
    int closeX() const { return closeX_; }
    int topOpen() const { return topOpen_; }
    int bottomClose() const { return bottomClose_; }

    void save(VicRuntimeChunk& chunk) const;
    void load(const VicRuntimeChunk& chunk);
    // The per-line fields and the flip-flop the next line starts with (a version 6 chunk); tables of
    // another length than `lines` are refused.
    bool loadLines(const VicRuntimeChunk& chunk, size_t lines);

private:
    void comparePositions(uint8_t d016);

    bool vertical_ = true;
    bool left_ = false;
    bool right_ = false;
    int32_t openX_ = 31;   // the left compare
    int32_t closeX_ = 351; // the right compare
    int32_t topOpen_ = -1;     // the line the frame's border opened (-1: not yet)
    int32_t bottomClose_ = -1; // the line it closed
    bool closedAtStart_ = true;
    std::vector<uint8_t> lineVertical_;
    std::vector<int16_t> lineOpenX_;
    std::vector<int16_t> lineCloseX_;
};
