#include "video/VicOutput.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "video/FrameSink.h"
#include "video/VicSpriteUnit.h"
#include "video/VicTimelines.h"

namespace {
constexpr int kWidth = VicTiming::kFrameWidth;
constexpr int kFramePixel = VicTiming::kFramePixel;
} // namespace

void VicOutput::fitLines(size_t lines, int line) {
    rowSnapshots_.resize(lines);
    previousRowSnapshots_.resize(lines);
    pixelSnapshots_.resize(lines);
    previousPixelSnapshots_.resize(lines);
    seat(pixelSnapshots_[std::min<size_t>(size_t(line), lines - 1)]); // the old buffers may be gone
}

void VicOutput::reset() {
    for (auto& s : rowSnapshots_) s = VicRowSnapshot{};
    for (auto& s : previousRowSnapshots_) s = VicRowSnapshot{};
    for (auto& s : pixelSnapshots_) s.valid = false;
    for (auto& s : previousPixelSnapshots_) s.valid = false;
    for (std::span<uint8_t> plane : {graphicsColor_, graphicsForeground_, graphicsSource_, borderMask_, finalColor_})
        std::fill(plane.begin(), plane.end(), uint8_t(0));
}

void VicOutput::frameStart() {
    std::swap(rowSnapshots_, previousRowSnapshots_);
    std::swap(pixelSnapshots_, previousPixelSnapshots_);
    for (auto& s : rowSnapshots_) s.valid = false;
    for (auto& s : pixelSnapshots_) s.valid = false;
}

void VicOutput::seat(VicPixelSnapshot& snapshot) {
    graphicsColor_ = snapshot.graphicsColor;
    graphicsForeground_ = snapshot.graphicsForeground;
    graphicsSource_ = snapshot.graphicsSource;
    borderMask_ = snapshot.borderMask;
    finalColor_ = snapshot.finalColor;
}

void VicOutput::applySpriteColors(const VicOutputLine& in) {
    const VicSpriteUnit& sprites = in.sprites;
    if (!sprites.drawn()) return;
    const uint8_t* const present = sprites.present();
    for (int s = 0; s < 8; ++s) {
        const uint8_t bit = uint8_t(1 << s);
        const auto [first, last] = sprites.span(s);
        const uint8_t* const selects = sprites.colorSelect(s);
        const int begin = std::max(first - kFramePixel, 0), end = std::min(last + 1 - kFramePixel, kWidth);
        for (int x = begin; x < end; ++x) {
            const size_t p = size_t(x + kFramePixel);
            if (!(present[p] & bit)) continue;
            const uint8_t select = selects[p];
            const int reg = select == 1 ? 7 + s : (select == 2 ? 5 : 6);
            spriteColor_[size_t(s)][p] = in.timelines.colorAt(reg, x, in.colors);
        }
    }
}

