/*
 * Checks the monitor window on a real X display, both the pixels it draws and the way it opens,
 * takes typing and closes. ScreenshotUnderXvfb starts this same executable again under xvfb-run,
 * picks the DISABLED_ test with a filter and hands it a scratch directory through an environment
 * variable. That child pushes SDL events, routes them to the machine, pumps the monitor, captures
 * the whole screen as a PPM and compares colours at offsets from the window's corner. The parent
 * then judges the child by its exit status and its log, and skips where a tool or the X server is
 * lacking.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "diagnostics/ScratchDir.h"
#include "frontend/InputRouter.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "tests/support/XvfbRun.h"
#include "tests/support/Prerequisite.h"

namespace fs = std::filesystem;

namespace {

// The shell's own lookup decides, by exit status 0. The name goes into the command unquoted, so it
// must be a plain word.
bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

// Pixels are stored row by row from the top, three bytes each, so rgb must hold width * height * 3
// bytes before at() is used.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        // There is no bounds check, so callers keep x and y inside the picture. At width 1024,
        // pixel (2, 1) starts at (1024 + 2) * 3 = 3078, and its bytes are packed as 0xRRGGBB.
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    }
};

// One header token of a PPM, skipping "#" comment lines (convert notes the source format there).
bool ppmToken(std::istream& in, std::string& token) {
    while (in >> token) {
        if (token[0] != '#') return true;
        // The rest of the comment line lands in token only to be dropped; the next extraction
        // overwrites it.
        std::getline(in, token);
    }
    return false;
}

bool readPpm(const std::string& path, Shot& shot) {
    std::ifstream in(path, std::ios::binary);
    std::string magic, width, height, maxval;
    if (!ppmToken(in, magic) || !ppmToken(in, width) || !ppmToken(in, height) || !ppmToken(in, maxval)) return false;
    // A maximum of 255 means one byte per channel, which the three-byte pixel size relies on.
    if (magic != "P6" || maxval != "255") return false;
    shot.width = std::stoi(width);
    shot.height = std::stoi(height);
    // The limits are checked before the buffer is sized, so it never exceeds 8192 * 8192 * 3
    // bytes.
    if (shot.width <= 0 || shot.height <= 0 || shot.width > 8192 || shot.height > 8192) return false;
    // One whitespace byte separates the header from the pixels, and >> leaves it unread. Without
    // this call each channel would be shifted by one byte.
    in.get();
    shot.rgb.resize(size_t(shot.width) * size_t(shot.height) * 3);
    return bool(in.read(reinterpret_cast<char*>(shot.rgb.data()), std::streamsize(shot.rgb.size())));
}

// The colours found in rows [top, bottom] of the window's left half.
std::set<uint32_t> coloursIn(const Shot& shot, int left, int top, int bottom) {
    std::set<uint32_t> colours;
    // Both rows are included, and 450 columns are half of the 900-pixel window.
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x < left + 450; ++x) colours.insert(shot.at(x, y));
    return colours;
}

// Pushed events only sit in SDL's queue; nothing reaches the machine until this loop has drained
// it through the input router.
void route(MonitorMachine& m) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) m.parts().inputRouter->handleEvent(event);
}

void pushText(uint32_t window, const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window;
    // The event's text field is a fixed array, so longer text is cut and still ends in a null.
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    SDL_PushEvent(&event);
}

void pushKey(uint32_t window, SDL_Scancode scancode, SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = window;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

// Runs inside xvfb-run, started by the test below (DISABLED_: GoogleTest runs it only when asked to,
// as that test asks).
TEST(MonitorWindowOnDisplay, DISABLED_PushedF12OpensTheConsoleAndGClosesIt) {
    const char* directory = std::getenv("BRINVALE_MONITOR_X_DIR");
    if (directory == nullptr) GTEST_FAIL() << "runs only under MonitorWindowOnDisplay.ScreenshotUnderXvfb";
    MonitorMachine m;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // No console window exists yet, so the key carries window id 0.
    pushKey(0, SDL_SCANCODE_F12, SDLK_F12);
    route(m);
    MonitorController& controller = *m.debug().controller();
    ASSERT_TRUE(controller.isOpen());
    SDL_Window* window = controller.console()->sdlWindow();
    int w = 0, h = 0, left = 0, top = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 550);
    // From here on the events carry the console's own id, which is known only once the window is
    // open.
    const uint32_t id = controller.console()->windowId();
    pushText(id, "m c000");
    pushKey(id, SDL_SCANCODE_RETURN, SDLK_RETURN);
    route(m);
    // Ten passes with 30 ms pauses give the X server about 300 ms to show the window and its text
    // before the capture.
    for (int pass = 0; pass < 10; ++pass) {
        m.debug().pumpMonitor();
        SDL_Delay(30);
    }
    // The capture covers the whole screen, so each window coordinate below needs the window's
    // position added.
    SDL_GetWindowPosition(window, &left, &top);
    const std::string shotPath = std::string(directory) + "/console.ppm";
    ASSERT_EQ(std::system(("xwd -root -silent | convert xwd:- '" + shotPath + "'").c_str()), 0);
    Shot shot;
    ASSERT_TRUE(readPpm(shotPath, shot));
    // These two bounds keep the at() calls that follow inside the picture on the right and at the
    // bottom.
    ASSERT_LE(left + 900, shot.width);
    ASSERT_LE(top + 550, shot.height);
    const uint32_t background = 0x141414, echo = 0x64FF64, output = 0xA0A0FF;
    EXPECT_EQ(shot.at(left + 600, top + 100), background);
    // The typed line and its answer occupy two bands of eight rows, with two blank rows between
    // them. Comparing whole sets demands that the text colour is present and that no third colour,
    // such as a blended edge, appears.
    EXPECT_EQ(coloursIn(shot, left, top + 515, top + 522), (std::set<uint32_t>{background, echo}));
    EXPECT_EQ(coloursIn(shot, left, top + 525, top + 532), (std::set<uint32_t>{background, output}));
    EXPECT_EQ(coloursIn(shot, left, top + 523, top + 524), (std::set<uint32_t>{background}));

    pushText(id, "g");
    pushKey(id, SDL_SCANCODE_RETURN, SDLK_RETURN);
    route(m);
    EXPECT_FALSE(controller.isOpen());
    EXPECT_EQ(m.machine.computer->paused.load(), 0);
    m.machine.session->runFrame();
    // A PAL frame is 312 lines of 63 cycles, 19656 in all, so more than 19000 shows that the
    // processor ran a nearly full frame after the window closed.
    EXPECT_GT(m.machine.session->lastFrameCycles, 19000u);
}

TEST(MonitorWindowOnDisplay, ScreenshotUnderXvfb) {
    for (const char* tool : {"xvfb-run", "Xvfb", "xwd", "convert"})
        if (!onPath(tool)) SKIP_FOR_WANT_OF(std::string(tool) + " (tools/install-deps.sh installs it)");
    ScratchDir scratch;
    // The link is resolved here because inside the shell command /proc/self would refer to another
    // process.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string log = scratch.file("child.log");
    // The timeout ends a hung child after 120 seconds, and both output streams go to the log read
    // below.
    const std::string command = "cd '" + scratch.path().string() + "' && timeout 120 " + xvfbRunCommand("1024x768x24") +
                                " env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy BRINVALE_MONITOR_X_DIR='" +
                                scratch.path().string() + "' '" + self +
                                "' --gtest_also_run_disabled_tests --gtest_filter=MonitorWindowOnDisplay.DISABLED_PushedF12OpensTheConsoleAndGClosesIt > '" +
                                log + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = readWholeFile(log);
    // Without a RUN banner the child never reached its test, which is blamed on the display and
    // skips this one. Once the banner is there, a bad status is a real failure.
    if (output.find("[ RUN      ]") == std::string::npos) SKIP_FOR_WANT_OF("an X server: xvfb-run started none: " + output);
    EXPECT_EQ(status, 0) << output;
    // The count matters as well as the status: a child that skipped its test would exit with 0 but
    // report 0 tests passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
