#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "video/VicBus.h"
#include "video/VicMatrix.h"
#include "video/VicRegisterFile.h"
#include "video/VicTimelines.h"

struct VicRuntimeChunk;

enum class VicGraphicsMode : uint8_t {
    StandardText = 0,
    MulticolorText = 1,
    StandardBitmap = 2,
    MulticolorBitmap = 3,
    ExtendedColorText = 4,
    Invalid = 5,
};

enum class VicColorSource : uint8_t {
    None = 0,
    Background0 = 1,
    Background1 = 2,
    Background2 = 3,
    Background3 = 4,
    CharacterColor = 5,
    BitmapColor = 6,
};

// The graphics planes of a line, one byte per frame x: the colour the sequencer shows, whether it is
// foreground (sprites collide with it, and sprites behind the graphics hide under it) and where the
// colour came from.
struct VicGraphicsPlanes {
    std::span<uint8_t> color;
    std::span<uint8_t> foreground;
    std::span<uint8_t> source;
};

// What the graphics sequencer reads to lay out a line: the line's latches and writes, its register
// timelines, the matrix
// unit's line buffer and the counters its g-accesses used, the bus and the board's memory view for
// the g-accesses (the line is drawn after its last cycle from RAM as it stands then), the registers
// as they stand now (the colours, and $D018 for matrix fetches still to come when looking ahead).
struct VicGraphicsLine {
    int line;
    int lines;
    int firstFetch; // the cycle of cell 0's g-access
    const VicRegisterLog& registerLog;
    const VicTimelines& timelines;
    const VicMatrix& matrix;
    const VicBus& bus;
    const VicMemoryView* memory;
    const VicRegisterFile& registers;
    bool verticalBorder; // the vertical flip-flop was set in the line's first cycle
    bool modeVaries;     // the timelines' mode line holds ECM, BMM and MCM (a write changed one)
    bool predicting;     // a look-ahead before the line's end: its c-accesses may be still to come
    uint8_t& busValue;   // the bus byte the last g-access leaves
};

// The graphics sequencer: the g-accesses of a line's 40 cells, decoded by the mode bits into the
// graphics planes, each cell at the pixel XSCROLL puts it; outside the cells the sequencer shows the
// empty pattern in the c-data it holds. A DMA write into RAM during the line makes the Vic keep the
// bytes the cells fetched before it (keep), which the line's render then draws.
class VicGraphics {
public:
    static VicGraphicsMode modeOf(uint8_t d011, uint8_t d016);

    // Lays out the line's graphics into `planes` (only the cells of cellRange when looking ahead).
    void render(const VicGraphicsLine& in, const VicGraphicsPlanes& planes);
    // The cells the next render lays out (the look-ahead's: the cells under the sprites).
    void setCellRange(int first, int last) {
        firstCell_ = uint8_t(first);
        lastCell_ = uint8_t(last);
    }

    // The address cell `cell`'s g-access reads in phi1 (display state: the character or bitmap byte
    // of the line buffer's slot; idle state $3FFF; ECM holds address lines 9 and 10 low in both), with
    // the registers and counters as they stand now.
    static uint16_t fetchAddress(int cell, const VicMatrix& matrix, int firstFetch, uint8_t d011, uint8_t d018);
    // The address the line's render takes cell `cell`'s pattern from: the mode of the line's latch,
    // $D018 at the cell's pixel as the line's writes so far set it, the counters of the g-accesses
    // (those kept at cycle 57 once it is past, `decided`); `code` (0-255) stands for the cell's matrix
    // byte when its c-access is still to come.
    uint16_t drawnAddress(const VicGraphicsLine& in, int cell, bool decided, int code = -1) const;

    // --- bytes kept for the line's render ---
    int keptCells() const { return keptCells_; }
    void keep(int cell, uint8_t pattern) { keptPatterns_[size_t(cell)] = pattern; }
    void keptUpTo(int cells) { keptCells_ = uint8_t(cells); }
    void clearKept() { keptCells_ = 0; }

    void save(VicRuntimeChunk& chunk) const;
    void load(const VicRuntimeChunk& chunk);

private:
    // Fills cellCodes_/cellColours_ for the cells the line's render lays out.
    void lookUpCells(const VicGraphicsLine& in);
    void decodeMixedCell(const VicGraphicsLine& in, const VicGraphicsPlanes& planes, int x0, uint8_t pattern,
                         uint8_t code, uint8_t colour) const;
    static uint16_t bitmapEndAddress(const VicGraphicsLine& in, int cell, uint16_t text, uint16_t bitmap);

    // The c-data (matrix byte) the sequencer holds after the last cell it loaded: it keeps colouring
    // the sequencer's empty output (pattern 0) in an opened border until the next load.
    uint8_t sequencerCode_ = 0;
    std::array<uint8_t, 40> cellCodes_{}; // the matrix byte and colour nibble each cell draws with
    std::array<uint8_t, 40> cellColours_{};
    uint8_t firstCell_ = 0;
    uint8_t lastCell_ = 39;
    // Cells of the line whose g-access ran before a DMA write changed RAM: the bytes they fetched,
    // which the render draws instead of RAM as it stands at the line's end.
    std::array<uint8_t, 40> keptPatterns_{};
    uint8_t keptCells_ = 0;
};
