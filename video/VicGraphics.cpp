#include "video/VicGraphics.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "video/VicStateChunks.h"

namespace {

constexpr int kWidth = VicTiming::kFrameWidth;

// Pixel masks of one pattern byte, pixel i (the pattern's bit 7 - i) in byte i of the word, which a
// little-endian store puts at the pixel's own address.
constexpr std::array<uint64_t, 256> makePixelMasks() {
    std::array<uint64_t, 256> t{};
    for (int p = 0; p < 256; ++p)
        for (int i = 0; i < 8; ++i)
            if (p & (0x80 >> i)) t[size_t(p)] |= uint64_t(0xFF) << (8 * i);
    return t;
}
static_assert(std::endian::native == std::endian::little, "pixel words are stored little-endian");
constexpr std::array<uint64_t, 256> kPixelMask = makePixelMasks();

// For multicolour patterns: kPairMask[v][p] marks the pixels whose bit pair in p equals v.
constexpr std::array<std::array<uint64_t, 256>, 4> makePairMasks() {
    std::array<std::array<uint64_t, 256>, 4> t{};
    for (int p = 0; p < 256; ++p)
        for (int i = 0; i < 8; ++i) t[size_t((p >> (6 - 2 * (i / 2))) & 3)][size_t(p)] |= uint64_t(0xFF) << (8 * i);
    return t;
}
constexpr std::array<std::array<uint64_t, 256>, 4> kPairMask = makePairMasks();

// The colour and its source of the empty pattern in `mode` with the c-data `code`.
std::pair<uint8_t, VicColorSource> emptyColour(VicGraphicsMode mode, uint8_t code, const std::array<uint8_t, 15>& colors) {
    switch (mode) {
    case VicGraphicsMode::ExtendedColorText:
        return {colors[size_t(1 + (code >> 6))], VicColorSource(uint8_t(VicColorSource::Background0) + (code >> 6))};
    case VicGraphicsMode::StandardBitmap: return {uint8_t(code & 0x0F), VicColorSource::BitmapColor};
    case VicGraphicsMode::Invalid: return {0, VicColorSource::None};
    default: return {colors[1], VicColorSource::Background0};
    }
}

} // namespace

VicGraphicsMode VicGraphics::modeOf(uint8_t d011Value, uint8_t d016Value) {
    const bool ecm = d011Value & 0x40, bmm = d011Value & 0x20, mcm = d016Value & 0x10;
    if (ecm) return (bmm || mcm) ? VicGraphicsMode::Invalid : VicGraphicsMode::ExtendedColorText;
    return VicGraphicsMode((bmm ? 2 : 0) + (mcm ? 1 : 0));
}

// ---------------------------------------------------------------------------------------------
// Addresses
// ---------------------------------------------------------------------------------------------

uint16_t VicGraphics::fetchAddress(int cell, const VicMatrix& matrix, int firstFetch, uint8_t d011, uint8_t d018) {
    const int cellFrom = matrix.displayCellFrom(firstFetch);
    const VicRowCounters& counters = matrix.counters();
    uint16_t address = 0x3FFF;
    if (cell == matrix.idleSwitchCell(firstFetch)) {
        address = VicMatrix::kIdleSwitchAddress;
    } else if (cell >= cellFrom) {
        const int slot = cell - cellFrom;
        const uint16_t vc = uint16_t((counters.vmliBase + slot) & 0x3FF);
        if (d011 & 0x20)
            address = uint16_t(((d018 & 0x08) << 10) | (vc << 3) | counters.rc);
        else
            address = uint16_t((((d018 >> 1) & 7) << 11) | (matrix.line().codes[size_t(slot)] << 3) | counters.rc);
    }
    return (d011 & 0x40) ? uint16_t(address & 0x39FF) : address;
}

