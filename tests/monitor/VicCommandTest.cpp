/*
 * Checks the vic monitor command and the VicViews reports behind it. Most tests build a VicScene,
 * which boots a machine, runs a small program for three frames and halts at a known raster
 * position, so that whole report lines can be compared with fixed numbers. The others take the
 * chip or the backend away, or feed VicViews and its helper functions hand-made data. Expected
 * values are tied to the scene program and the stopping point: moving either changes registers,
 * event counts and snapshots together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "diagnostics/ScratchDir.h"
#include "iec/IECBUS.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"
#include "monitor/VicReports.h"
#include "sound/SID.h"
#include "support/TextLines.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "video/Vic.h"
#include "tests/support/TestData.h"

namespace {

std::string helpText(MonitorMachine& m) { return m.monitor().findCommand("vic")->help(); }

// Runs until the VIC has just run cycle 0 of the line.
void stepPastCycleZero(MonitorMachine& m, int line) {
    // Two PAL frames of 312 lines by 63 cycles, enough to meet the line from any starting point.
    // The bound turns a stuck raster into a failure instead of a hang.
    for (int i = 0; i < 2 * 312 * 63; ++i) {
        // rasterCycle already names the cycle to run next, so 1 means that cycle 0 is done.
        if (m.vic().rasterLine == line && m.vic().rasterCycle == 1) return;
        stepMachineCycle(m.parts());
    }
    // FAIL returns from this function only; the caller carries on with the machine wherever it
    // stopped.
    FAIL() << "line " << line << " not reached";
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
    const std::string text = readWholeFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The scene program running on a booted machine, stopped just after cycle 0 of line 300 of its third
// frame (two whole frames of register writes and row snapshots behind it).
struct VicScene : MonitorMachine {
    // Uses EXPECT rather than ASSERT because a fatal assertion returns from its function, which a
    // constructor does not allow.
    VicScene() {
        EXPECT_GT(machine.bootToReady(), 0);
        const std::vector<uint8_t> prg = readFileBytes(std::string(BRINVALE_ASM_DIR) + "/vicscene.prg");
        EXPECT_GT(prg.size(), 2u);
        // The program file starts with its load address, low byte first: bytes $00 $C0 would give
        // $C000.
        const uint16_t load = uint16_t(prg[0] | prg[1] << 8);
        // The two address bytes are skipped, so byte 2 of the file lands on the load address
        // itself.
        for (size_t i = 2; i < prg.size(); ++i) memory().pokeRam(uint16_t(load + i - 2), prg[i]);
        backend().setPC(load);
        for (int frame = 0; frame < 3; ++frame) machine.session->runFrame();
        stepPastCycleZero(*this, 300);
    }
};

// Counts the per-cycle rows of a fetch map: a digit first and a blank in the third place, as in
// "13  L  H". Titles and notes start with a letter and drop out.
size_t countRows(const std::string& map) {
    size_t rows = 0;
    for (const std::string& line : textLines(map))
        if (line.size() > 2 && std::isdigit(static_cast<unsigned char>(line[0])) && line[2] == ' ') ++rows;
    return rows;
}

TEST(VICCommand, RegistersSpritesAndTheRasterSample) {
    VicScene m;
    const std::string regs = m.run("vic regs all");
    // $9B is binary 10011011: the low three bits give YSCROLL 3, bits 3 and 4 the 25 rows and the
    // screen, and bit 7 is the ninth raster bit.
    EXPECT_TRUE(hasLine(regs, "D011 = $9B   (CTRL1: YSCROLL = 3, 25row = Yes, Screen = On, Bitmap = No, ECM = No, "
                              "RasterHi = 1)"))
        << regs;
    // $2C is 44, and with the ninth bit from $D011 it makes 256 + 44 = 300.
    EXPECT_TRUE(hasLine(regs, "D012 = $2C   (RASTER = 300)"));
    EXPECT_TRUE(hasLine(regs, "  reason=normal-sample raster=299 cycle=62 visibleRaster=300 target=128 "
                              "targetInRange=1 matched=0 sampledBefore=0"));
    // $D00A holds $10, or 16; the sprite's ninth X bit adds 256 to make 272.
    EXPECT_TRUE(hasLine(regs, "Sprite 5: X=272 Y=128  raw D00A=$10 D00B=$80"));
    EXPECT_TRUE(hasLine(regs, "Compare cycle   = 62   Sampled this line=No"));
    EXPECT_TRUE(hasLine(regs, "D020 = $0E (Light Blue) Border"));
    EXPECT_TRUE(hasLineStarting(regs, "D024 = $"));
    // The view reads the collision latch without clearing it.
    EXPECT_TRUE(hasLine(regs, "D01E = $03 (Sprite/Sprite collision latch)"));
    EXPECT_TRUE(hasLine(m.run("vic regs collisions"), "D01E = $03 (Sprite/Sprite collision latch)"));
    // A processor read of $D01E would clear the latch. After two reports it must still hold both
    // sprite bits, so looking at the registers does not disturb the running program.
    EXPECT_EQ(m.vic().collisions.latch(VicCollisions::SpriteSprite), 0x03);

    const std::string sprite = m.run("vic sprite");
    EXPECT_NE(sprite.find("  sprite-sprite: raster=101"), std::string::npos) << sprite;
    EXPECT_NE(sprite.find("bits=$03\n"), std::string::npos);
    // The line count pins the layout, so a line added to or dropped from the sprite report fails
    // here.
    EXPECT_EQ(textLines(sprite).size(), 23u);

    // $D01A holds the low four bits only; both places show the masked value.
    m.run("e D01A F1");
    const std::string irq = m.run("vic regs irq");
    // $F1 loses its upper four bits and leaves $01.
    EXPECT_TRUE(hasLine(irq, "D01A = $01   enabled mask=$01"));
    EXPECT_EQ(textLines(m.run("vic regs latch"))[2], "Current raster = 300");
}

TEST(VICCommand, FetchMapAndCycleView) {
    VicScene m;
    const std::string map = m.run("vic map 51");
    EXPECT_TRUE(hasLine(map, "Badline: Yes"));
    // One row for each of the 63 cycles of a PAL line.
    EXPECT_EQ(countRows(map), 63u);
    // The marks come from the cycle plan the chip runs: the bad-line check in 13, the matrix fetches
    // from 14 (the last refresh cycle), the display decision in 57.
    EXPECT_TRUE(hasLine(map, "13  L  H   REFRESH    None           -   -   - BADSMPL REFRESH")) << map;
    EXPECT_TRUE(hasLine(map, "14  L  L   BADLINE    CharMatrix     0   -   - DMASTART REFRESH")) << map;
    EXPECT_TRUE(hasLine(map, "57  H  H   CPU        SpritePtr0     -   0   - DISPXFER")) << map;
    EXPECT_TRUE(hasLine(map, "60  H  H   CPU        None           -   -   - -")) << map;
    EXPECT_TRUE(hasLine(m.run("vic map 52"), "Badline: No"));

    const std::string cycle = m.run("vic cycle 51 14");
    EXPECT_TRUE(hasLineStarting(cycle, "NOTE: Fetch/owner/BA/AEC are calculated for the requested raster/cycle"));
    // The list of sources puts a blank after each word, and the one at the end is part of the
    // expected line. At cycle 14 the steal accounts for both BA and AEC, the hold for BA only.
    EXPECT_TRUE(hasLine(cycle, "BA src: badline-steal badline-hold ")) << cycle;
    EXPECT_TRUE(hasLine(cycle, "AEC src: badline-steal "));
    EXPECT_TRUE(hasLine(cycle, "Owner : BADLINE"));
    EXPECT_TRUE(hasLine(cycle, "Fetch : CharMatrix"));

    // The live view names no NOTE; with nothing stolen both sources say none.
    const std::string live = m.run("vic cycle");
    EXPECT_TRUE(hasLine(live, "Live sample   : Yes"));
    EXPECT_FALSE(hasLineStarting(live, "NOTE:"));
    EXPECT_TRUE(hasLine(live, "BA src: none"));
    EXPECT_TRUE(hasLine(live, "AEC src: none"));
    EXPECT_EQ(m.run("vic cycle live"), live);
    // 312 and 63 are the first values past the end: lines run from 0 to 311 and cycles from 0 to
    // 62.
    EXPECT_EQ(m.run("vic cycle 312 0"), "Invalid raster: 312\n");
    EXPECT_EQ(m.run("vic cycle 0 63"), "Invalid cycle: 63\n");

    // NTSC lines have 65 cycles here, which shows that the map takes its length from the chip's
    // mode and not from a constant.
    m.vic().setVideoMode(VideoMode::NTSC);
    EXPECT_EQ(countRows(m.run("vic map 200")), 65u);
}

TEST(VICCommand, RegisterWriteEvents) {
    VicScene m;
    const std::string summary = m.run("vic events summary");
    EXPECT_TRUE(hasLine(summary, "Current frame: 2 events"));
    EXPECT_TRUE(hasLine(summary, "Previous frame: 2 events"));
    const auto lines = textLines(summary);
    // Two matches, one in the section for each frame.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  raster range: 128 - 192"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  Color: 2"), 2);

    // One write on line 128: $D020 from light blue to red, placed at its cycle's pixel.
    const auto& previous = m.vic().registerLog.previousChanges();
    const auto at128 = std::find_if(previous.begin(), previous.end(),
                                    [](const VicRegisterChange& e) { return e.raster == 128; });
    // Must be fatal, because the iterator is dereferenced below.
    ASSERT_NE(at128, previous.end());
    std::ostringstream row;
    // The cycle comes from the log instead of being fixed here. It is padded to five places and
    // the pixel position derived from it to four, which rebuilds the report's columns.
    row << "  Color                 " << std::string(5 - std::to_string(at128->cycle).size(), ' ') << at128->cycle
        << "  " << std::string(4 - std::to_string(VicTiming::cycleToX(int(at128->cycle))).size(), ' ')
        << VicTiming::cycleToX(int(at128->cycle)) << "  $D020  $0E   $02  color register write";
    const std::string events = m.run("vic events 128");
    std::vector<std::string> colorRows;
    for (const auto& line : textLines(events))
        if (line.rfind("  Color", 0) == 0) colorRows.push_back(line);
    ASSERT_EQ(colorRows.size(), 1u) << events;
    // Compares only as much as was built, so text that follows the description does not matter.
    EXPECT_EQ(colorRows[0].substr(0, row.str().size()), row.str());
    EXPECT_TRUE(hasLine(events, "Total events in previous frame: 2"));
    EXPECT_TRUE(hasLine(m.run("vic events 129"), "No recorded events on this raster."));

    const std::string rowState = m.run("vic events row 59");
    EXPECT_NE(rowState.find("rasterLow3 3 badlineByFineY 1"), std::string::npos) << rowState;
    EXPECT_NE(rowState.find("displayRowApprox 1"), std::string::npos);
    EXPECT_TRUE(hasLineStarting(m.run("vic events"), "Total events: 2"));
}

TEST(VICCommand, PixelCompositionMarksTheSprites) {
    VicScene m;
    const std::string pixels = m.run("vic pixels 110 0 383");
    std::vector<int> spriteX;
    for (const auto& line : textLines(pixels)) {
        // Keeps the rows that name a sprite and skips short lines, which the fixed columns read
        // below would overrun.
        if (line.size() < 10 || line.find("SPR") == std::string::npos) continue;
        spriteX.push_back(std::stoi(line.substr(2, 3)));
    }
    ASSERT_EQ(spriteX.size(), 32u) << pixels;
    // 32 rows whose first and last x are 31 apart: the sprite pixels form one run without a gap.
    EXPECT_EQ(spriteX.back() - spriteX.front(), 31);
    EXPECT_EQ(m.run("vic pixels 110 5 3"), m.run("vic pixels 110 3 5")) << "the ends are swapped";
    // A start left of the picture is moved to 0, whereas a raster outside the frame is refused.
    EXPECT_TRUE(hasLine(m.run("vic pixels 110 -9 1"), "x range: 0 - 1"));
    EXPECT_EQ(m.run("vic pixels 400 0 1"), "Raster 400 is out of range\n");
    EXPECT_EQ(m.run("vic pixels 1 2"), "Usage: vic pixels <raster> <x0> <x1>\n");
}

// The background reports fetch as the chip does: screen and character bytes from the line's bank, the
// colour from the colour RAM itself (not through the processor's view, which a banked-out I/O or a
// read watch would change).
TEST(VICCommand, BackgroundRowAndCell) {
    VicScene m;
    const std::vector<uint8_t> charRom = readFileBytes(TestData::path("roms-free/chargen_openroms.rom"));
    ASSERT_EQ(charRom.size(), 4096u);
    const std::string bgrow = m.run("vic bgrow 62");
    // The row within the character is read from the report, so the test can look up the same byte
    // in the ROM. The label is 12 characters long, hence the offset below.
    const size_t rcAt = bgrow.find("rc/yInChar: ");
    ASSERT_NE(rcAt, std::string::npos);
    const int rc = std::stoi(bgrow.substr(rcAt + 12));
    int cells = 0;
    for (const auto& line : textLines(bgrow)) {
        // Lets only the cell rows through: long enough, with a hex value and with the last digit
        // of the column number in place 4.
        if (line.size() < 50 || line.find("  $") == std::string::npos || !std::isdigit(uint8_t(line[4]))) continue;
        const int column = std::stoi(line.substr(2, 3));
        // The first $ after three blanks starts the character code; the last $ on the line starts
        // the pixel byte.
        const uint8_t code = uint8_t(std::stoul(line.substr(line.find("   $") + 4, 2), nullptr, 16));
        const size_t bitsAt = line.rfind('$');
        const uint8_t bits = uint8_t(std::stoul(line.substr(bitsAt + 1, 2), nullptr, 16));
        // The scene has character $01 in column 5 and blanks, code $20, in the other columns.
        EXPECT_EQ(code, column == 5 ? 0x01 : 0x20) << line;
        // Each character takes 8 bytes in the ROM, so code $01 in row 3 reads byte 11.
        EXPECT_EQ(bits, charRom[size_t(code) * 8 + size_t(rc)]) << line;
        EXPECT_EQ(line.find('*') != std::string::npos, column == 5) << line;
        ++cells;
    }
    // Without this count a changed layout that matched no row would pass unnoticed.
    EXPECT_EQ(cells, 40) << bgrow;

    EXPECT_TRUE(hasLine(m.run("vic bgcell 62 5"), "colorByte:  $07"));
    // $D82D is the colour cell of display row 1, column 5: $D800 + 40 + 5. The value $0E differs
    // from the $07 in colour RAM, so a report that read the wrong place would show it.
    m.run("ed D82D 0E");
    // $34 in the processor port banks I/O out, so the processor now sees RAM at $D82D.
    m.run("e 0001 $34");
    m.monitor().addReadWatch(0xD82D);
    const std::string cell = m.run("vic bgcell 62 5");
    EXPECT_TRUE(hasLine(cell, "colorByte:  $07")) << cell;
    EXPECT_TRUE(hasLine(cell, "colorAddr:  $D82D"));
    // Neither a message nor a break request: the report fetched the colour without setting off the
    // read watch on its address.
    EXPECT_TRUE(m.monitor().takeMessages().empty());
    EXPECT_FALSE(m.monitor().breakRequested);

    EXPECT_EQ(m.run("vic bgcell 62 40"), "Column 40 is out of range\n");
    EXPECT_EQ(m.run("vic bgcell 62 -1"), "Column -1 is out of range\n");
    EXPECT_EQ(m.run("vic bgrow 312"), "Raster 312 is out of range\n");
}

TEST(VICCommand, BanksFollowTheLineBank) {
    VicScene m;
    // The bank bits are inverted: the low two bits of $96 are 2, which selects bank 3 - 2 = 1.
    m.run("e DD00 $96");  // bank 1
    // The reports use the bank recorded with the raster lines, so a frame has to pass after the
    // write before they show it.
    m.machine.session->runFrame();
    EXPECT_EQ(m.run("vic banks"),
              "Active VIC Bank = 1 ($4000-$7FFF)\n\n"
              "CHAR Base   = offset $1000  ->  address $5000\n"
              "Screen Base = offset $0400  ->  address $4400\n"
              "Bitmap Base = offset $0000  ->  address $4000\n");
    const std::string latch = m.run("vic regs latch");
    EXPECT_TRUE(hasLine(latch, "DD00 bank  = $4000"));
    EXPECT_TRUE(hasLine(latch, "VIC bank   = $4000"));
}

TEST(VICCommand, ArgumentForms) {
    VicScene m;
    const std::string help = helpText(m);
    EXPECT_EQ(textLines(help).size(), 17u);
    const std::string regsUsage = textLines(m.run("vic regs")).front();
    // Largest int as the centre: the heading appears with no rows beneath, and working out the
    // window around it must not overflow. The timeline below does the same with the smallest int.
    const std::string header = "VIC border window around raster 2147483647\n" + std::string(60, '-') +
                               "\nRaster  Vert  OpenX  CloseX  TopOpen  BottomClose  InWindow  D011  D016\n";
    const std::string timeline = "Bad-line timeline around raster -2147483648\n" + std::string(60, '-') +
                                 "\nRaster  D011  DEN  YSC  Bad  LatchedBad  Disp  DispNext  RC  VCBase  VMLIBase  "
                                 "VMLIIdx\n";
    // Three bad numbers get three answers: "x" and "12x" are not decimal, 99999999999 is too
    // large, and -1 parses but is out of range. Subcommands are case-sensitive, as "vic MODE"
    // shows, and an unknown word after "vic regs" prints the same text as no word.
    expectOutputs(m, {
                         {"vic", help + "\n"},
                         {"vic ?", "Usage:\n" + help + "\n"},
                         {"vic help", "Usage:\n" + help + "\n"},
                         {"vic MODE", "Unknown vic subcommand: MODE\n" + help + "\n"},
                         {"vic mode", "Current VIC-II mode: Text\n"},
                         {"vic border edge 1 2", ""},
                         {"vic border edge 2147483647", header},
                         {"vic border edge x",
                          "Error: 'x' is not a decimal number\nUsage:\n vic border\n vic border edge\n vic border edge <raster>\n"},
                         {"vic border wide", "Usage:\n vic border\n vic border edge\n vic border edge <raster>\n"},
                         {"vic badline -2147483648", timeline},
                         {"vic badline", help},
                         {"vic bgrow", help},
                         {"vic bgcell 5", help},
                         {"vic row 1", help},
                         {"vic map", "Usage:\n  vic map <raster>\n"},
                         {"vic map x", "Error: 'x' is not a decimal number\nUsage:\n  vic map <raster>\n"},
                         {"vic map 12x", "Error: '12x' is not a decimal number\nUsage:\n  vic map <raster>\n"},
                         {"vic map 99999999999", "Error: '99999999999' is too large\nUsage:\n  vic map <raster>\n"},
                         {"vic cycle x", "Usage:\n  vic cycle\n  vic cycle live\n  vic cycle <raster> <cycle>\n"},
                         {"vic cycle 10 5x", "Error: '5x' is not a decimal number\nUsage:\n  vic cycle\n  vic cycle live\n"
                                             "  vic cycle <raster> <cycle>\n"},
                         {"vic events row 1 2",
                          "Usage:\n vic events\n vic events row <raster>\n vic events summary\n vic events <raster>\n"},
                         {"vic events -1", "Raster -1 is out of range\n"},
                         {"vic events 312", "Raster 312 is out of range\n"},
                         {"vic regs nothing", m.run("vic regs")},
                     });
    EXPECT_EQ(regsUsage, "Usage: vic regs [subcommand]");
    // Around line 4 the timeline starts at line 0; around 310 it ends at 311.
    const auto early = textLines(m.run("vic badline 4"));
    // Index 3 is the first data row, after the title, the dashes and the column names.
    EXPECT_EQ(early[3].substr(0, 6), "     0");
    const auto late = textLines(m.run("vic badline 310"));
    EXPECT_EQ(late.back().substr(0, 6), "   311");
    // Three heading lines and 12 rows.
    EXPECT_EQ(textLines(m.run("vic border edge 3")).size(), 3u + 12u);
    EXPECT_TRUE(hasLineStarting(m.run("vic border"), "VIC border state"));
    EXPECT_TRUE(hasLineStarting(m.run("vic row"), "VIC badline/display row state"));
}

TEST(VICCommand, WithoutVicOrBackend) {
    MonitorMachine m;
    // Detaches the chip from the monitor only; the machine itself keeps it. The wording differs
    // between reports, and the answer of "vic pixels" has no newline at its end.
    m.backend().vic = nullptr;
    expectOutputs(m, {
                         {"vic mode", "Current VIC-II mode: VIC not attached\n\n"},
                         {"vic banks", "VIC not attached\n"},
                         {"vic regs all", "VIC not attached\n"},
                         {"vic row", "VIC not attached\n"},
                         {"vic sprite", "VIC not available\n"},
                         {"vic border", "VIC not available\n"},
                         {"vic events", "VIC not available\n"},
                         {"vic map 1", "VIC not available\n"},
                         {"vic cycle", "VIC not available\n"},
                         {"vic bgcell 1 1", "VIC not available\n"},
                         {"vic pixels 1 2 3", "VIC not available"},
                     });
    MLMonitor bare;
    EXPECT_EQ(bare.executeCommand("vic mode"), "Monitor backend is not attached.\n");
    // The missing backend is reported before the arguments are looked at, so even a bare "vic"
    // gets this answer instead of the help.
    EXPECT_EQ(bare.executeCommand("vic"), "Monitor backend is not attached.\n");
}

TEST(VicViews, EdgeCases) {
    Vic vic(VideoMode::PAL);
    // Positions are clamped at both ends, from 0 up to 384.
    EXPECT_EQ(VicTiming::cycleToX(-4), 0);
    EXPECT_EQ(VicTiming::cycleToX(100), 384);
    // $7B sets both the extended colour bit and the bitmap bit; the bitmap bit decides the name.
    vic.registers.d011 = 0x7B;
    vic.registers.d016 = 0x08;
    EXPECT_EQ(VicViews(vic).graphicsModeName(), "Bitmap");
    EXPECT_FALSE(VicViews(vic).borderWindowRow(-1).valid);
    EXPECT_FALSE(VicViews(vic).borderWindowRow(312).valid);
    EXPECT_TRUE(VicViews(vic).borderWindowRow(311).valid);
    // This chip has not run a single cycle, so no line has a snapshot yet.
    EXPECT_EQ(VicViews(vic).describePixelComposition(5, 0, 1), "No pixel composition snapshot available for raster 5\n");
    EXPECT_FALSE(VicViews(vic).describeRasterTimeline(-1, 0).valid);
    EXPECT_EQ(VicViews(vic).describeRasterTimeline(0, -3).message, "Invalid cycle: -3");

    VicRegisterChange d018{3, 10, 5, 0xD018, 0x14, 0x18};
    // The upper nibble picks the screen in steps of $0400 and is 1 in both values. Bits 1 to 3
    // pick the characters in steps of $0800: $14 gives 2, or $1000, and $18 gives 4, or $2000. Bit
    // 3 alone moves the bitmap to $2000.
    EXPECT_EQ(rasterEventDetail(d018), "$D018 screen $0400->$0400 char $1000->$2000 bitmap $0000->$2000");
    VicRegisterChange unknown{9, 10, 5, 0xD030, 0, 1};
    EXPECT_EQ(rasterEventTypeName(9), "Unknown");
    EXPECT_EQ(rasterEventDetail(unknown), "");

    std::vector<VicRowSnapshot> current(312), previous(312);
    current[67].valid = true;
    // Display rows are counted from this line: row 67 gives (67 - 51) / 8 = 2.
    current[67].firstBadlineY = 51;
    EXPECT_NE(rowStateSummary(67, true, current, previous, 312).find("displayRowApprox 2"), std::string::npos);
    current[50] = current[67];
    EXPECT_NE(rowStateSummary(50, true, current, previous, 312).find("displayRowApprox -1"), std::string::npos);
    EXPECT_EQ(rowStateSummary(20, true, current, previous, 312), " rowstate unavailable");
    EXPECT_EQ(rowStateSummary(312, true, current, previous, 312), "");
    // The blank goes between words only, so the first flag has none in front.
    EXPECT_EQ(appendFlagWord("", "IRQ"), "IRQ");
    EXPECT_EQ(appendFlagWord("IRQ", "LATCH"), "IRQ LATCH");
    EXPECT_EQ(busSlotName(99), "Unknown");
}

}  // namespace
