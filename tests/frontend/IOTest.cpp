#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/IO.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/XvfbRun.h"

TEST(IOFrame, LetterboxFillsTheShorterSide) {
    IO io{IO::Headless{}};
    struct Case {
        int w, h;
        SDL_Rect expected;
    };
    for (const Case& tc : {Case{800, 600, {0, 25, 800, 550}}, Case{100, 1000, {0, 466, 100, 68}},
                           Case{1920, 1080, {175, 0, 1570, 1080}}, Case{768, 528, {0, 0, 768, 528}}}) {
        SDL_Rect r = io.letterboxRect(tc.w, tc.h);
        EXPECT_EQ(r.x, tc.expected.x) << tc.w << "x" << tc.h;
        EXPECT_EQ(r.y, tc.expected.y) << tc.w << "x" << tc.h;
        EXPECT_EQ(r.w, tc.expected.w) << tc.w << "x" << tc.h;
        EXPECT_EQ(r.h, tc.expected.h) << tc.w << "x" << tc.h;
    }
}

// The picture goes into the band the overlay's bars leave free: on a HiDPI output the bars' heights,
// measured in points, are scaled to pixels.
TEST(IOFrame, PictureFillsTheBandBetweenTheBars) {
    IO io{IO::Headless{}};
    struct Case {
        int w, h;
        float displayHeight, top, bottom;
        SDL_Rect band, picture;
    };
    const Case cases[] = {
        {768, 566, 566.0f, 19.0f, 547.0f, {0, 19, 768, 528}, {0, 19, 768, 528}},
        {1536, 1132, 566.0f, 19.0f, 547.0f, {0, 38, 1536, 1056}, {0, 38, 1536, 1056}},  // twice the pixels
        {768, 566, 566.0f, 19.0f, 528.0f, {0, 19, 768, 509}, {14, 19, 740, 509}},       // a strip of two lines
        {1280, 800, 800.0f, 19.0f, 781.0f, {0, 19, 1280, 762}, {86, 19, 1108, 762}},
        {768, 566, 0.0f, 0.0f, 0.0f, {0, 0, 768, 566}, {0, 19, 768, 528}},               // no overlay yet
        {300, 40, 40.0f, 19.0f, 21.0f, {0, 19, 300, 2}, {149, 19, 2, 2}},
        {300, 40, 40.0f, 30.0f, 20.0f, {0, 30, 300, 0}, {149, 30, 1, 1}},               // bars over each other
    };
    for (const Case& c : cases) {
        const SDL_Rect band = IO::freeArea(c.w, c.h, c.displayHeight, c.top, c.bottom);
        const SDL_Rect picture = io.letterboxRect(band);
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.bottom);
        EXPECT_EQ((std::vector<int>{band.x, band.y, band.w, band.h}),
                  (std::vector<int>{c.band.x, c.band.y, c.band.w, c.band.h})) << what;
        EXPECT_EQ((std::vector<int>{picture.x, picture.y, picture.w, picture.h}),
                  (std::vector<int>{c.picture.x, c.picture.y, c.picture.w, c.picture.h})) << what;
    }
}

TEST(IOFrame, PixelsAndLinesStayInsideTheFrame) {
    IO io{IO::Headless{}};
    ASSERT_EQ(io.backPixels().size(), 384u * 264u);
    EXPECT_EQ(io.palette[1], 0xFFFFFFFFu);
    EXPECT_EQ(io.palette[2], 0xFFAB3126u);
    io.putPixel(383, 263, 17); // colour taken modulo 16
    EXPECT_EQ(io.backPixels().back(), io.palette[1]);
    std::vector<uint32_t> before = io.backPixels();
    io.putPixel(384, 0, 1);
    io.putPixel(5, -1, 1);
    io.fillLine(264, 3, 0, 0);
    io.fillLine(-1, 3, 0, 0);
    EXPECT_EQ(io.backPixels(), before);

    io.fillLine(100, 3, 32, 352); // a display row: only the two side parts
    EXPECT_EQ(io.backPixels()[100 * 384 + 31], io.palette[3]);
    EXPECT_EQ(io.backPixels()[100 * 384 + 32], 0u);
    EXPECT_EQ(io.backPixels()[100 * 384 + 352], io.palette[3]);
    io.fillLine(10, 4, 32, 352); // a border row: whole
    EXPECT_EQ(io.backPixels()[10 * 384 + 200], io.palette[4]);
}