// render's addressing, cell by cell: the kept byte is the one the render would have read.
uint16_t VicGraphics::drawnAddress(const VicGraphicsLine& in, int n, bool decided, int code) const {
    const int line = in.line;
    const VicMatrix& matrix = in.matrix;
    // BMM and ECM as the cell's g-access sees them.
    const VicRegisterLog& log = in.registerLog;
    const uint8_t d011Line = log.modeFetchBits(line, in.firstFetch + n, log.latchedD011(line));
    const uint16_t mask = (d011Line & 0x40) ? 0x39FF : 0x3FFF;
    if (n == matrix.idleSwitchCell(in.firstFetch)) return VicMatrix::kIdleSwitchAddress;
    const int cellFrom = decided ? matrix.renderCellFrom() : matrix.displayCellFrom(in.firstFetch);
    if (n < cellFrom) return mask;
    const int m = n - cellFrom;
    const uint16_t vc = uint16_t(((decided ? matrix.renderVc() : matrix.counters().vmliBase) + m) & 0x3FF);
    const uint8_t rowCount = decided ? matrix.renderRc() : matrix.counters().rc;
    // As render scrolls the cell.
    const int xscroll = log.valueAt(VicChangeKind::D016, log.latchedD016(line), line, std::min(39 + 8 * n, kWidth - 1)) & 7;
    const uint8_t d018At = log.valueAt(VicChangeKind::D018, log.latchedD018(line), line, 31 + 8 * n + xscroll);
    const uint16_t bitmap = uint16_t(((d018At & 0x08) << 10) | (vc << 3) | rowCount);
    if (d011Line & 0x20) return uint16_t(bitmap & mask);
    const int matrixByte = code >= 0 ? code : matrix.line().codes[size_t(m)];
    uint16_t text = uint16_t((((d018At >> 1) & 7) << 11) | ((matrixByte * 8) & 0x7FF) | rowCount);
    if (in.registerLog.bitmapEndsInFetch(line, in.firstFetch + n)) text = bitmapEndAddress(in, n, text, bitmap);
    return uint16_t(text & mask);
}

// The g-access in the cycle right after a write that clears BMM: the low address byte (the part the
// row phase of the multiplexed bus carries, and the part the board latches for the character ROM)
// still comes from the bitmap address, the high bits the character ROM sees already from the
// character address; the RAM takes its column before that. The clear reaches the address lines after
// the row address went out (the RAM's row strobe, and the board's latch of the low byte for the
// character ROM) and, in the RAM, after the column strobe too: from the character ROM it reads the
// latched bitmap low byte with the character address's high bits, from the RAM the bitmap address as
// a whole (vicii_reg_timing: a BMM pulse of four cycles shows the bitmap byte in the cell fetched
// right after the clear, where videomode-x shows the ROM byte of the mixed address). A column strobe
// that finds no RAM under the bitmap address waits for the character address and takes its high
// bits. From videomode2 (bank 1 RAM: $FF at the bitmap low byte, the character address reads $00),
// videomode-x ($18: '!' line 6 for '#' cells), -v and -y.
uint16_t VicGraphics::bitmapEndAddress(const VicGraphicsLine& in, int cell, uint16_t text, uint16_t bitmap) {
    const uint16_t mixed = uint16_t((text & 0x3F00) | (bitmap & 0x00FF));
    if (!in.memory) return mixed;
    const uint16_t bank = in.bus.fetchBank(in.firstFetch + cell);
    return in.memory->ramAt(bitmap, bank) && in.memory->ramAt(mixed, bank) ? bitmap : mixed;
}

// ---------------------------------------------------------------------------------------------
// Decoding
// ---------------------------------------------------------------------------------------------

