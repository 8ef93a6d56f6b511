// The picture runs' parts: the reference palette, the inverted glyphs, the alignment and the glyph
// mask of the comparison, PNG files, the picture list, and the machine's own picture and corner.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "conformance/AssembledProgram.h"
#include "conformance/FreeRoms.h"
#include "conformance/InvertedCharacterRom.h"
#include "conformance/PictureCapture.h"
#include "conformance/PictureComparer.h"
#include "conformance/PngFile.h"
#include "conformance/ProgramRunner.h"
#include "conformance/ReferencePalette.h"
#include "conformance/RomSet.h"
#include "conformance/ScreenshotList.h"
#include "tests/support/TestData.h"

namespace {

// The glyph numbers (0-511, both sets) whose eight bytes are all `fill`.
std::vector<int> glyphsAll(const std::string& romPath, uint8_t fill) {
    std::ifstream file(romPath, std::ios::binary);
    const std::vector<char> rom{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<int> glyphs;
    for (size_t glyph = 0; glyph * 8 + 8 <= rom.size(); ++glyph) {
        bool all = true;
        for (size_t row = 0; row < 8; ++row) all = all && static_cast<uint8_t>(rom[glyph * 8 + row]) == fill;
        if (all) glyphs.push_back(static_cast<int>(glyph));
    }
    return glyphs;
}

// A picture from rows of hex digits (one palette index a character) and its corner.
IndexedPicture pictureOf(std::initializer_list<const char*> rows, int cornerX, int cornerY) {
    IndexedPicture picture;
    picture.cornerX = cornerX;
    picture.cornerY = cornerY;
    for (const char* row : rows) {
        picture.width = static_cast<int>(std::string(row).size());
        for (const char* c = row; *c != 0; ++c) {
            picture.indices.push_back(static_cast<uint8_t>(*c <= '9' ? *c - '0' : *c - 'a' + 10));
        }
        ++picture.height;
    }
    return picture;
}

TEST(ReferencePalette, EachColourToItsNearestEntry) {
    struct Case {
        uint32_t rgb;
        uint8_t index;
    };
    const Case cases[] = {
        {0x000000, 0},  {0xffffff, 1},  {0x68372b, 2},  {0x959595, 15}, {0x6c6c6c, 12},
        // Close variants some pictures were saved with.
        {0x0a0a0a, 0},  {0x6a392d, 2},  {0x9bd385, 13}, {0x6d5fb4, 14}, {0x464646, 11},
        // Between two greys: the nearer one.
        {0x585858, 11}, {0x5a5a5a, 12},
    };
    for (const Case& c : cases) EXPECT_EQ(ReferencePalette::nearestIndex(c.rgb), c.index) << std::hex << c.rgb;
    RgbPicture rgb{3, 1, {0xffffff, 0x6b5db6, 0x000000}};
    EXPECT_EQ(ReferencePalette::indexed(rgb).indices, (std::vector<uint8_t>{1, 14, 0}));
}

TEST(InvertedCharacterRom, InvertsEveryGlyphButBlankAndFullOnes) {
    const std::vector<uint8_t> rom = {
        0x18, 0x3C, 0x66, 0x7E, 0x66, 0x66, 0x66, 0x00,  // a letter
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // blank
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // full
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,  // all but one pixel
    };
    const std::vector<uint8_t> expected = {
        0xE7, 0xC3, 0x99, 0x81, 0x99, 0x99, 0x99, 0xFF,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    };
    EXPECT_EQ(InvertedCharacterRom::inverted(rom), expected);
}

TEST(InvertedCharacterRom, WritesAFileThatLivesWithIt) {
    const std::string folder = ::testing::TempDir();
    const std::string romPath = folder + "/chargen-test.rom";
    std::vector<char> bytes(InvertedCharacterRom::kSize, 0);
    bytes[0] = 0x18;
    std::ofstream(romPath, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string error;
    std::string written;
    {
        const std::optional<InvertedCharacterRom> rom = InvertedCharacterRom::make(romPath, error);
        ASSERT_TRUE(rom) << error;
        written = rom->path();
        std::ifstream file(written, std::ios::binary);
        const std::vector<char> inverted{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        ASSERT_EQ(inverted.size(), InvertedCharacterRom::kSize);
        EXPECT_EQ(static_cast<uint8_t>(inverted[0]), 0xE7);
        EXPECT_EQ(static_cast<uint8_t>(inverted[1]), 0xFF);
        EXPECT_EQ(inverted[8], 0);  // the second glyph is blank
    }
    EXPECT_FALSE(std::filesystem::exists(written));
    // A ROM of the wrong size is refused.
    std::ofstream(romPath, std::ios::binary).write(bytes.data(), 100);
    EXPECT_FALSE(InvertedCharacterRom::make(romPath, error));
    EXPECT_NE(error.find("100 bytes"), std::string::npos) << error;
    EXPECT_FALSE(InvertedCharacterRom::make(folder + "/no-such.rom", error));
}

TEST(RomSet, PictureRunsTakeAFontBlankWhereTheOriginalIs) {
    // The glyph mask leaves out only the pixels of glyphs that inverting changes, so a cell whose free
    // glyph is blank where the original draws one ('#' in the Open ROMs font's first set) could never
    // match. The original's blank glyphs are the two spaces of each set, its full ones their reverses.
    std::string error;
    const std::optional<RomSet> roms = RomSet::inFolder(TestData::path("roms-free"), error);
    ASSERT_TRUE(roms) << error;
    EXPECT_EQ(glyphsAll(roms->pictureCharacters, 0x00), (std::vector<int>{0x20, 0x60, 0x120, 0x160}));
    EXPECT_EQ(glyphsAll(roms->pictureCharacters, 0xFF), (std::vector<int>{0xA0, 0xE0, 0x1A0, 0x1E0}));
    EXPECT_NE(roms->pictureCharacters, roms->characters);
    EXPECT_TRUE(roms->characters.ends_with("chargen_openroms.rom"));

    // A folder of one character ROM uses it for both.
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "one-font";
    std::filesystem::create_directories(folder);
    for (const char* name : {"basic.rom", "kernal.rom", "chargen.rom"}) std::ofstream(folder / name) << "x";
    const std::optional<RomSet> own = RomSet::inFolder(folder.string(), error);
    ASSERT_TRUE(own) << error;
    EXPECT_EQ(own->pictureCharacters, own->characters);
}

TEST(PictureComparer, AlignsAtTheCornersAndComparesTheOverlap) {
    // The same screen in two frames: the machine's has its corner at (2,1), the reference's at
    // (1,2) and one more row above; window place (0,0) is 'a' in both.
    const IndexedPicture machine = pictureOf({"eeeeee", "eeabce", "eedefe", "eeeeee"}, 2, 1);
    const IndexedPicture reference = pictureOf({"eeeee", "eeeee", "eabce", "edefe"}, 1, 2);
    const PictureComparison same = PictureComparer::compare(machine, machine, reference);
    EXPECT_EQ(same.left, -1);
    EXPECT_EQ(same.top, -1);
    EXPECT_EQ(same.width, 5);
    EXPECT_EQ(same.height, 3);
    EXPECT_EQ(same.compared, 15u);
    EXPECT_EQ(same.masked, 0u);
    EXPECT_TRUE(same.matches());

    // Aligned one pixel off, the same pictures differ.
    IndexedPicture shifted = reference;
    shifted.cornerX = 2;
    EXPECT_FALSE(PictureComparer::compare(machine, machine, shifted).matches());

    // Two differing pixels: the count, and the first one's window place, row by row.
    const IndexedPicture other = pictureOf({"eeeee", "eeeee", "eabce", "ed0f0"}, 1, 2);
    const PictureComparison differing = PictureComparer::compare(machine, machine, other);
    EXPECT_EQ(differing.differing, 2u);
    EXPECT_EQ(differing.firstX, 1);
    EXPECT_EQ(differing.firstY, 1);
    EXPECT_EQ(differing.marks[size_t(2 * differing.width + 2)], PictureComparison::Differs);
}

TEST(PictureComparer, LeavesOutThePixelsThatFollowTheGlyphs) {
    const IndexedPicture machine = pictureOf({"eeee", "e16e", "e66e", "eeee"}, 1, 1);
    // With inverted glyphs two pixels of the cell turned: they follow the glyph.
    const IndexedPicture inverted = pictureOf({"eeee", "e61e", "e66e", "eeee"}, 1, 1);
    // The reference's glyph is another: where the glyphs differ it is not compared; the cell's other
    // pixels and the border are.
    const IndexedPicture reference = pictureOf({"eeee", "e61e", "e66e", "eeee"}, 1, 1);
    const PictureComparison comparison = PictureComparer::compare(machine, inverted, reference);
    EXPECT_EQ(comparison.masked, 2u);
    EXPECT_EQ(comparison.compared, 14u);
    EXPECT_TRUE(comparison.matches());
    const IndexedPicture wrongBackground = pictureOf({"eeee", "e61e", "e67e", "eeee"}, 1, 1);
    const PictureComparison background = PictureComparer::compare(machine, inverted, wrongBackground);
    EXPECT_EQ(background.differing, 1u);
    EXPECT_EQ(background.firstX, 1);
    EXPECT_EQ(background.firstY, 1);

    // Side by side: the three panels, the marks' colours where the pixels were left out and differ.
    const RgbPicture sideBySide = PictureComparer::sideBySide(machine, wrongBackground, background);
    EXPECT_EQ(sideBySide.width, 3 * 4 + 2 * PictureComparer::kGap);
    EXPECT_EQ(sideBySide.height, 4);
    EXPECT_EQ(sideBySide.at(1, 1), ReferencePalette::rgbOf(1));
    EXPECT_EQ(sideBySide.at(4 + PictureComparer::kGap + 1, 1), ReferencePalette::rgbOf(6));
    const int marks = 2 * (4 + PictureComparer::kGap);
    EXPECT_EQ(sideBySide.at(marks + 1, 1), PictureComparer::kLeftOut);
    EXPECT_EQ(sideBySide.at(marks + 2, 2), PictureComparer::kDiffering);
}

TEST(PngFile, WritesAndReadsBackAndRefusesWhatIsNotAPicture) {
    const std::string path = ::testing::TempDir() + "/picture-test.png";
    const RgbPicture picture{3, 2, {0x000000, 0xffffff, 0x68372b, 0x70a4b2, 0x6f3d86, 0x588d43}};
    std::string error;
    ASSERT_TRUE(PngFile::write(path, picture, error)) << error;
    const std::optional<RgbPicture> read = PngFile::read(path, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->width, 3);
    EXPECT_EQ(read->height, 2);
    EXPECT_EQ(read->pixels, picture.pixels);

    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(PngFile::decode(bytes.substr(0, bytes.size() / 2), error));
    EXPECT_FALSE(PngFile::decode(bytes.substr(0, 20), error));
    EXPECT_FALSE(PngFile::decode("GIF89a", error));
    EXPECT_FALSE(PngFile::decode("", error));
    EXPECT_FALSE(PngFile::read(path + ".missing", error));
    EXPECT_FALSE(PngFile::write(path, RgbPicture{2, 2, {0}}, error));
}

TEST(ScreenshotList, ParsesRunsAndNamesThemAsListed) {
    std::string error;
    const auto runs = ScreenshotList::parse(
        "path,cycles,options,reference,reference_x,reference_y\n"
        "VICII/a/a.prg,10000000,vicii-ntsc,VICII/a/references/a.png,32,23\n"
        "\n"
        "REU/b/b.prg,20000000,reu512k;vicii-pal,REU/b/references/b.png,32,35\n"
        "VICII/c/c.prg,20000000,,VICII/c/c.png,32,35\n"
        "C64/carts/ultimax/,1000000,mountcrt:8k.crt;vicii-pal,C64/carts/ultimax/references/8k.png,32,35\n",
        error);
    ASSERT_TRUE(runs) << error;
    ASSERT_EQ(runs->size(), 4u);
    EXPECT_EQ((*runs)[0].run.name(), "VICII/a/a.prg vicii-ntsc");
    EXPECT_EQ((*runs)[0].run.budget, 10000000u);
    EXPECT_EQ((*runs)[0].run.settings.video, VideoMode::NTSC);
    EXPECT_EQ((*runs)[0].reference, "VICII/a/references/a.png");
    EXPECT_EQ((*runs)[0].referenceX, 32);
    EXPECT_EQ((*runs)[0].referenceY, 23);
    EXPECT_EQ((*runs)[1].run.name(), "REU/b/b.prg reu512k;vicii-pal");
    EXPECT_EQ((*runs)[1].run.settings.reuCode, RunList::reuCodeFor("reu512k"));
    EXPECT_TRUE((*runs)[1].run.settings.skipReason.empty());
    EXPECT_EQ((*runs)[2].run.name(), "VICII/c/c.prg");
    // A folder with a cartridge runs that cartridge alone, the file taken from the folder.
    EXPECT_TRUE((*runs)[3].run.settings.skipReason.empty());
    EXPECT_TRUE((*runs)[3].run.settings.error.empty());
    EXPECT_TRUE((*runs)[3].run.settings.fromPowerOn);
    EXPECT_EQ((*runs)[3].run.settings.cartridge, "C64/carts/ultimax/8k.crt");

    for (const char* bad : {"a.prg,100,,r.png,32\n", "a.prg,x,,r.png,32,35\n", "a.prg,100,,,32,35\n",
                            "a.prg,100,,r.png,-1,35\n", ",100,,r.png,32,35\n", "a.prg,100,,r.png,32,35,7\n"}) {
        EXPECT_FALSE(ScreenshotList::parse(bad, error)) << bad;
        EXPECT_NE(error.find("line 1"), std::string::npos) << bad;
    }
}

RomSet freeRomsWith(const std::string& characters) {
    RomSet roms = freeRoms();
    if (!characters.empty()) roms.characters = characters;
    return roms;
}

TEST(PictureCapture, TheMachinesPictureWithTheOriginalColoursAndItsCorner) {
    // The white reverse space the program puts in row 0, column 0 starts at the frame's corner, the
    // border (14) lies left of it and above it, the background (6) beside the "A". With inverted glyphs
    // only the "A"'s cell changes: the full glyph and the blank cells stay.
    std::string error;
    const std::optional<InvertedCharacterRom> inverted = InvertedCharacterRom::make(freeRomsWith("").characters, error);
    ASSERT_TRUE(inverted) << error;
    for (const char* options : {"vicii-pal", "vicii-ntsc"}) {
        std::vector<IndexedPicture> shots;
        for (const std::string& characters : {std::string(), inverted->path()}) {
            ProgramRunner runner(freeRomsWith(characters), RunList::settingsFor(options));
            PictureCapture capture;
            const RunOutcome outcome = runner.run(assembledProgram("corner-cells"), 2'000'000, false, &capture);
            ASSERT_EQ(outcome.status, RunOutcome::Status::Pass) << options << ": " << outcome.detail;
            const std::optional<IndexedPicture> picture = capture.pictureAt(outcome.cycles);
            ASSERT_TRUE(picture) << options;
            shots.push_back(*picture);
        }
        const IndexedPicture& frame = shots[0];
        const int x = frame.cornerX;
        const int y = frame.cornerY;
        EXPECT_EQ(frame.at(x, y), 1) << options;
        EXPECT_EQ(frame.at(x + 7, y + 7), 1) << options;
        EXPECT_EQ(frame.at(x - 1, y), PictureCapture::kBorder) << options;
        EXPECT_EQ(frame.at(x, y - 1), PictureCapture::kBorder) << options;
        EXPECT_EQ(frame.at(x + 16, y), PictureCapture::kBackground) << options;
        EXPECT_EQ(frame.at(x + 319, y + 199), PictureCapture::kBackground) << options;
        EXPECT_EQ(frame.at(x + 320, y + 199), PictureCapture::kBorder) << options;
        EXPECT_EQ(frame.at(x + 319, y + 200), PictureCapture::kBorder) << options;
        ASSERT_EQ(shots[1].indices.size(), frame.indices.size());
        for (int py = 0; py < frame.height; ++py) {
            for (int px = 0; px < frame.width; ++px) {
                const bool inTheA = px >= x + 8 && px < x + 16 && py >= y && py < y + 8;
                if (!inTheA) {
                    ASSERT_EQ(shots[1].at(px, py), frame.at(px, py)) << options << " at " << px << "," << py;
                }
            }
        }
        int turned = 0;
        for (int py = y; py < y + 8; ++py) {
            for (int px = x + 8; px < x + 16; ++px) turned += shots[1].at(px, py) != frame.at(px, py);
        }
        EXPECT_EQ(turned, 64) << options;
    }
}

TEST(PictureCapture, ThePictureIsTheScreenAtTheReport) {
    // The report comes in line 100 of a frame with border 3 all over; the frame before it is all
    // border 2, the one after it border 4. The beam has drawn the lines above line 100 in border 3;
    // below it the screen still shows the frame before.
    for (const char* options : {"vicii-pal", "vicii-ntsc"}) {
        ProgramRunner runner(freeRomsWith(""), RunList::settingsFor(options));
        PictureCapture capture;
        const RunOutcome outcome = runner.run(assembledProgram("border-frames"), 2'000'000, false, &capture);
        ASSERT_EQ(outcome.status, RunOutcome::Status::Pass) << options << ": " << outcome.detail;
        const std::optional<IndexedPicture> picture = capture.pictureAt(outcome.cycles);
        ASSERT_TRUE(picture) << options;
        const int line100 = picture->cornerY + 100 - 0x33;
        for (const int y : {0, picture->cornerY - 1, line100 - 1}) {
            EXPECT_EQ(picture->at(0, y), 3) << options << " row " << y;
        }
        for (const int y : {line100 + 1, picture->height - 1}) {
            EXPECT_EQ(picture->at(0, y), 2) << options << " row " << y;
        }
    }
}

}  // namespace
