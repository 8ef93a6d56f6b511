/*
 * Turns the VIC's live state, its logs of register writes and its stored row snapshots into text
 * for the monitor. Each report first checks that a VIC is attached and returns a short message if
 * not, then reads the chip directly or through a VicViews object and builds its text in a local
 * stream. Reports about a past line pick a snapshot or log from the previous or the current frame,
 * and the background reports combine such a snapshot with memory reads. Nothing is kept between
 * calls, and bad arguments come back as text, not as errors.
 */
#include "monitor/VicReports.h"

#include <iomanip>
#include <sstream>

#include "board/Memory.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

namespace {

// Two wordings for the same condition: the register groups and the live badline state say "not
// attached", the other reports say "not available".
const char* const kNotAvailable = "VIC not available\n";
const char* const kNotAttached = "VIC not attached\n";

// Indexed by the low four bits of a colour register, so the order is the chip's colour numbering
// and must stay at sixteen entries.
const char* const kColorNames[16] = {"Black", "White",     "Red",       "Cyan",        "Purple",     "Green",
                                     "Blue",  "Yellow",    "Orange",    "Brown",       "Light Red",  "Dark Grey",
                                     "Grey",  "Light Green", "Light Blue", "Light Grey"};

const char* yesNo(bool on) { return on ? "Yes" : "No"; }
const char* onOffWord(bool on) { return on ? "on" : "off"; }
int flag(bool on) { return on ? 1 : 0; }

// Most significant bit first, so in a sprite mask sprite 7 is the leftmost digit and sprite 0 the
// rightmost. For example, $05 gives 00000101, which is sprites 0 and 2.
std::string bitsText(uint8_t value) {
    std::string text;
    for (int bit = 7; bit >= 0; --bit) text += ((value >> bit) & 1) ? '1' : '0';
    return text;
}

std::string dashes(size_t count) { return std::string(count, '-'); }

// ---- Register groups ----

void rasterGroup(std::ostringstream& out, const VicRegisterView& v) {
    const int rasterHi = (v.raster >> 8) & 1;
    // Bit 7 is taken from the raster counter and replaces whatever the view holds there, because
    // on a read that bit is the current raster's high bit and not the value last written. A view
    // value of $1B on raster 300 prints as $9B.
    const uint8_t d011 = uint8_t(rasterHi << 7 | (v.d011 & 0x7F));
    out << "Raster and Control Registers:\n\n";
    out << "D011 = $" << hexByteText(d011) << "   (CTRL1: YSCROLL = " << (d011 & 7) << ", 25row = " << yesNo(d011 & 0x08)
        << ", Screen = " << ((d011 & 0x10) ? "On" : "Off") << ", Bitmap = " << yesNo(d011 & 0x20)
        << ", ECM = " << yesNo(d011 & 0x40) << ", RasterHi = " << rasterHi << ")\n";
    // The cast keeps the low byte for the register, while the text in brackets gives the full
    // raster number.
    out << "D012 = $" << hexByteText(uint8_t(v.raster)) << "   (RASTER = " << v.raster << ")\n";
    out << "D016 = $" << hexByteText(v.d016) << "   (CTRL2: XSCROLL = " << (v.d016 & 7)
        << ", 40COL = " << yesNo(v.d016 & 0x08) << ", Multicolor = " << yesNo(v.d016 & 0x10) << ")\n";
    out << "D018 = $" << hexByteText(v.d018) << "   (Memory Pointer)\n";
    out << "Raster IRQ target = " << v.rasterCompare << " ($" << hexWordText(v.rasterCompare) << ")\n\n";
}

// The low four bits of D019 and D01A are the interrupt sources, and bit 7 of D019 is the summary
// flag. D019 is printed whole and then split, so $81 gives pending=$01 and irqFlag=1; D01A is cut
// to its four source bits.
void irqGroup(std::ostringstream& out, const VicRegisterView& v) {
    out << "Interrupt Registers:\n\n";
    out << "D019 = $" << hexByteText(v.d019) << "   pending=$" << hexByteText(v.d019 & 0x0F)
        << " irqFlag=" << ((v.d019 >> 7) & 1) << "\n";
    out << "D01A = $" << hexByteText(v.d01a & 0x0F) << "   enabled mask=$" << hexByteText(v.d01a & 0x0F) << "\n";
    out << "IRQ line active = " << yesNo(v.irqLineActive) << "\n";
    out << "Compare cycle   = " << v.compareCycle << "   Sampled this line=" << yesNo(v.compareSampledThisLine) << "\n";
    out << "Compare match   = " << yesNo(v.compareMatch) << "   targetInRange=" << int(v.targetInRange) << "\n";
    out << "Last Raster IRQ Sample:\n";
    const VicRasterSample& s = v.rasterIrqSample;
    // Until a sample has been recorded the other fields of the record mean nothing, so only "none"
    // is printed.
    if (s.valid) {
        out << "  reason=" << s.reason << " raster=" << s.raster << " cycle=" << s.cycle
            << " visibleRaster=" << s.visibleRaster << " target=" << s.target << " targetInRange=" << flag(s.targetInRange)
            << " matched=" << flag(s.matched) << " sampledBefore=" << flag(s.sampledBefore) << "\n";
    } else {
        out << "  none\n";
    }
    out << "\n";
}

// Each of these registers holds one bit per sprite, so the value is shown in hex and as a bit
// pattern. The rows are a table: another mask register needs one more entry and no new code.
void spriteGroup(std::ostringstream& out, const VicRegisterView& v) {
    out << "Sprite Control Registers:\n\n";
    const struct {
        const char* reg;
        uint8_t value;
        const char* label;
    } rows[] = {{"D015", v.d015, "Enable Mask"}, {"D017", v.d017, "Y-Expand"}, {"D01B", v.d01b, "Priority"},
                {"D01C", v.d01c, "Multicolor"},  {"D01D", v.d01d, "X-Expand"}};
    for (const auto& row : rows)
        out << row.reg << " = $" << hexByteText(row.value) << " (" << row.label << ": " << bitsText(row.value) << ")\n";
    out << "\n";
}

void latchGroup(std::ostringstream& out, const VicRegisterView& v) {
    out << "Latched VIC Registers:\n\n";
    out << "Current raster = " << v.raster << "\n";
    out << "D011 latch = $" << hexByteText(v.latchedD011) << "\n";
    out << "D016 latch = $" << hexByteText(v.latchedD016) << "\n";
    out << "D018 latch = $" << hexByteText(v.latchedD018) << "\n";
    out << "DD00 bank  = $" << hexWordText(v.liveBankBase) << "\n";
    out << "VIC bank   = $" << hexWordText(v.lineBankBase) << "\n";
    out << "Char base  = $" << hexWordText(v.charBase) << "\n";
    out << "Screen base= $" << hexWordText(v.screenBase) << "\n";
    out << "Bitmap base= $" << hexWordText(v.bitmapBase) << "\n\n";
}

void collisionGroup(std::ostringstream& out, const VicRegisterView& v) {
    out << "Collision Registers:\n\n";
    out << "D01E = $" << hexByteText(v.d01e) << " (Sprite/Sprite collision latch)\n";
    out << "D01F = $" << hexByteText(v.d01f) << " (Sprite/Background collision latch)\n\n";
}

// The register number is given as its low byte, so $20 prints as D020. Only the low nibble picks
// the colour name, while the value is printed whole: $FE is shown as $FE with the name Light Blue,
// entry 14.
void colorLine(std::ostringstream& out, int reg, uint8_t value, const std::string& label) {
    out << "D0" << hexByteText(uint8_t(reg)) << " = $" << hexByteText(value) << " (" << kColorNames[value & 0x0F] << ") "
        << label << "\n";
}

// Prints D020 to D02E in address order. The view keeps the border, the four backgrounds and the
// two sprite multicolours in one array at indexes 0 to 6, and the eight sprite colours in an array
// of their own.
void colorGroup(std::ostringstream& out, const VicRegisterView& v) {
    out << "Color Registers:\n\n";
    colorLine(out, 0x20, v.colors[0], "Border");
    colorLine(out, 0x21, v.colors[1], "Background 0");
    // Backgrounds 1 to 3 are registers $22 to $24 and array entries 2 to 4, so the register and
    // the index both run one ahead of their base. For n = 3 that is D024 and colors[4].
    for (int n = 1; n <= 3; ++n) colorLine(out, 0x21 + n, v.colors[size_t(1 + n)], "Background " + std::to_string(n));
    colorLine(out, 0x25, v.colors[5], "Sprite multicolor 1");
    colorLine(out, 0x26, v.colors[6], "Sprite multicolor 2");
    for (int n = 0; n < 8; ++n) colorLine(out, 0x27 + n, v.spriteColor[size_t(n)], "Sprite " + std::to_string(n));
    out << "\n";
}

void positionGroup(std::ostringstream& out, const VicRegisterView& v) {
    out << "Sprite Position Registers:\n\n";
    out << "D010 = $" << hexByteText(v.d010) << " (X MSB mask: " << bitsText(v.d010) << ")\n\n";
    for (int i = 0; i < 8; ++i) {
        // A sprite's X position has nine bits, and the ninth is the sprite's own bit in D010. With
        // a low byte of $40 and the bit set, X is 64 + 256 = 320.
        const int x = v.spriteX[size_t(i)] + (((v.d010 >> i) & 1) ? 256 : 0);
        // The X and Y registers alternate from D000 upwards, so sprite i has its X at 2i and its Y
        // at 2i + 1; sprite 3 uses D006 and D007. The raw X byte is printed without the D010 bit,
        // next to the combined position.
        out << "Sprite " << i << ": X=" << std::setw(3) << x << " Y=" << std::setw(3) << int(v.spriteY[size_t(i)])
            << "  raw D0" << hexByteText(uint8_t(2 * i)) << "=$" << hexByteText(v.spriteX[size_t(i)]) << " D0"
            << hexByteText(uint8_t(2 * i + 1)) << "=$" << hexByteText(v.spriteY[size_t(i)]) << "\n";
    }
    out << "\n";
}

// ---- Events ----

const char* const kEventNames[9] = {"Color",           "Control $D011",      "Control2 $D016",
                                    "Memory ptr $D018", "Sprite priority",    "Sprite mode",
                                    "Sprite X expansion", "Sprite enable",    "Sprite X position"};

// Takes unsigned numbers, so bit fields print as digits and not as characters.
std::string transition(unsigned oldValue, unsigned newValue) {
    return std::to_string(oldValue) + "->" + std::to_string(newValue);
}

// Formats the part of an event row that follows the raster number, shared by the full listing and
// the single-line listing. The column widths match the headings printed by those two callers, so a
// change here needs the same change there.
std::string eventRow(const VicRegisterChange& e) {
    std::ostringstream out;
    // The cycle is also shown as an X position, converted by the timing class, so that a write can
    // be compared with sprite and border coordinates. Alignment goes back to right after the name,
    // since it would otherwise stay left for the numbers.
    out << std::left << std::setw(22) << rasterEventTypeName(e.kind) << std::right << std::setw(5) << int32_t(e.cycle)
        << "  " << std::setw(4) << VicTiming::cycleToX(int32_t(e.cycle)) << "  $" << hexWordText(e.address) << "  $"
        << hexByteText(e.oldValue) << "   $" << hexByteText(e.newValue);
    const std::string detail = rasterEventDetail(e);
    // A kind that has no description gives an empty detail, and then the two separating spaces are
    // left out too.
    if (!detail.empty()) out << "  " << detail;
    return out.str();
}

// Finds the raster range and the count per kind in one pass over the list. An empty list stops
// after the total, since it has no range to show.
void summarizeRasterEvents(std::ostringstream& out, const Vic& vic, const std::string& label,
                           const std::vector<VicRegisterChange>& list) {
    out << label << ": " << list.size() << " events\n";
    if (list.empty()) return;
    int64_t smallest = vic.timing != nullptr ? vic.timing->lines : 0;
    // Below any real raster, so the first event replaces it.
    int64_t largest = -1;
    uint64_t counts[9] = {};
    for (const VicRegisterChange& e : list) {
        smallest = std::min<int64_t>(smallest, int32_t(e.raster));
        largest = std::max<int64_t>(largest, int32_t(e.raster));
        // The check keeps an unknown kind from writing past the array. Such an event still counts
        // in the total above, so the counts per kind can add up to less than the total.
        if (e.kind <= 8) ++counts[e.kind];
    }
    out << "  raster range: " << smallest << " - " << largest << "\n";
    for (int type = 0; type <= 8; ++type) out << "  " << kEventNames[type] << ": " << counts[type] << "\n";
}

// ---- Row state ----

bool usable(const std::vector<VicRowSnapshot>& rows, uint32_t raster) {
    return raster < rows.size() && rows[raster].valid;
}

int fineY(const VicRowSnapshot& s) { return s.d011 & 7; }
// Bit 3 of D011 chooses between 25 and 24 text rows, and bit 3 of D016, in columnsOf, between 40
// and 38 columns. The helpers return the row or column count, not the bit.
int rowsOf(const VicRowSnapshot& s) { return (s.d011 & 0x08) ? 25 : 24; }
int fineX(const VicRowSnapshot& s) { return s.d016 & 7; }
int columnsOf(const VicRowSnapshot& s) { return (s.d016 & 0x08) ? 40 : 38; }
// The three helpers split D018 into offsets within the VIC's 16K bank; no bank address is added.
// For $18 the screen is at 1 * 1024 = $0400, the characters at 4 * 2048 = $2000 and the bitmap at
// 1 * 8192 = $2000. Bit 0 is used by none of them.
uint16_t screenBaseOf(uint8_t d018) { return uint16_t(((d018 >> 4) & 0x0F) * 1024); }
uint16_t charBaseOf(uint8_t d018) { return uint16_t(((d018 >> 1) & 7) * 2048); }
uint16_t bitmapBaseOf(uint8_t d018) { return uint16_t(((d018 >> 3) & 1) * 8192); }

// Gives 0 when there is no timing. Callers that test raster >= lines then reject every raster, and
// the loops over neighbouring lines print no rows, so none of them needs its own test for that
// case.
uint32_t lineCountOf(const Vic& vic) { return vic.timing != nullptr ? vic.timing->lines : 0; }

// The shared head of the background row and cell reports, up to the bitmap base.
void backgroundHead(std::ostringstream& out, bool previous, uint32_t raster) {
    out << "snapshot: " << (previous ? "previous frame" : "current frame") << "\n";
    out << "raster: " << raster << "\n";
}

// The register values come from the snapshot and are masked to the bits that are explained beside
// them. D011 loses bit 7, which belongs to the raster counter: $9B prints as $1B with fineY=3,
// RSEL=25 and DEN=1. D016 loses everything above bit 4, so $C8 prints as $08 with fineX=0, CSEL=40
// and MCM=0.
void modeAndControl(std::ostringstream& out, const Vic& vic, const VicRowSnapshot& s) {
    out << "mode: " << VicViews(vic).graphicsModeName() << "\n";
    out << "D011: $" << hexByteText(s.d011 & 0x7F) << " fineY=" << fineY(s) << " RSEL=" << rowsOf(s)
        << " DEN=" << ((s.d011 >> 4) & 1) << "\n";
    out << "D016: $" << hexByteText(s.d016 & 0x1F) << " fineX=" << fineX(s) << " CSEL=" << columnsOf(s)
        << " MCM=" << ((s.d016 >> 4) & 1) << "\n";
}

// The counters advance by 40 for each text row, so dividing a base by 40 gives the row number: a
// vcBase of 80 is matrix row 2. The two display flags are added only on request; the cell report
// asks for them and the row table does not.
void counterLines(std::ostringstream& out, const VicRowSnapshot& s, bool withDisplay) {
    out << "firstBadlineY: " << s.firstBadlineY << "\n";
    out << "vcBase: " << s.vcBase << "\n";
    out << "matrixRow: " << s.vcBase / 40 << "\n";
    out << "vmliBase: " << s.vmliBase << "\n";
    out << "vmliRow: " << s.vmliBase / 40 << "\n";
    out << "vmliFetchIndex: " << int(s.vmliFetchIndex) << "\n";
    // The row counter is cut to three bits, the range of a line within a character, and fetchCell
    // uses the same mask for its address.
    out << "rc/yInChar: " << (s.rc & 7) << "\n";
    if (withDisplay) {
        out << "displayEnabled: " << flag(s.displayEnabled) << "\n";
        out << "displayEnabledNext: " << flag(s.displayEnabledNext) << "\n";
    }
    out << "badLine: " << flag(s.badLine) << "\n";
    out << "badLineSampled: " << flag(s.badLineSampled) << "\n";
}

// What the VIC fetches for one cell: the screen code, its colour nibble and the character row. The
// colour comes from the colour RAM itself, as the chip reads it: a processor read of $D800 would see
// RAM or ROM with I/O banked out and would trip watchpoints.
struct CellFetch {
    uint16_t screenAddress = 0;
    // The values up to the end of the struct are what the report shows when no memory is attached:
    // screen code $FF, colour 15 and no pixels set.
    uint8_t screenByte = 0xFF;
    uint16_t colorAddress = 0;
    uint8_t color = 15;
    uint16_t charAddress = 0;
    uint8_t bits = 0;
};

// Follows the text mode path: the video counter gives the position in the screen matrix, the
// screen code found there selects a character, and the row counter selects one of its eight bytes.
// The caller supplies the character base, because it can change within a line while the screen
// base is taken from the snapshot.
CellFetch fetchCell(const Memory* memory, const VicRowSnapshot& s, uint32_t raster, uint32_t column,
                    uint16_t charBase) {
    CellFetch cell;
    // The matrix counter has ten bits and wraps at 1024: vcBase 1000 with column 39 gives 1039,
    // which becomes 15. Without the mask the address would run past the 1K of the screen and of
    // the colour RAM.
    const uint16_t offset = uint16_t((s.vcBase + column) & 0x3FF);
    // OR is the same as adding here, since the screen base is a multiple of 1024 and the offset is
    // below 1024.
    cell.screenAddress = uint16_t(screenBaseOf(s.d018) | offset);
    cell.colorAddress = uint16_t(0xD800 + offset);
    if (memory != nullptr) {
        cell.screenByte = memory->vicRead(cell.screenAddress, uint16_t(raster));
        cell.color = memory->readColorRam(cell.colorAddress) & 0x0F;
    }
    // With screen code 1, row counter 3 and base $1000 the address is 8 + 3 + 4096 = $100B. The
    // largest sum is 2040 + 7 + 14336 = 16383, so the result always stays within 16K. It has to be
    // worked out after the screen read, which supplies the code.
    cell.charAddress = uint16_t(cell.screenByte * 8 + (s.rc & 7) + charBase);
    if (memory != nullptr) cell.bits = memory->vicRead(cell.charAddress, uint16_t(raster));
    return cell;
}

// ---- Bus cycles ----

const char* cycleKindName(VicFetchKind kind) {
    static const char* const names[] = {"CPU", "BADLINE", "SPRITE POINTER", "SPRITE DATA", "REFRESH", "IDLE"};
    const auto index = uint32_t(kind);
    return index < 6 ? names[index] : "UNKNOWN";
}

// Puts a space before each number and before "none", so callers end their label with the colon.
// Flags for sprites 0 and 3 give " 0 3".
std::string spriteList(const std::array<bool, 8>& flags) {
    std::string text;
    for (int i = 0; i < 8; ++i)
        if (flags[size_t(i)]) text += " " + std::to_string(i);
    return text.empty() ? " none" : text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registers, border, sprites, row state
// ---------------------------------------------------------------------------------------------

std::string printVicRegisters(const MLMonitorBackend& backend, const std::string& group) {
    if (backend.vic == nullptr) return kNotAttached;
    using Section = void (*)(std::ostringstream&, const VicRegisterView&);
    const struct {
        const char* word;
        Section print;
    } sections[] = {{"raster", rasterGroup}, {"irq", irqGroup},         {"sprites", spriteGroup}, {"latch", latchGroup},
                    {"collisions", collisionGroup}, {"colors", colorGroup}, {"pos", positionGroup}};
    // The name is checked before the view is built, so an unknown word gives an error line and not
    // an empty report.
    bool known = group == "all";
    for (const auto& section : sections) known = known || group == section.word;
    if (!known) return "Unknown VIC register group: " + group + "\n";
    // One view is taken and handed to each section, so the groups of an "all" report are built
    // from the same values.
    const VicRegisterView v = VicViews(*backend.vic).registerView();
    std::ostringstream out;
    for (const auto& section : sections)
        if (group == "all" || group == section.word) section.print(out, v);
    return out.str();
}

// Sets the live border state beside the values latched for the line. The two can differ after a
// register write in the middle of a line, and "match" compares the live vertical border flag with
// the latched one.
std::string printBorderState(const MLMonitorBackend& backend) {
    if (backend.vic == nullptr) return kNotAvailable;
    const VicRegisterView v = VicViews(*backend.vic).registerView();
    std::ostringstream out;
    out << "VIC border state\n";
    out << "  raster=" << v.raster << " cycle=" << v.cycle << "\n";
    out << "  live verticalBorder=" << onOffWord(v.verticalBorder) << " latched verticalBorder="
        << onOffWord(v.lineVerticalBorder) << " match=" << (v.verticalBorder == v.lineVerticalBorder ? "yes" : "NO")
        << "\n";
    out << "  horizontal border window:\n";
    out << "    latched openX=" << v.lineOpenX << " closeX=" << v.lineCloseX << "\n";
    out << "    mask innerX0=" << v.innerX0 << " innerX1=" << v.innerX1 << "\n";
    out << "  live border flags: verticalBorder=" << onOffWord(v.verticalBorder)
        << " leftBorder=" << onOffWord(v.leftBorder) << " rightBorder=" << onOffWord(v.rightBorder) << "\n";
    out << "  live border window: leftBorderOpenX=" << v.openX << " rightBorderCloseX=" << v.closeX << "\n";
    // Here the raw bit 3 of each latched register is printed as 0 or 1, unlike the background
    // reports, which give the row or column count under the same names.
    out << "  latched RSEL=" << ((v.latchedD011 >> 3) & 1) << " latched CSEL=" << ((v.latchedD016 >> 3) & 1) << "\n";
    out << "  latched D011=$" << hexByteText(v.latchedD011) << " latched D016=$" << hexByteText(v.latchedD016) << "\n";
    out << "  live D011=$" << hexByteText(v.d011) << " live D016=$" << hexByteText(v.d016) << "\n";
    out << "  verticalWindow topOpen=" << v.topOpen << " bottomClose=" << v.bottomClose << "\n";
    out << "  latched border: verticalBorder=" << onOffWord(v.lineVerticalBorder) << " openX=" << v.lineOpenX
        << " closeX=" << v.lineCloseX << "\n";
    return out.str();
}

// Lists up to seventeen lines, eight on either side of the one asked for. The argument is signed
// and not checked: a raster far outside the frame gives just the headings.
std::string printBorderWindow(const MLMonitorBackend& backend, int32_t raster) {
    if (backend.vic == nullptr) return kNotAvailable;
    const Vic& vic = *backend.vic;
    std::ostringstream out;
    out << "VIC border window around raster " << raster << "\n" << dashes(60) << "\n";
    out << "Raster  Vert  OpenX  CloseX  TopOpen  BottomClose  InWindow  D011  D016\n";
    const int64_t lines = lineCountOf(vic);
    // 64 bits, so a window around the ends of the 32-bit range neither wraps nor overflows.
    for (int64_t r = int64_t(raster) - 8; r <= int64_t(raster) + 8; ++r) {
        // Neighbours beyond the top or bottom of the frame are dropped, not wrapped round to the
        // other end. Around raster 3 the table runs from 0 to 11.
        if (r < 0 || r >= lines) continue;
        const VicBorderWindowRow row = VicViews(vic).borderWindowRow(int(r));
        // A line for which the view has nothing to report is left out, so the raster numbers in
        // the table may have gaps.
        if (!row.valid) continue;
        out << std::setw(6) << row.raster << "  " << int(row.verticalBorder) << "     " << std::setw(5) << row.openX
            << "  " << std::setw(6) << row.closeX << "  " << std::setw(7) << row.topOpen << "  " << std::setw(11)
            << row.bottomClose << "  " << std::setw(8) << int(row.inWindow) << "  $" << hexByteText(row.d011) << "  $"
            << hexByteText(row.d016) << "\n";
    }
    return out.str();
}

std::string printBorderWindowAtCurrentRaster(const MLMonitorBackend& backend) {
    if (backend.vic == nullptr) return kNotAvailable;
    return printBorderWindow(backend, backend.vic->rasterLine);
}

// Prints one row per sprite from a single view, followed by the last recorded collisions. The
// column headings and the field widths below are matched by hand, so they have to be changed
// together.
std::string printSpriteDmaState(const MLMonitorBackend& backend) {
    if (backend.vic == nullptr) return kNotAvailable;
    const VicSpriteDmaView v = VicViews(*backend.vic).spriteDmaView();
    std::ostringstream out;
    out << "Sprite DMA / output state\n" << dashes(60) << "\n";
    out << "Raster=" << v.raster << " Cycle=" << v.cycle << " D015=$" << hexByteText(v.d015) << " D017=$"
        << hexByteText(v.d017) << " D01B=$" << hexByteText(v.d01b) << " D01C=$" << hexByteText(v.d01c) << " D01D=$"
        << hexByteText(v.d01d) << "\n\n";
    out << "Spr En  Y    X    DMA RowLat YExp MC MCBase Row CurRow Ptr  DataBase ShiftBytes RowPrep XStart Width "
           "OutBit Rep Mode@X Exp@X En@X\n";
    for (int i = 0; i < 8; ++i) {
        const VicSpriteDmaEntry& e = v.sprites[size_t(i)];
        out << std::setw(3) << i << "  " << flag(e.enable) << "  " << std::setw(3) << e.y << "  " << std::setw(4) << e.x
            << "   " << flag(e.dma) << "     " << flag(e.rowLatched) << "     " << flag(e.yExpand) << "   "
            << std::setw(2) << int(e.mc) << "   " << std::setw(2) << int(e.mcBase) << "     " << std::setw(2) << e.row
            << "    " << std::setw(2) << e.currentRow << "   $" << hexByteText(e.pointer) << "  $"
            << hexWordText(e.dataBase) << "   $" << hexByteText(e.shiftBytes[0]) << " $" << hexByteText(e.shiftBytes[1])
            << " $" << hexByteText(e.shiftBytes[2]) << "      " << flag(e.rowPrepared) << "      " << std::setw(4)
            << e.xStart << "   " << std::setw(3) << e.width << "    " << std::setw(2) << e.outBit << "   "
            << std::setw(2) << e.repeat << "      " << flag(e.modeAtX) << "     " << flag(e.expandAtX) << "    "
            << flag(e.enableAtX) << "\n";
    }
    out << "\nNotes:\n"
           "  Row = mcBase / 3. CurRow tracks physical raster line in Y-expanded mode.\n"
           "  RowLat means rowDataLatched: a 3-byte sprite row is available for output.\n"
           "  Mode@X / Exp@X / En@X are sampled at the sprite's current X start.\n"
           "  ShiftBytes are the currently latched 3-byte sprite row.\n";
    out << "\nLast collision timing:\n";
    // The table holds references into the local view and not copies, which works because the view
    // lives until the function returns.
    const struct {
        const char* label;
        const VicCollisionTiming& record;
    } records[] = {{"  sprite-sprite:", v.spriteSprite}, {"  sprite-background:", v.spriteBackground}};
    for (const auto& r : records) {
        // The position and bits of a record count only once a collision has been seen; before that
        // the line says "none".
        if (r.record.seen)
            out << r.label << " raster=" << r.record.raster << " x=" << r.record.firstX << " cycle=" << r.record.approxCycle
                << " bits=$" << hexByteText(r.record.newlySet) << "\n";
        else
            out << r.label << " none\n";
    }
    return out.str();
}

// Shows the state at the current raster and cycle. For the lines around a raster,
// printBadlineTimeline reads the stored snapshots instead.
std::string printBadlineRowState(const MLMonitorBackend& backend) {
    if (backend.vic == nullptr) return kNotAttached;
    const VicBadlineView v = VicViews(*backend.vic).badlineView();
    std::ostringstream out;
    out << "VIC badline/display row state\n";
    out << "  raster=" << v.raster << " cycle=" << v.cycle << "\n";
    out << "  badLine=" << flag(v.badLine) << " badLineSampled=" << flag(v.badLineSampled) << "\n";
    out << "  displayEnabled=" << flag(v.displayEnabled) << " displayEnabledNext=" << flag(v.displayEnabledNext) << "\n";
    out << "  denSeenOn30=" << flag(v.denSeenOn30) << " firstBadlineY=" << v.firstBadlineY << "\n";
    out << "  vcBase=" << v.vcBase << " vmliBase=" << v.vmliBase << " vmliFetchIndex=" << int(v.vmliFetchIndex)
        << " rc=" << int(v.rc) << "\n";
    return out.str();
}

// ---------------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------------

std::string rasterEventTypeName(uint8_t type) { return type <= 8 ? kEventNames[type] : "Unknown"; }

// Explains what a write changed by decoding the old and the new byte into the same fields. Only
// the three registers that pack several fields are split; the other known kinds get a fixed text,
// and an unknown kind gives an empty string, which eventRow takes as no detail.
std::string rasterEventDetail(const VicRegisterChange& e) {
    switch (e.kind) {
        case 0: return "color register write";
        case 1: {
            // Bit 7 is left out because on a write it belongs to the raster compare value and not
            // to the display mode. A change from $1B to $3B reads as YSC 3->3, RSEL 1->1, DEN
            // 1->1, BMM 0->1 and ECM 0->0.
            const unsigned o = e.oldValue & 0x7F, n = e.newValue & 0x7F;
            return "$D011 YSC " + transition(o & 7, n & 7) + " RSEL " + transition((o >> 3) & 1, (n >> 3) & 1) +
                   " DEN " + transition((o >> 4) & 1, (n >> 4) & 1) + " BMM " + transition((o >> 5) & 1, (n >> 5) & 1) +
                   " ECM " + transition((o >> 6) & 1, (n >> 6) & 1);
        }
        case 2: {
            // Only the five bits explained in the text are kept. A change from $08 to $18 leaves
            // XSC and CSEL as they are and shows MCM 0->1.
            const unsigned o = e.oldValue & 0x1F, n = e.newValue & 0x1F;
            return "$D016 XSC " + transition(o & 7, n & 7) + " CSEL " + transition((o >> 3) & 1, (n >> 3) & 1) +
                   " MCM " + transition((o >> 4) & 1, (n >> 4) & 1);
        }
        case 3: {
            // Bit 0 has no function in D018 and is dropped. A change from $14 to $18 gives screen
            // $0400->$0400, char $1000->$2000 and bitmap $0000->$2000.
            const uint8_t o = e.oldValue & 0xFE, n = e.newValue & 0xFE;
            return "$D018 screen $" + hexWordText(screenBaseOf(o)) + "->$" + hexWordText(screenBaseOf(n)) + " char $" +
                   hexWordText(charBaseOf(o)) + "->$" + hexWordText(charBaseOf(n)) + " bitmap $" +
                   hexWordText(bitmapBaseOf(o)) + "->$" + hexWordText(bitmapBaseOf(n));
        }
        case 4: return "$D01B sprite priority";
        case 5: return "$D01C sprite multicolor";
        case 6: return "$D01D sprite X expansion";
        case 7: return "$D015 sprite enable";
        case 8: return "sprite X register write";
        default: return "";
    }
}

std::string printAllRasterEvents(const MLMonitorBackend& backend) {
    if (backend.vic == nullptr) return kNotAvailable;
    const Vic& vic = *backend.vic;
    // The previous frame is preferred because its log covers a whole frame, while the current one
    // is still growing. The current log is used only if it has entries and the previous one has
    // none; with both empty the heading says "previous frame".
    const bool useCurrent = vic.registerLog.previousChanges().empty() && !vic.registerLog.changes().empty();
    const auto& list = useCurrent ? vic.registerLog.changes() : vic.registerLog.previousChanges();
    std::ostringstream out;
    out << "All Raster Events (" << (useCurrent ? "current frame" : "previous frame") << ")\n" << dashes(37) << "\n";
    out << "Total events: " << list.size() << "\n";
    out << "  raster  type                    cycle  x     addr   old  new  detail\n";
    if (list.empty()) out << "No recorded events.\n";
    for (const VicRegisterChange& e : list)
        out << "  " << std::setw(6) << int32_t(e.raster) << "  " << eventRow(e) << "\n";
    return out.str();
}

// Lists the writes logged on one line, each followed by the row state of that line. The frame is
// chosen once, and the log, the heading and the preferred snapshots all follow that choice.
std::string printRasterEvents(const MLMonitorBackend& backend, uint32_t raster) {
    if (backend.vic == nullptr) return kNotAvailable;
    const Vic& vic = *backend.vic;
    const uint32_t lines = lineCountOf(vic);
    // The cast back to a signed number lets a negative argument that arrived as a large unsigned
    // value print as it was typed: 4294967295 shows as -1.
    if (vic.timing == nullptr || raster >= lines) return "Raster " + std::to_string(int32_t(raster)) + " is out of range\n";
    const bool useCurrent = vic.registerLog.previousChanges().empty();
    const auto& list = useCurrent ? vic.registerLog.changes() : vic.registerLog.previousChanges();
    const std::string frame = useCurrent ? "current frame" : "previous frame";
    std::ostringstream out;
    out << "Raster Events for line " << raster << " (" << frame << ")\n" << dashes(32) << "\n";
    // This total covers the whole frame and not just the line, so it can be above zero while no
    // row follows.
    out << "Total events in " << frame << ": " << list.size() << "\n";
    out << "  type                    cycle  x     addr   old  new  detail\n";
    bool matched = false;
    for (const VicRegisterChange& e : list) {
        if (e.raster != raster) continue;
        matched = true;
        // Asks first for the snapshot of the frame the event came from. If that frame has none for
        // this line, rowStateSummary falls back to the other frame.
        const std::string summary = rowStateSummary(raster, !useCurrent, vic.output.rowSnapshots(), vic.output.previousRowSnapshots(), lines);
        out << "  " << eventRow(e) << (summary.empty() ? "" : "  " + summary) << "\n";
    }
    if (!matched) out << "No recorded events on this raster.\n";
    return out.str();
}

// Shows both frames one after the other, so the counts can be compared; no fallback from one log
// to the other takes place here.
std::string printRasterEventSummary(const MLMonitorBackend& backend) {
    if (backend.vic == nullptr) return kNotAvailable;
    std::ostringstream out;
    out << "Raster Event Summary\n" << dashes(20) << "\n";
    summarizeRasterEvents(out, *backend.vic, "Current frame", backend.vic->registerLog.changes());
    summarizeRasterEvents(out, *backend.vic, "Previous frame", backend.vic->registerLog.previousChanges());
    return out.str();
}

// ---------------------------------------------------------------------------------------------
// Row state and background fetches
// ---------------------------------------------------------------------------------------------

FoundRowState findRowState(uint32_t raster, const std::vector<VicRowSnapshot>& current,
                           const std::vector<VicRowSnapshot>& previous) {
    if (usable(previous, raster)) return {&previous[raster], true};
    if (usable(current, raster)) return {&current[raster], false};
    return {};
}

// Tells two failures apart: a raster outside the frame gives an empty string, and a raster inside
// it without a snapshot gives " rowstate unavailable". Unlike findRowState, the caller chooses
// which frame is tried first.
std::string rowStateSummary(uint32_t raster, bool preferPrevious, const std::vector<VicRowSnapshot>& current,
                            const std::vector<VicRowSnapshot>& previous, uint32_t lineCount) {
    if (raster >= lineCount) return "";
    const auto& preferred = preferPrevious ? previous : current;
    const auto& other = preferPrevious ? current : previous;
    const VicRowSnapshot* s =
        usable(preferred, raster) ? &preferred[raster] : (usable(other, raster) ? &other[raster] : nullptr);
    if (s == nullptr) return " rowstate unavailable";
    // A bad line needs the low three bits of the raster to equal YSCROLL. For raster 51 they are
    // 3, so badlineByFineY is 1 when fineY is 3. This is only the scroll comparison; the recorded
    // badLine flag is printed separately.
    const int low3 = int(raster & 7);
    // Estimates the text row from the distance to the first bad line, at eight lines per row: with
    // the first at 51, raster 70 gives 19 / 8 = 2. It is -1 if no bad line was recorded or the
    // raster lies above it.
    const int64_t approx =
        (s->firstBadlineY < 0 || int64_t(raster) < s->firstBadlineY) ? -1 : (int64_t(raster) - s->firstBadlineY) / 8;
    std::ostringstream out;
    out << " rowstate firstBadlineY " << s->firstBadlineY << " fineY " << fineY(*s) << " rows " << rowsOf(*s)
        << " rasterLow3 " << low3 << " badlineByFineY " << (low3 == fineY(*s) ? 1 : 0) << " rc " << int(s->rc)
        << " vcBase " << s->vcBase << " matrixRow " << s->vcBase / 40 << " vmliBase " << s->vmliBase << " vmliRow "
        << s->vmliBase / 40 << " vmliFetchIndex " << int(s->vmliFetchIndex) << " displayEnabled "
        << flag(s->displayEnabled) << " displayEnabledNext " << flag(s->displayEnabledNext) << " badLine "
        << flag(s->badLine) << " badLineSampled " << flag(s->badLineSampled) << " displayRowApprox " << approx;
    return out.str();
}

std::string printRasterRowState(const MLMonitorBackend& backend, int32_t raster) {
    if (backend.vic == nullptr) return kNotAvailable;
    const Vic& vic = *backend.vic;
    const std::string summary =
        rowStateSummary(uint32_t(raster), true, vic.output.rowSnapshots(), vic.output.previousRowSnapshots(), lineCountOf(vic));
    std::ostringstream out;
    out << "Raster Row State for line " << raster << " (previous frame)\n" << dashes(40) << "\n";
    out << (summary.empty() ? "No row-state snapshot available.\n" : summary + "\n");
    return out.str();
}

// Sets the stored state of up to seventeen neighbouring lines against the bad line test made now,
// so the calculated verdict and the sampled flag can be compared. Each line looks for its own
// snapshot, so rows from the two frames can stand next to each other.
std::string printBadlineTimeline(const MLMonitorBackend& backend, int32_t raster) {
    if (backend.vic == nullptr) return kNotAvailable;
    const Vic& vic = *backend.vic;
    std::ostringstream out;
    out << "Bad-line timeline around raster " << raster << "\n" << dashes(60) << "\n";
    out << "Raster  D011  DEN  YSC  Bad  LatchedBad  Disp  DispNext  RC  VCBase  VMLIBase  VMLIIdx\n";
    const int64_t lines = lineCountOf(vic);
    // The sum is made in 64 bits, as in printBorderWindow, so a raster near the limits of its type
    // cannot overflow.
    for (int64_t r = int64_t(raster) - 8; r <= int64_t(raster) + 8; ++r) {
        if (r < 0 || r >= lines) continue;
        const FoundRowState found = findRowState(uint32_t(r), vic.output.rowSnapshots(), vic.output.previousRowSnapshots());
        const int verdict = VicViews(vic).isBadLine(int(r)) ? 1 : 0;
        out << std::setw(6) << r;
        // The row is kept even without a snapshot: the verdict does not depend on one, and dashes
        // fill the other columns.
        if (found.snapshot == nullptr) {
            out << "  --    --   --   " << verdict << "    --          --    --        --  --      --        --\n";
            continue;
        }
        const VicRowSnapshot& s = *found.snapshot;
        out << "  $" << hexByteText(s.d011 & 0x7F) << "    " << ((s.d011 >> 4) & 1) << "    " << fineY(s) << "    "
            << verdict << "       " << flag(s.badLineSampled) << "          " << flag(s.displayEnabled)
            << "         " << flag(s.displayEnabledNext) << "    " << int(s.rc) << "  " << s.vcBase << "      "
            << s.vmliBase << "        " << int(s.vmliFetchIndex) << "\n";
    }
    return out.str();
}

// Rebuilds the 40 character fetches of one line from its snapshot. The bytes are read from memory
// as it is now, so they can differ from what was displayed if the program has changed the screen
// or the character data since.
std::string printBackgroundRow(const MLMonitorBackend& backend, uint32_t raster) {
    if (backend.vic == nullptr) return kNotAvailable;
    const Vic& vic = *backend.vic;
    if (raster >= lineCountOf(vic)) return "Raster " + std::to_string(int32_t(raster)) + " is out of range\n";
    const FoundRowState found = findRowState(raster, vic.output.rowSnapshots(), vic.output.previousRowSnapshots());
    if (found.snapshot == nullptr)
        return "No row-state snapshot available for raster " + std::to_string(int32_t(raster)) + "\n";
    const VicRowSnapshot& s = *found.snapshot;
    std::ostringstream out;
    out << "Background Row Debug\n--------------------\n";
    backgroundHead(out, found.previousFrame, raster);
    modeAndControl(out, vic, s);
    out << "D018 row-latched: $" << hexByteText(s.d018 & 0xFE) << "\n";
    out << "screenBase: $" << hexWordText(screenBaseOf(s.d018)) << "\n";
    out << "rowCharBase: $" << hexWordText(charBaseOf(s.d018)) << "\n";
    out << "bitmapBase:  $" << hexWordText(bitmapBaseOf(s.d018)) << "\n";
    counterLines(out, s, false);
    out << "\n  col  x    scrAddr scr color d018 charBase charAddr bits\n";
    out << "  --------------------------------------------------------\n";
    for (uint32_t c = 0; c < 40; ++c) {
        // The X position moves by eight pixels per column and is shifted by the fine scroll. With
        // fineX 3, column 0 is at 34 and column 39 at 346.
        const int x = 31 + fineX(s) + 8 * int(c);
        // D018 is looked up for each cell's own position, in the frame the snapshot came from, so
        // a write in the middle of the line changes the character base from there on. The screen
        // address still follows the snapshot.
        const uint8_t d018 = VicViews(vic).memoryPointersAt(int(raster), x, found.previousFrame) & 0xFE;
        const CellFetch cell = fetchCell(backend.memory, s, raster, c, charBaseOf(d018));
        // The star marks cells whose byte has at least one bit set, so cells with pixels stand out
        // from blank ones.
        out << "  " << std::setw(3) << c << "  " << std::setw(3) << x << "  $" << hexWordText(cell.screenAddress)
            << "   $" << hexByteText(cell.screenByte) << "  $" << hexByteText(cell.color) << "   $" << hexByteText(d018)
            << "   $" << hexWordText(charBaseOf(d018)) << "   $" << hexWordText(cell.charAddress) << "    $"
            << hexByteText(cell.bits) << (cell.bits != 0 ? "  *" : "") << "\n";
    }
    return out.str();
}

// Gives one cell of printBackgroundRow in full, one value per line. The raster, the column and the
// snapshot are checked in that order, and each failure has its own message.
std::string printBackgroundCell(const MLMonitorBackend& backend, uint32_t raster, uint32_t column) {
    if (backend.vic == nullptr) return kNotAvailable;
    const Vic& vic = *backend.vic;
    if (raster >= lineCountOf(vic)) return "Raster " + std::to_string(int32_t(raster)) + " is out of range\n";
    if (column >= 40) return "Column " + std::to_string(int32_t(column)) + " is out of range\n";
    const FoundRowState found = findRowState(raster, vic.output.rowSnapshots(), vic.output.previousRowSnapshots());
    if (found.snapshot == nullptr)
        return "No row-state snapshot available for raster " + std::to_string(int32_t(raster)) + "\n";
    const VicRowSnapshot& s = *found.snapshot;
    // The character base comes from the snapshot and not from a lookup at the cell's position.
    // After a D018 write within the line, the character address can therefore differ from the one
    // in the row table.
    const CellFetch cell = fetchCell(backend.memory, s, raster, column, charBaseOf(s.d018));
    std::ostringstream out;
    out << "Background Cell Debug\n---------------------\n";
    backgroundHead(out, found.previousFrame, raster);
    out << "col: " << column << "\n";
    modeAndControl(out, vic, s);
    out << "D018: $" << hexByteText(s.d018 & 0xFE) << "\n";
    out << "screenBase: $" << hexWordText(screenBaseOf(s.d018)) << "\n";
    out << "charBase:   $" << hexWordText(charBaseOf(s.d018)) << "\n";
    out << "bitmapBase: $" << hexWordText(bitmapBaseOf(s.d018)) << "\n";
    counterLines(out, s, true);
    out << "screenAddr: $" << hexWordText(cell.screenAddress) << "\n";
    out << "screenByte: $" << hexByteText(cell.screenByte) << "\n";
    out << "colorAddr:  $" << hexWordText(cell.colorAddress) << "\n";
    out << "colorByte:  $" << hexByteText(cell.color) << "\n";
    out << "charAddr:   $" << hexWordText(cell.charAddress) << "\n";
    out << "rowBits:    $" << hexByteText(cell.bits) << "\n";
    return out.str();
}

// ---------------------------------------------------------------------------------------------
// Bus cycles
// ---------------------------------------------------------------------------------------------

std::string busSlotName(int32_t slot) { return vicBusSlotName(VicBusSlot(slot)); }

// Adds a space only between words, so text built up from an empty string has none at either end.
std::string appendFlagWord(const std::string& text, const std::string& word) {
    return text.empty() ? word : text + " " + word;
}

// Does the checks for the fetch map as well as its heading. If valid comes back false, the
// returned text is the whole error message and must be printed alone; if true, the VIC and its
// timing exist and the raster is within the frame.
std::string rasterFetchMapHeading(const MLMonitorBackend& backend, uint32_t raster, bool& valid) {
    // Cleared first, so that each early return reports failure whatever the caller had in the
    // variable.
    valid = false;
    if (backend.vic == nullptr) return kNotAvailable;
    const Vic& vic = *backend.vic;
    if (vic.timing == nullptr || raster >= lineCountOf(vic))
        return "Invalid raster: " + std::to_string(int32_t(raster)) + "\n";
    valid = true;
    return "VIC Raster Fetch Map\n\nRaster: " + std::to_string(raster) +
           "\nBadline: " + (VicViews(vic).isBadLine(int(raster)) ? "Yes" : "No") + "\n\n";
}

// Describes one cycle of one line. The bus fields are worked out for the position asked for, while
// the counters and the sprite DMA state are those of this moment; the two belong together only if
// the position is the current one.
std::string printCycleDebug(const MLMonitorBackend& backend, int32_t raster, int32_t cycle) {
    if (backend.vic == nullptr) return kNotAvailable;
    const VicTimelineCell v = VicViews(*backend.vic).describeRasterTimeline(raster, cycle);
    // The view checks the raster and the cycle itself and supplies the text for a bad position.
    if (!v.valid) return v.message;
    const VicBusCycleInfo& b = v.bus;
    std::ostringstream out;
    out << "VIC Cycle Debug\n\n";
    out << "Current raster: " << v.currentRaster << "\n";
    out << "Current cycle : " << v.currentCycle << "\n";
    out << "Live sample   : " << yesNo(v.isCurrent) << "\n";
    if (!v.isCurrent)
        out << "NOTE: Fetch/owner/BA/AEC are calculated for the requested raster/cycle, but VC/RC/VMLI/sprite DMA "
               "fields are current live state.\n";
    out << "Raster: " << v.requestedRaster << "\n";
    out << "Cycle : " << v.requestedCycle << "\n";
    out << "Fetch : " << busSlotName(int32_t(b.owner)) << "\n";
    out << "Owner : " << cycleKindName(b.fetchKind) << "\n";
    out << "Badline active: " << yesNo(v.badlineActive) << "\n";
    out << "Live VCBASE: " << v.vcBase << "\n";
    out << "Live VMLI  : " << int(v.vmli) << "\n";
    out << "Live RC    : " << int(v.rc) << "\n";
    out << "BA    : " << (b.baLow ? "Low" : "High") << "\n";
    out << "AEC   : " << (b.aecLow ? "Low" : "High") << "\n";
    out << "Badline: warning=" << flag(b.badlineWarning) << " steal=" << flag(b.badlineSteal)
        << " hold=" << flag(b.badlineHold) << "\n";
    out << "Sprite: index=" << b.spriteIndex << " byte=" << b.spriteByte << " warning=" << flag(b.spriteWarning)
        << " steal=" << flag(b.spriteSteal) << " aecSteal=" << flag(b.spriteAecSteal) << "\n";
    // These fields are filled in only for a cycle that has sprite details, so the line is left out
    // otherwise.
    if (v.spriteDetailValid)
        out << "Sprite DMA detail: active=" << flag(v.spriteActive) << " mc=" << int(v.spriteMc)
            << " mcBase=" << int(v.spriteMcBase) << " row=" << v.spriteRow << " rowLatched=" << flag(v.spriteRowLatched)
            << " ptr=$" << hexByteText(v.spritePointer) << " dataBase=$" << hexWordText(v.spriteDataBase) << "\n";
    out << "Refresh: " << flag(b.refresh) << "\n";
    out << "Raster IRQ: sample=" << flag(v.rasterIrqSample) << " target=" << v.irqTarget
        << " inRange=" << flag(v.irqInRange) << " match=" << flag(v.irqMatch) << " enabled=" << flag(v.irqEnabled)
        << " pending=" << flag(v.irqPending) << " line=" << flag(v.irqLine) << "\n";
    out << "Matrix fetch index: " << b.matrixColumn << "\n";
    out << "DEN seen on $30: " << yesNo(v.denSeenOn30) << "\n";
    out << "DEN@raster: " << (v.denAtRaster ? "On" : "Off") << "\n";
    out << "Live DisplayRow: " << v.displayRow << "\n";
    out << "FineY: " << int(v.fineY) << "\n";
    out << "FineX: " << int(v.fineX) << "\n";
    // Collects the reasons that pull BA low. Several can hold in the same cycle, so the words are
    // added up and not chosen between.
    std::string ba;
    if (b.badlineWarning) ba += "badline-warning ";
    if (b.badlineSteal) ba += "badline-steal ";
    if (b.badlineHold) ba += "badline-hold ";
    if (b.spriteWarning) ba += "sprite-warning ";
    if (b.spriteSteal) ba += "sprite-steal ";
    out << "BA src: " << (ba.empty() ? "none" : ba) << "\n";
    // The list for AEC is shorter: the warning cycles appear only under BA, since BA goes low
    // ahead of the cycles in which the VIC takes the bus. Sprites use a separate flag here, so a
    // sprite steal under BA need not appear under AEC.
    std::string aec;
    if (b.badlineSteal) aec += "badline-steal ";
    if (b.spriteAecSteal) aec += "sprite-steal ";
    out << "AEC src: " << (aec.empty() ? "none" : aec) << "\n";
    if (b.spriteIndex >= 0 && b.spriteIndex <= 7 && v.spriteDetailValid && v.spriteActive) {
        const int slot = int(b.owner);
        if (slot >= int(VicBusSlot::SpritePtr0) && slot < int(VicBusSlot::SpriteData0) &&
            b.fetchKind != VicFetchKind::SPRITEPTR)
            out << "WARNING: sprite pointer fetch does not have SpritePointer bus owner\n";
        if (slot >= int(VicBusSlot::SpriteData0) && slot <= int(VicBusSlot::SpriteData0) + 7 &&
            b.fetchKind != VicFetchKind::SPRITEDATA)
            out << "WARNING: sprite data fetch does not have SpriteData bus owner\n";
    }
    out << "\nSprite DMA active:" << spriteList(v.dmaActive);
    out << "\nSprite row latched:" << spriteList(v.rowLatched) << "\n";
    return out.str();
}

// Passes the current raster and cycle to printCycleDebug, so the live counters in that report
// belong to the cycle it describes.
std::string printLiveCycleDebug(const MLMonitorBackend& backend) {
    if (backend.vic == nullptr) return kNotAvailable;
    return printCycleDebug(backend, backend.vic->rasterLine, backend.vic->rasterCycle);
}