// One cell's eight pixels, each in the mode the timelines' mode line holds for it. The decoder shows a
// pixel pair the sequencer latches from its shift register (the bit of the pixel and the one after
// it): on every pixel in hires, only on the even pixels of the cell in multicolour. The latch takes
// MCM three pixels after the decoder, and the pair's low bit passes only four pixels after it: a
// multicolour switch-on shows (bit, 0) pairs for the rest of the cell, the last two holding the pair of
// pixel 6; a switch-off shows the pixel-4 bit twice before the hires bits go on (videomode-v, -w, -x,
// -y, -z).
void VicGraphics::decodeMixedCell(const VicGraphicsLine& in, const VicGraphicsPlanes& planes, int x0, uint8_t pattern,
                                  uint8_t code, uint8_t colour) const {
    const std::array<uint8_t, 15>& colors = in.registers.colors;
    const VicTimelines& timelines = in.timelines;
    int held = 0;
    // The pair latch takes a pair when its flip-flop is clear: the load clears it, each pixel in
    // multicolour toggles it, and XSCROLL's low bit changing under it toggles it once more (the phase
    // follows the scroll parity), so an odd XSCROLL change mid-cell holds a pair one pixel longer. In
    // hires the flip-flop is held clear: the pixel on which the latch takes MCM sets it and holds,
    // whatever XSCROLL does there, and the rest of that cell takes its pairs from there on, not in the
    // cell's own phase (modesplit: with an odd XSCROLL the cell that MCM reaches mid-line shows its
    // pairs a pixel off; vicii_reg_timing's open-border rows: MCM set with XSCROLL 1 -> 2 by a
    // read-modify-write of $D016 holds there too). The pair taken with a load passes both bits at once.
    int flop = 0;
    bool latchBefore = false;
    bool scrollOdd = timelines.modeAt(x0) & VicTimelines::kModeScrollOdd;
    for (int i = 0; i < 8; ++i) {
        const int x = x0 + i;
        const uint8_t bits = timelines.modeAt(x);
        const bool ecm = bits & 0x40, bmm = bits & 0x20, mcm = bits & 0x10;
        const bool odd = bits & VicTimelines::kModeScrollOdd;
        // Multicolour text decodes a cell in pairs only when its colour has bit 3 set.
        const bool pairCell = bmm || (colour & 0x08);
        const bool pairLatch = pairCell && (bits & VicTimelines::kModePairLatch);
        flop = i == 0 || !pairLatch ? 0 : !latchBefore ? 1 : flop ^ 1 ^ int(odd != scrollOdd);
        latchBefore = pairLatch;
        scrollOdd = odd;
        if (flop == 0 || !pairLatch) held = ((int(pattern) << i) >> 6) & 3;
        const int pair = pairCell && ((bits & VicTimelines::kModePairLow) || (i == 0 && pairLatch)) ? held : held & 2;
        const int bit = held >> 1;
        VicColorSource source;
        uint8_t out;
        bool fg;
        if (bmm && mcm) {
            fg = pair >= 2;
            static constexpr VicColorSource kSource[4] = {VicColorSource::Background0, VicColorSource::BitmapColor,
                                                          VicColorSource::BitmapColor, VicColorSource::CharacterColor};
            source = kSource[pair];
            out = pair == 0 ? colors[1] : pair == 1 ? uint8_t(code >> 4) : pair == 2 ? uint8_t(code & 0x0F) : colour;
        } else if (bmm) {
            fg = bit;
            source = VicColorSource::BitmapColor;
            out = bit ? uint8_t(code >> 4) : uint8_t(code & 0x0F);
        } else if (mcm && (colour & 0x08)) {
            fg = pair >= 2;
            source = pair == 3 ? VicColorSource::CharacterColor
                               : VicColorSource(uint8_t(VicColorSource::Background0) + pair);
            out = pair == 3 ? uint8_t(colour & 7) : colors[size_t(1 + pair)];
        } else {
            fg = bit;
            const int background = ecm && !mcm ? code >> 6 : 0;
            source = bit ? VicColorSource::CharacterColor
                         : VicColorSource(uint8_t(VicColorSource::Background0) + background);
            out = bit ? colour : colors[size_t(1 + background)];
        }
        if (ecm && (bmm || mcm)) {
            source = VicColorSource::None;
            out = 0;
        }
        planes.color[size_t(x)] = uint8_t(out & 0x0F);
        planes.foreground[size_t(x)] = fg;
        planes.source[size_t(x)] = uint8_t(source);
    }
}