bool VicOutput::compose(const VicOutputLine& in, FrameSink& sink) {
    // Local copies of the plane spans: a byte stored through one could otherwise alias the spans
    // themselves, and every access would reload them.
    const std::span<uint8_t> graphicsColor = graphicsColor_, graphicsSource = graphicsSource_,
                             graphicsForeground = graphicsForeground_, borderMask = borderMask_,
                             finalColor = finalColor_;
    const VicTimelines& timelines = in.timelines;
    const uint16_t colorVaries = timelines.colorVaries();

    // Background registers written on the line are resolved per pixel from their timelines (else the
    // graphics sequencer put them in already); colour RAM and bitmap colours were fixed by the fetch.
    if (colorVaries & 0x1E) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t source = graphicsSource[size_t(x)];
            if (source >= uint8_t(VicColorSource::Background0) && source <= uint8_t(VicColorSource::Background3))
                graphicsColor[size_t(x)] = timelines.colorAt(1 + source - uint8_t(VicColorSource::Background0), x, in.colors);
        }
    }
    applySpriteColors(in);

    if (!in.sprites.drawn() || in.verticalBorderLine) {
        // No sprite pixel reaches the picture (none drawn, or the border covers all of them), and a
        // vertical-border line has no graphics foreground, so no collision can arise either.
        // The loops are written as byte masks so that they compile to vector code.
        const bool borderVaries = colorVaries & 1;
        const uint8_t* borderLine = timelines.colorLine(0);
        const uint8_t border = in.colors[0] & 0x0F;
        if (in.verticalBorderLine) {
            if (borderVaries) {
                for (int x = 0; x < kWidth; ++x) finalColor[size_t(x)] = borderLine[x] & 0x0F;
            } else {
                std::fill(finalColor.begin(), finalColor.begin() + kWidth, border);
            }
        } else if (!borderVaries && !timelines.d016Varies()) {
            // One open span, where the border unit cleared the mask; the graphics colours are nibbles
            // already.
            const bool csel = timelines.d016At(0) & 0x08;
            const int from = in.closedAtStart ? (csel ? 31 : 38) : 0, to = csel ? 351 : 342;
            std::fill(finalColor.begin(), finalColor.begin() + from, border);
            std::copy(graphicsColor.begin() + from, graphicsColor.begin() + to, finalColor.begin() + from);
            std::fill(finalColor.begin() + to, finalColor.begin() + kWidth, border);
        } else if (!borderVaries) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t inBorder = uint8_t(0 - (borderMask[size_t(x)] != 0));
                finalColor[size_t(x)] = uint8_t(((graphicsColor[size_t(x)] & ~inBorder) | (border & inBorder)) & 0x0F);
            }
        } else {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t inBorder = uint8_t(0 - (borderMask[size_t(x)] != 0));
                finalColor[size_t(x)] =
                    uint8_t(((graphicsColor[size_t(x)] & ~inBorder) | (borderLine[x] & inBorder)) & 0x0F);
            }
        }
        sink.putLine(in.frameRow, finalColor.data());
        return false;
    }
    const uint8_t* const present = in.sprites.present();
    const uint8_t* const priority = timelines.spriteLines()[VicSpriteTimelines::Priority];
    for (int x = 0; x < kWidth; ++x) {
        const size_t p = size_t(x + kFramePixel);
        const uint8_t sprites = present[p];
        const bool foreground = graphicsForeground[size_t(x)];
        uint8_t colour;
        if (borderMask[size_t(x)]) {
            // The border covers graphics and sprites alike.
            colour = timelines.colorAt(0, x, in.colors);
        } else if (sprites) {
            // The lowest-numbered opaque sprite wins; its own priority bit decides against the
            // graphics foreground.
            const int s = std::countr_zero(unsigned(sprites));
            const bool behind = priority[p] & (1 << s);
            colour = (behind && foreground) ? graphicsColor[size_t(x)] : spriteColor_[size_t(s)][p];
        } else {
            colour = graphicsColor[size_t(x)];
        }
        finalColor[size_t(x)] = colour & 0x0F;
    }
    sink.putLine(in.frameRow, finalColor.data());
    return true;
}

void VicOutput::keepLine(int line, bool drawn, const uint8_t* spritePresent) {
    VicPixelSnapshot& snap = pixelSnapshots_[size_t(line)];
    if (!drawn && graphicsColor_.data() != snap.graphicsColor.data()) {
        std::copy(graphicsColor_.begin(), graphicsColor_.end(), snap.graphicsColor.begin());
        std::copy(graphicsForeground_.begin(), graphicsForeground_.end(), snap.graphicsForeground.begin());
        std::copy(graphicsSource_.begin(), graphicsSource_.end(), snap.graphicsSource.begin());
        std::copy(borderMask_.begin(), borderMask_.end(), snap.borderMask.begin());
        std::copy(finalColor_.begin(), finalColor_.end(), snap.finalColor.begin());
        seat(snap);
    }
    snap.valid = true;
    snap.raster = line;
    std::memcpy(snap.spriteMask.data(), spritePresent + kFramePixel, kWidth);
}

void VicOutput::finishFrame(FrameSink* sink, const VicTiming& timing, uint8_t border) {
    if (!sink) return;
    const int first = timing.lines - timing.firstDisplayLine + 32;
    for (int row = first; row <= timing.displayHeight + 63; ++row) sink->fillLine(row, border, 0, 0);
}
