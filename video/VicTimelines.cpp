#include "video/VicTimelines.h"

#include <algorithm>
#include <span>


namespace {

constexpr int kWidth = VicTiming::kFrameWidth;

int writeX(uint32_t cycle) { return VicTiming::cycleToX(int(cycle)); }

// A colour register feeds the pixel output directly, past the graphics pipeline: a write made in
// cycle c (logged as standing before c + 1) shows from frame x 8c - 96, eleven pixels before the
// graphics of the cycle after it (vicii_reg_timing's $D020/$D021 splits, colorsplit, rmwtest).
int colourWriteX(uint32_t cycle) { return std::clamp(8 * int(cycle) - VicWriteLead::kColour, 0, kWidth); }

// Multicolour and X expansion written before cycle c rule the sprite sequencers from line pixel
// 8c - 5 on, priority the output multiplexer one pixel earlier, and a written X position reaches the
// comparators from pixel 8c - 4 (for a write in cycle 28, ss-hires-mc: the mode changes between X
// $77 and $78; ss-pri: the priority between $76 and $77; ss-xpos: X $78 compares with the new value,
// $77 with the old). `uniform` is the value the whole timeline already holds (-1: it varies), so a
// line without writes that keeps the value leaves the timeline as it stands.
void maskTimeline(std::array<uint8_t, VicTiming::kLineBufferSize>& out, int16_t& uniform,
                  std::span<const VicMaskWrite> entries, uint8_t current, int lead) {
    if (entries.empty()) {
        if (uniform != current) std::fill(out.begin(), out.end(), current);
        uniform = current;
        return;
    }
    uniform = -1;
    int from = 0;
    uint8_t value = entries.front().oldValue;
    for (const VicMaskWrite& e : entries) {
        const int p = std::clamp(8 * int(e.cycle) - lead, from, VicTiming::kLineBufferSize);
        std::fill(out.begin() + from, out.begin() + p, value);
        from = p;
        value = e.newValue;
    }
    std::fill(out.begin() + from, out.end(), value);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The line's timelines
// ---------------------------------------------------------------------------------------------

void VicTimelines::build(const VicRegisterLog& log, int line, int lines, const VicRegisterFile& registers) {
    using Mask = VicRegisterLog::MaskRegister;
    maskTimeline(sprites_.lines[VicSpriteTimelines::Enable], sprites_.uniform[VicSpriteTimelines::Enable],
                 log.lineMaskWrites(Mask::D015, line), registers.d015, VicWriteLead::kSpriteEnable);
    maskTimeline(sprites_.lines[VicSpriteTimelines::Multicolor], sprites_.uniform[VicSpriteTimelines::Multicolor],
                 log.lineMaskWrites(Mask::D01C, line), registers.d01c, VicWriteLead::kSpriteMode);
    maskTimeline(sprites_.lines[VicSpriteTimelines::ExpandX], sprites_.uniform[VicSpriteTimelines::ExpandX],
                 log.lineMaskWrites(Mask::D01D, line), registers.d01d, VicWriteLead::kSpriteMode);
    maskTimeline(sprites_.lines[VicSpriteTimelines::Priority], sprites_.uniform[VicSpriteTimelines::Priority],
                 log.lineMaskWrites(Mask::D01B, line), registers.d01b, VicWriteLead::kSpritePriority);

    colorVaries_ = 0;
    const std::span<const VicRegisterWrite> colourWrites = log.lineColourWrites(line);
    const VicRegisterWrite* const last = colourWrites.data() + colourWrites.size();
    for (const VicRegisterWrite* e = colourWrites.data(); e != last; ++e) {
        const int reg = e->address - 0xD020;
        if (reg < 0 || reg > 14 || (colorVaries_ & (1u << reg))) continue;
        colorVaries_ = uint16_t(colorVaries_ | (1u << reg));
        int from = 0;
        uint8_t value = e->oldValue & 0x0F;
        uint8_t* out = colorLine_[size_t(reg)].data();
        for (const VicRegisterWrite* w = e; w != last; ++w) {
            if (w->address != e->address) continue;
            int x = std::max(colourWriteX(w->cycle), from);
            std::fill(out + from, out + x, value);
            from = x;
            value = w->newValue & 0x0F;
        }
        std::fill(out + from, out + kWidth, value);
    }

    // $D016 and $D018 start from the line's latch and take each write of the line from its pixel.
    const bool inRange = line >= 0 && line < lines;
    uint8_t d016Value = inRange ? log.latchedD016(line) : registers.d016;
    uint8_t d018Value = inRange ? (log.latchedD018(line) & 0xFE) : (registers.d018 & 0xFE);
    d016Varies_ = false;
    d018Varies_ = false;
    int from16 = 0, from18 = 0;
    for (const VicRegisterChange& e : log.lineChanges(line)) {
        if (!inRange) break;
        const int x = writeX(e.cycle);
        if (e.kind == uint8_t(VicChangeKind::D016)) {
            if (x > from16) std::fill(d016Line_.begin() + from16, d016Line_.begin() + x, d016Value);
            from16 = std::max(from16, x);
            d016Value = e.newValue;
            d016Varies_ = true;
        } else if (e.kind == uint8_t(VicChangeKind::D018)) {
            if (x > from18) std::fill(d018Line_.begin() + from18, d018Line_.begin() + x, d018Value);
            from18 = std::max(from18, x);
            d018Value = e.newValue & 0xFE;
            d018Varies_ = true;
        }
    }
    auto finish = [](std::array<uint8_t, kWidth>& out, int16_t& uniform, bool varies, int from, uint8_t value) {
        if (!varies && uniform == value) return;
        std::fill(out.begin() + from, out.end(), value);
        uniform = varies ? int16_t(-1) : int16_t(value);
    };
    finish(d016Line_, uniform_[0], d016Varies_, from16, d016Value);
    finish(d018Line_, uniform_[1], d018Varies_, from18, d018Value);
}

// A write made in cycle c (logged as standing before c + 1) reaches the decoder in the graphics of
// the cycle after it: a $D011 bit that it sets from frame x 8c - 93, the first pixel of those
// graphics, one that it clears two pixels later (8c - 91), so the black of an invalid mode comes with
// the bit that completes it and goes two pixels late when ECM or BMM ends it. MCM switches the decoder
// at 8c - 93 either way; the sequencer's pixel-pair latch follows three pixels later and the pair's low
// bit four (see VicGraphics::decodeMixedCell). From the splits of videomode-v, -w, -x, -y, -z and
// videomode2: ECM or BMM set in cycle 32 acts from x 155, cleared from 157; MCM set or cleared in
// cycle 32 from 155.
bool VicTimelines::buildModeLine(const VicRegisterLog& log, int line) {
    if (!log.modeChangedOn(line)) return false;
    const VicLineChanges entries = log.lineChanges(line);
    bool varies = false;
    for (const VicRegisterChange& e : entries) {
        varies = (e.kind == uint8_t(VicChangeKind::D011) && ((e.oldValue ^ e.newValue) & 0x60)) ||
                 (e.kind == uint8_t(VicChangeKind::D016) && ((e.oldValue ^ e.newValue) & 0x10));
        if (varies) break;
    }
    if (!varies) return false;
    std::fill(modeLine_.begin(), modeLine_.end(), 0);
    // One bit of modeLine_ (`out`) following register bit `source`, reaching it `rise` / `fall` pixels
    // before 8c when the bit is set / cleared.
    const auto follow = [&](VicChangeKind kind, uint8_t source, uint8_t out, int rise, int fall) {
        const uint8_t atStart = kind == VicChangeKind::D011 ? log.latchedD011(line) : log.latchedD016(line);
        bool on = atStart & source;
        int from = 0;
        for (const VicRegisterChange& e : entries) {
            if (e.kind != uint8_t(kind) || !((e.oldValue ^ e.newValue) & source)) continue;
            const bool next = e.newValue & source;
            // A write that ends ECM and BMM together reaches the decoder a pixel sooner than one that
            // ends either alone (vicii_reg_timing's E+B row: $7B to $1B in cycle 25 shows the text
            // decode from x 108; its BMM row, $3B to $1B, the bitmap up to x 108).
            const bool both = kind == VicChangeKind::D011 && (e.oldValue & ~e.newValue & 0x60) == 0x60;
            const int x = std::clamp(8 * int(e.cycle) - (next ? rise : fall + int(both)), from, kWidth);
            if (on)
                for (int p = from; p < x; ++p) modeLine_[size_t(p)] |= out;
            from = x;
            on = next;
        }
        if (on)
            for (int p = from; p < kWidth; ++p) modeLine_[size_t(p)] |= out;
    };
    follow(VicChangeKind::D011, 0x40, 0x40, VicWriteLead::kModeSet, VicWriteLead::kModeClear);
    follow(VicChangeKind::D011, 0x20, 0x20, VicWriteLead::kModeSet, VicWriteLead::kModeClear);
    follow(VicChangeKind::D016, 0x10, 0x10, VicWriteLead::kModeSet, VicWriteLead::kModeSet);
    follow(VicChangeKind::D016, 0x10, kModePairLatch, VicWriteLead::kPairLatch, VicWriteLead::kPairLatch);
    follow(VicChangeKind::D016, 0x10, kModePairLow, VicWriteLead::kPairLow, VicWriteLead::kPairLow);
    follow(VicChangeKind::D016, 0x01, kModeScrollOdd, VicWriteLead::kScrollPhase, VicWriteLead::kScrollPhase);
    return true;
}