// An invalid mode (ECM with BMM or MCM) fetches as the mode its BMM and MCM bits name, with ECM
// holding address lines 9 and 10 low, and shows black; its foreground still collides with sprites.
void VicGraphics::render(const VicGraphicsLine& in, const VicGraphicsPlanes& planes) {
    // Local copies of the plane spans: a byte stored through one could otherwise alias the spans
    // themselves, and every access would reload them.
    const std::span<uint8_t> graphicsColor = planes.color, graphicsForeground = planes.foreground,
                             graphicsSource = planes.source;
    const int line = in.line;
    const VicRegisterLog& registerLog = in.registerLog;
    const VicTimelines& timelines = in.timelines;
    const VicMatrix& matrix = in.matrix;
    const VicMemoryView* const memory = in.memory;
    const std::array<uint8_t, 15>& colors = in.registers.colors;
    uint8_t& busValue = in.busValue;
    const uint8_t d011Line = registerLog.latchedD011(line);
    const uint8_t d016Line = registerLog.latchedD016(line);
    const VicGraphicsMode lineMode = modeOf(d011Line, d016Line);
    const bool invalid = lineMode == VicGraphicsMode::Invalid;
    std::fill(graphicsForeground.begin(), graphicsForeground.end(), 0);
    // With $D021-$D024 unchanged over the line the background colours go straight into the pixels
    // (the sources are kept as well); the output resolves them per pixel only when one was written.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const bool resolve = !(timelines.colorVaries() & 0x1E);
    const uint64_t resolveMask = resolve ? ~0ull : 0;
    const uint64_t background0 = kOnes * uint8_t(colors[1] & 0x0F);
    // Outside the cells it loads the sequencer shows an empty pattern in the colours of the c-data it
    // holds: background 0 in the text modes and multicolour bitmap, the ECM background the byte's top
    // bits pick, the byte's low nibble in hires bitmap; black in the invalid modes. Before the first
    // cell that is the byte the last line left, after the last cell the last cell's own. On a line
    // that switches modes each empty pixel takes the mode the decoder has there, as the cells' pixels
    // do (modesplit: ECM ended before the line's first pixel leaves the XSCROLL gap in background 0,
    // ECM set within it turns the rest of the gap to the background the held byte picks).
    const bool modeVaries = in.modeVaries;
    auto fillEmpty = [&](int from, int to, uint8_t code) {
        if (from >= to) return;
        if (modeVaries) {
            for (int x = from; x < to; ++x) {
                const uint8_t bits = timelines.modeAt(x);
                const auto [colour, source] = emptyColour(modeOf(bits & 0x60, bits & 0x10), code, colors);
                graphicsColor[size_t(x)] = uint8_t(colour & 0x0F);
                graphicsSource[size_t(x)] = uint8_t(source);
            }
            return;
        }
        const auto [colour, source] = emptyColour(lineMode, code, colors);
        std::fill(graphicsColor.begin() + from, graphicsColor.begin() + to, uint8_t(colour & 0x0F));
        std::fill(graphicsSource.begin() + from, graphicsSource.begin() + to, uint8_t(source));
    };
    fillEmpty(0, kWidth, sequencerCode_);
    // The vertical border flip-flop keeps the sequencer from loading: where the main flip-flop lets
    // it show, it shows the c-data the last loaded cell left.
    if (in.verticalBorder) return;
    const VicGraphicsMode mode = invalid ? VicGraphicsMode(((d011Line & 0x20) ? 2 : 0) + ((d016Line & 0x10) ? 1 : 0)) : lineMode;
    const uint16_t addressMask = (d011Line & 0x40) ? 0x39FF : 0x3FFF;

    // Cells before the matrix unit's render cell were fetched in idle state: the byte at $3FFF ($39FF
    // with ECM) with the matrix data taken as 0. Display-state cells take the line buffer from slot 0 on.
    const int cellFrom = matrix.renderCellFrom();
    const uint16_t vcLine = matrix.renderVc();
    const uint8_t rcLine = matrix.renderRc();
    const uint8_t lineIdlePattern = in.bus.read(memory, (d011Line & 0x40) ? 0x39FF : 0x3FFF, line);
    const int switchCell = matrix.idleSwitchCell(in.firstFetch);
    const bool lateBadLine = switchCell >= 0;
    const int xscroll = d016Line & 7;
    const bool d016Varies = timelines.d016Varies();
    // XSCROLL written mid-line delays the cells from the first starting at or after 8c - 101 (the
    // write logged before cycle c; the timeline holds it from 8c - 93), as MCM reaches the pixels.
    auto cellScroll = [&](int n) { return d016Varies ? (timelines.d016At(std::min(39 + 8 * n, kWidth - 1)) & 7) : xscroll; };
    auto cellRead = [&](int n, uint16_t address) { return in.bus.cycleRead(memory, in.firstFetch + n, address); };
    constexpr uint64_t kCharColorSrc = kOnes * uint8_t(VicColorSource::CharacterColor);
    constexpr uint64_t kBackground0Src = kOnes * uint8_t(VicColorSource::Background0);
    constexpr uint64_t kBitmapSrc = kOnes * uint8_t(VicColorSource::BitmapColor);

    if (mode == VicGraphicsMode::StandardText && !invalid && cellFrom == 0 && switchCell < 0 && !d016Varies &&
        !modeVaries && !timelines.d018Varies() && !in.predicting && memory && keptCells_ == 0 &&
        !in.bus.bankChangedInLine()) [[likely]] {
        // The usual text line: every cell in display state, one character set and XSCROLL all line.
        const uint16_t charBase = uint16_t(((timelines.d018At(0) >> 1) & 7) << 11);
        const uint8_t* chars = memory->block(charBase, 0x800, in.bus.lineBank(line));
        if (chars) {
            lookUpCells(in);
            const uint64_t background = background0 & resolveMask;
            uint8_t pattern = busValue;
            for (int n = firstCell_; n <= lastCell_; ++n) {
                pattern = chars[((cellCodes_[size_t(n)] * 8) & 0x7FF) | rcLine];
                const uint64_t colour = kOnes * cellColours_[size_t(n)];
                const uint64_t set = kPixelMask[pattern];
                const uint64_t pixels = (set & colour) | (~set & background);
                const uint64_t fg = set & kOnes;
                const uint64_t src = (set & kCharColorSrc) | (~set & kBackground0Src);
                const int x0 = 31 + 8 * n + xscroll;
                std::memcpy(graphicsColor.data() + x0, &pixels, 8);
                std::memcpy(graphicsForeground.data() + x0, &fg, 8);
                std::memcpy(graphicsSource.data() + x0, &src, 8);
            }
            busValue = pattern;
            sequencerCode_ = cellCodes_[39];
            return;
        }
    }

    lookUpCells(in);
    // Cells whose g-access ran before a DMA write changed RAM draw what they fetched.
    auto fetched = [this](int n, uint8_t pattern) { return n < keptCells_ ? keptPatterns_[size_t(n)] : pattern; };
    const VicRowCounters& counters = matrix.counters();
    // Each character cell covers x0..x0+7 with x0 = 31 + 8n + XSCROLL, always inside the 384 pixels.
    // The pixels a growing XSCROLL skips show the empty pattern in the c-data of the cell before.
    int gapFrom = kWidth;
    uint8_t gapCode = 0;
    for (int n = firstCell_; n <= lastCell_; ++n) {
        const int x0 = 31 + 8 * n + cellScroll(n);
        const bool switching = n == switchCell;
        const bool display = n >= cellFrom && !switching;
        const uint8_t idlePattern = switching                        ? cellRead(n, VicMatrix::kIdleSwitchAddress)
                                    : in.bus.bankChangedInLine() ? cellRead(n, (d011Line & 0x40) ? 0x39FF : 0x3FFF)
                                                                 : lineIdlePattern;
        const int m = n - cellFrom;
        const uint16_t vc = uint16_t((vcLine + m) & 0x3FF);
        const uint8_t d018At = timelines.d018At(x0);
        uint8_t code = switching ? 0 : cellCodes_[size_t(n)];
        uint8_t colour = switching ? 0 : cellColours_[size_t(n)];
        if (display && in.predicting && (counters.badLineSampled || lateBadLine) && m >= counters.vmliFetchIndex) {
            // Looking ahead on a bad line: the matrix fetches of this line are still to come. Made
            // late, its first three fetch while the processor still has the bus ($FF, and its bus as colour).
            if (lateBadLine && m < 3) {
                code = 0xFF;
                colour = memory ? uint8_t(memory->busValue() & 0x0F) : 0;
            } else {
                code = in.bus.read(memory, uint16_t(vc + (in.registers.d018 >> 4) * 1024), line);
                colour = memory ? uint8_t(memory->colorNibble(uint16_t(0xD800 + vc)) & 0x0F) : 0;
            }
        }
        if (x0 > gapFrom) fillEmpty(gapFrom, x0, gapCode);
        gapFrom = x0 + 8;
        gapCode = display ? code : 0;
        const uint16_t charBaseAt = uint16_t(((d018At >> 1) & 7) << 11);
        const uint8_t rc = rcLine;
        if (modeVaries) {
            // The g-access reads as BMM and ECM stand in its cycle; each pixel is decoded in the mode
            // the bits have when it is shown.
            const uint8_t fetchBits = registerLog.modeFetchBits(line, in.firstFetch + n, d011Line);
            const uint16_t mask = (fetchBits & 0x40) ? 0x39FF : 0x3FFF;
            uint8_t pattern = switching ? idlePattern : cellRead(n, mask);
            if (display) {
                const uint16_t bitmap = uint16_t(((d018At & 0x08) << 10) | (vc << 3) | rc);
                uint16_t address = (fetchBits & 0x20) ? bitmap : uint16_t(charBaseAt | ((code * 8) & 0x7FF) | rc);
                if (!(fetchBits & 0x20) && registerLog.bitmapEndsInFetch(line, in.firstFetch + n))
                    address = bitmapEndAddress(in, n, address, bitmap);
                pattern = cellRead(n, uint16_t(address & mask));
            }
            pattern = fetched(n, pattern);
            busValue = pattern;
            decodeMixedCell(in, planes, x0, pattern, code, colour);
            continue;
        }
        uint64_t pixels = 0, fg = 0, src = 0;
        switch (mode) {
        case VicGraphicsMode::StandardText:
        case VicGraphicsMode::MulticolorText: {
            const uint8_t pattern = fetched(
                n, display ? cellRead(n, uint16_t((charBaseAt | ((code * 8) & 0x7FF) | rc) & addressMask)) : idlePattern);
            const bool mcm = (timelines.d016At(x0) & 0x10) && (colour & 0x08);
            if (!mcm) {
                busValue = pattern;
                const uint64_t set = kPixelMask[pattern];
                pixels = (set & (kOnes * colour)) | (~set & background0 & resolveMask);
                fg = set & kOnes;
                src = (set & kCharColorSrc) | (~set & kBackground0Src);
            } else {
                const uint64_t p1 = kPairMask[1][pattern], p2 = kPairMask[2][pattern], p3 = kPairMask[3][pattern];
                pixels = (p3 & (kOnes * uint8_t(colour & 7))) |
                         (resolveMask & ((p1 & (kOnes * uint8_t(colors[2] & 0x0F))) | (p2 & (kOnes * uint8_t(colors[3] & 0x0F))) |
                                         (~(p1 | p2 | p3) & background0)));
                fg = (p2 | p3) & kOnes; // "01" counts as background
                src = (p1 & kOnes * uint8_t(VicColorSource::Background1)) |
                      (p2 & kOnes * uint8_t(VicColorSource::Background2)) | (p3 & kCharColorSrc) |
                      (~(p1 | p2 | p3) & kBackground0Src);
            }
            break;
        }
        case VicGraphicsMode::ExtendedColorText: {
            const uint8_t pattern =
                fetched(n, display ? cellRead(n, uint16_t(charBaseAt | ((code & 0x3F) * 8) | rc)) : idlePattern);
            busValue = pattern;
            const uint8_t background = uint8_t(uint8_t(VicColorSource::Background0) + (code >> 6));
            const uint64_t set = kPixelMask[pattern];
            pixels = (set & (kOnes * colour)) | (~set & resolveMask & (kOnes * uint8_t(colors[size_t(code >> 6) + 1] & 0x0F)));
            fg = set & kOnes;
            src = (set & kCharColorSrc) | (~set & (kOnes * background));
            break;
        }
        case VicGraphicsMode::StandardBitmap:
        case VicGraphicsMode::MulticolorBitmap: {
            const uint16_t bitmapBase = (d018At & 0x08) ? 0x2000 : 0;
            const uint8_t pattern =
                fetched(n, display ? cellRead(n, uint16_t((bitmapBase | (vc << 3) | rc) & addressMask)) : idlePattern);
            if (mode == VicGraphicsMode::StandardBitmap) {
                busValue = pattern;
                const uint64_t set = kPixelMask[pattern];
                pixels = (set & (kOnes * uint8_t(code >> 4))) | (~set & (kOnes * uint8_t(code & 0x0F)));
                fg = set & kOnes;
                src = kBitmapSrc;
            } else {
                const uint64_t p1 = kPairMask[1][pattern], p2 = kPairMask[2][pattern], p3 = kPairMask[3][pattern];
                const uint64_t any = p1 | p2 | p3;
                pixels = (p1 & (kOnes * uint8_t(code >> 4))) | (p2 & (kOnes * uint8_t(code & 0x0F))) |
                         (p3 & (kOnes * colour)) | (~any & background0 & resolveMask);
                fg = (p2 | p3) & kOnes; // "01" counts as background
                src = (any & kBitmapSrc) | (~any & kBackground0Src);
            }
            break;
        }
        default:
            break;
        }
        if (invalid) pixels = src = 0;
        std::memcpy(graphicsColor.data() + x0, &pixels, 8);
        std::memcpy(graphicsForeground.data() + x0, &fg, 8);
        std::memcpy(graphicsSource.data() + x0, &src, 8);
    }
    if (in.predicting || lastCell_ != 39) return;
    const uint8_t lastCode = 39 >= cellFrom && switchCell != 39 ? cellCodes_[39] : 0;
    fillEmpty(31 + 8 * 39 + cellScroll(39) + 8, kWidth, lastCode);
    sequencerCode_ = lastCode;
}

// ---------------------------------------------------------------------------------------------
// Saved state
// ---------------------------------------------------------------------------------------------

// Only the cells kept so far hold a pattern: the file holds 0 past them, whatever an earlier line left.
void VicGraphics::save(VicRuntimeChunk& c) const {
    c.keptCells = keptCells_;
    c.keptPatterns = {};
    std::copy_n(keptPatterns_.begin(), std::min<size_t>(keptCells_, keptPatterns_.size()), c.keptPatterns.begin());
    c.sequencerCode = sequencerCode_;
}

void VicGraphics::load(const VicRuntimeChunk& c) {
    keptCells_ = std::min<uint8_t>(c.keptCells, 40);
    keptPatterns_ = c.keptPatterns;
    if (c.hasLine) sequencerCode_ = c.sequencerCode;
}