TEST(IOFrame, PublishSwapsBuffersAndPresentTakesTheFrameOnce) {
    IO io{IO::Headless{}};
    io.putPixel(0, 0, 7);
    EXPECT_FALSE(io.frameWaiting());
    io.publishFrame();
    ASSERT_TRUE(io.frameWaiting());
    EXPECT_EQ(io.frontPixels()[0], io.palette[7]);
    io.presentFrame();
    EXPECT_FALSE(io.frameWaiting());
    io.setFrameSize(320, 200, 32);
    EXPECT_EQ(io.frameWidth, 384);
    EXPECT_EQ(io.frameHeight, 264);
}

namespace {

// Reads a window's pixels as packed RGB through xwd and ImageMagick; empty on failure.
std::vector<uint8_t> grabWindow(unsigned long windowId, int width, int height) {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("brinvale-io-shot-" + std::to_string(getpid()) + ".rgb"))
                                 .string();
    const std::string command = "xwd -silent -id " + std::to_string(windowId) + " | convert xwd:- -depth 8 rgb:" + file;
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    if (rgb.size() != size_t(width) * size_t(height) * 3) return {};
    return rgb;
}

} // namespace

// Runs only inside the X server that IOWindow.ShowsTheFrameLetterboxedOnXvfb starts (DISABLED_: GoogleTest
// runs it only when asked to, as that test asks).
TEST(IOWindow, DISABLED_XvfbChild) {
    if (!std::getenv("BRINVALE_IO_XVFB_CHILD")) GTEST_FAIL() << "runs only under IOWindow.ShowsTheFrameLetterboxedOnXvfb";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    IO io;
    ASSERT_NE(io.window, nullptr);
    SDL_SetWindowSize(io.window, 800, 600);
    // Left half colour 2, right half colour 5, the first row colour 1.
    for (int y = 0; y < io.frameHeight; ++y)
        for (int x = 0; x < io.frameWidth; ++x) io.putPixel(x, y, y == 0 ? 1 : (x < 192 ? 2 : 5));
    io.publishFrame();
    int outW = 0, outH = 0;
    for (int i = 0; i < 20; ++i) {
        SDL_PumpEvents();
        io.presentFrame();
        SDL_GetRendererOutputSize(io.renderer, &outW, &outH);
        SDL_Delay(20);
    }
    ASSERT_EQ(outW, 800);
    ASSERT_EQ(outH, 600);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(io.window, &info));
    std::vector<uint8_t> rgb = grabWindow(info.info.x11.window, outW, outH);
    ASSERT_FALSE(rgb.empty());
    auto at = [&](int x, int y) {
        const size_t i = (size_t(y) * size_t(outW) + size_t(x)) * 3;
        return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    };
    // 800 x 600 letterboxes the 384 x 264 frame into 800 x 550 at y 25.
    EXPECT_EQ(at(400, 10), 0x000000u);         // bar above
    EXPECT_EQ(at(400, 590), 0x000000u);        // bar below
    EXPECT_EQ(at(400, 25), 0xFFFFFFu);         // first frame row
    EXPECT_EQ(at(100, 300), 0xAB3126u);        // left half
    EXPECT_EQ(at(700, 300), 0x55CE58u);        // right half
}

// A real window under Xvfb: the frame shows letterboxed in the window's pixels.
TEST(IOWindow, ShowsTheFrameLetterboxedOnXvfb) {
    std::string missing;
    for (const std::string tool : {"xvfb-run", "Xvfb", "xwd", "convert"}) {
        if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) missing += " " + tool;
    }
    if (!missing.empty()) SKIP_FOR_WANT_OF("the X tools" + missing + " (tools/install-deps.sh installs them)");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "BRINVALE_IO_XVFB_CHILD=1 " + xvfbRunCommand("1024x768x24") + " '" + self +
                                "' --gtest_also_run_disabled_tests --gtest_filter=IOWindow.DISABLED_XvfbChild > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}
