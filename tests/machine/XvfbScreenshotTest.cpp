#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/machine/MachineTestSupport.h"
#include "tests/machine/ProgramTestSupport.h"
#include "tests/machine/ScreenshotSupport.h"
#include "tests/support/CrtWriter.h"
#include "tests/support/XvfbRun.h"
#include "tests/support/Prerequisite.h"

namespace fs = std::filesystem;

namespace {

// The menu bar above the picture and the status strip below it (one line: no drive, no tape) are
// each a line of Dear ImGui's 13-pixel font with 3 pixels of padding above and below.
constexpr int kBarPixels = 19;

// Share of sampled frame pixels whose colour in the screenshot equals the headless front buffer,
// with the picture found as the bounding box of non-black screen pixels less the two bars.
double matchShare(const Picture& shot, const IO& io, std::string& why) {
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.at(x, y) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) {
        why = "screen is black";
        return 0.0;
    }
    top += kBarPixels;
    bottom -= kBarPixels;
    const double width = right - left + 1, height = bottom - top + 1;
    why = "picture " + std::to_string(int(width)) + "x" + std::to_string(int(height)) + " at " +
          std::to_string(left) + "," + std::to_string(top);
    if (std::abs(width / height - double(io.frameWidth) / io.frameHeight) > 0.02) return 0.0;
    int samples = 0, matches = 0;
    for (int fy = 0; fy < io.frameHeight; fy += 3) {
        for (int fx = 0; fx < io.frameWidth; fx += 3) {
            const int sx = left + int((fx + 0.5) * width / io.frameWidth);
            const int sy = top + int((fy + 0.5) * height / io.frameHeight);
            const uint32_t expected = io.frontPixels()[size_t(fy) * size_t(io.frameWidth) + size_t(fx)] & 0xFFFFFF;
            ++samples;
            if (shot.at(sx, sy) == expected) ++matches;
        }
    }
    return double(matches) / samples;
}

// Why the X display check cannot run here, or empty.
std::string xvfbCheckMissing(const fs::path& binary) {
    if (!fs::exists(binary)) return "the emulator, not built at " + binary.string();
    for (const char* tool : {"xvfb-run", "Xvfb", "xwd", "convert"})
        if (!onPath(tool)) return std::string(tool) + " (tools/install-deps.sh installs it)";
    return {};
}

// A fresh working directory whose "commodore.cfg" names the free ROMs; empty when none could be made.
fs::path freeRomsRunDirectory() {
    char pattern[] = "/tmp/brinvale-xvfb-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return {};
    const fs::path dir = pattern;
    std::ofstream(dir / "commodore.cfg") << "c64.Video.MODE=PAL\n"
                                         << "c64.Kernal.ROM=" << BootedMachine::romPath("kernal_generic.rom") << "\n"
                                         << "c64.BASIC.ROM=" << BootedMachine::romPath("basic_generic.rom") << "\n"
                                         << "c64.CHAR.ROM=" << BootedMachine::romPath("chargen_openroms.rom") << "\n";
    return dir;
}

TEST(XvfbScreenshot, WindowShowsTheBootedPictureLetterboxed) {
    const fs::path binary = fs::path(BRINVALE_BINARY_DIR) / "emulator";
    const std::string missing = xvfbCheckMissing(binary);
    if (!missing.empty()) SKIP_FOR_WANT_OF(missing);

    BootedMachine reference("PAL");
    ASSERT_GT(reference.bootToReady(), 0);
    for (int i = 0; i < 3; ++i) reference.session->runFrame();
    const IO& io = *reference.parts().io;

    const fs::path dir = freeRomsRunDirectory();
    ASSERT_FALSE(dir.empty());
    // The emulator runs paced in real time on the X server; screenshots after about 4 and 10 seconds.
    std::ofstream(dir / "shoot.sh") << "cd '" << dir.string() << "'\n"
                                    << "env -u XDG_CONFIG_HOME HOME=\"$PWD\" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy '"
                                    << binary.string() << "' > emulator.log 2>&1 &\n"
                                    << "pid=$!\n"
                                    << "for t in 4 6; do sleep $t; xwd -root -silent > shot.xwd && "
                                       "convert shot.xwd shot$t.ppm; done\n"
                                    << "kill $pid; wait $pid\n";
    const std::string command = "timeout 60 " + xvfbRunCommand("1024x768x24") + " sh '" +
                                (dir / "shoot.sh").string() + "' > '" + (dir / "xvfb.log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    if (!fs::exists(dir / "shot4.ppm")) {
        fs::remove_all(dir);
        SKIP_FOR_WANT_OF("an X server: no screenshot could be taken under xvfb-run (status " + std::to_string(status) + ")");
    }
    double best = 0.0;
    std::string why;
    for (const char* name : {"shot4.ppm", "shot6.ppm"}) {
        Picture shot;
        if (!readPpm(dir / name, shot)) continue;
        std::string detail;
        const double share = matchShare(shot, io, detail);
        if (share >= best) {
            best = share;
            why = detail;
        }
    }
    fs::remove_all(dir);
    EXPECT_GE(best, 0.97) << why;
}

// One run of the real program under xvfb-run with `arguments`, in the run directory `dir`:
// screenshots each second until the picture's bottom rows (border only, above the status strip)
// show `rgb`, within a generous bound. The last screenshot, the bounding box of the picture (the
// window's non-black pixels less the bars) and the program's output come back; false when no
// screenshot could be taken.
struct BorderShot {
    Picture shot;
    int top = -1, bottom = -1, left = -1, right = -1;
    std::string log;
    int status = 0;
};

bool shootUntilBorderShows(const fs::path& dir, const fs::path& binary, const std::string& arguments, uint32_t rgb,
                           BorderShot& result) {
    char colour[8];
    std::snprintf(colour, sizeof colour, "%06X", rgb);
    std::ofstream(dir / "shoot.sh") << "cd '" << dir.string() << "'\n"
                                    << "env -u XDG_CONFIG_HOME HOME=\"$PWD\" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy '"
                                    << binary.string() << "' "
                                    << arguments << " > emulator.log 2>&1 &\n"
                                    << "pid=$!\n"
                                    << "for t in $(seq 1 40); do sleep 1; xwd -root -silent > shot.xwd && "
                                       "convert shot.xwd shot.ppm && "
                                       "convert shot.ppm -trim +repage -gravity South -crop x4+0+"
                                    << kBarPixels << " +repage -format %c histogram:info:- "
                                       "| grep -qi '#"
                                    << colour << "' && break; done\n"
                                    << "kill $pid; wait $pid\n";
    const std::string command = "timeout 90 " + xvfbRunCommand("1024x768x24") + " sh '" +
                                (dir / "shoot.sh").string() + "' > '" + (dir / "xvfb.log").string() + "' 2>&1";
    result.status = std::system(command.c_str());
    const bool shot = readPpm(dir / "shot.ppm", result.shot);
    std::ifstream logFile(dir / "emulator.log");
    result.log.assign(std::istreambuf_iterator<char>(logFile), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    if (!shot) return false;
    const Picture& p = result.shot;
    result.top = p.height;
    result.left = p.width;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y) != 0) {
                result.top = std::min(result.top, y);
                result.bottom = y;
                result.left = std::min(result.left, x);
                result.right = std::max(result.right, x);
            }
    if (result.bottom >= 0) {
        result.top += kBarPixels;
        result.bottom -= kBarPixels;
    }
    return true;
}

// The real program started with a program on its command line: the program's POKE turns the border
// red in the window; the free ROMs' start-up banner has red of its own, so the bottom rows decide.
TEST(XvfbScreenshot, ProgramOnTheCommandLineTurnsTheBorderRed) {
    const fs::path binary = fs::path(BRINVALE_BINARY_DIR) / "emulator";
    const std::string missing = xvfbCheckMissing(binary);
    if (!missing.empty()) SKIP_FOR_WANT_OF(missing);

    const fs::path dir = freeRomsRunDirectory();
    ASSERT_FALSE(dir.empty());
    const std::vector<uint8_t> demo = program_images::demoPrg();
    std::ofstream(dir / "demo.prg", std::ios::binary).write(reinterpret_cast<const char*>(demo.data()), long(demo.size()));
    BorderShot result;
    if (!shootUntilBorderShows(dir, binary, "--program demo.prg", 0xAB3126u, result)) {
        SKIP_FOR_WANT_OF("an X server: no screenshot could be taken under xvfb-run (status " +
                         std::to_string(result.status) + ")");
    }
    // The lowest non-black row of the screen is border; sample its middle.
    ASSERT_GE(result.bottom, 0) << "screen is black; " << result.log;
    EXPECT_EQ(result.shot.at((result.left + result.right) / 2, result.bottom - 2), 0xAB3126u) << result.log;
}

// The real program started with an 8K cartridge (tests/machine/asm/cart8k.asm) on its command line:
// the KERNAL starts the cartridge, which paints a red border around a green screen.
TEST(XvfbScreenshot, CartridgeOnTheCommandLineShowsItsColours) {
    const fs::path binary = fs::path(BRINVALE_BINARY_DIR) / "emulator";
    const std::string missing = xvfbCheckMissing(binary);
    if (!missing.empty()) SKIP_FOR_WANT_OF(missing);
    std::ifstream assembled(std::string(BRINVALE_ASM_DIR) + "/cart8k.prg", std::ios::binary);
    std::vector<uint8_t> code((std::istreambuf_iterator<char>(assembled)), std::istreambuf_iterator<char>());
    ASSERT_EQ(code.size(), 8194u);
    code.erase(code.begin(), code.begin() + 2);  // the load address

    const fs::path dir = freeRomsRunDirectory();
    ASSERT_FALSE(dir.empty());
    CrtWriter().chip(0, 0x8000, code).writeTo((dir / "cart8k.crt").string());
    const uint32_t red = IO::paletteRgb()[2], green = IO::paletteRgb()[5];
    BorderShot result;
    if (!shootUntilBorderShows(dir, binary, "--cartridge cart8k.crt", red, result)) {
        SKIP_FOR_WANT_OF("an X server: no screenshot could be taken under xvfb-run (status " +
                         std::to_string(result.status) + ")");
    }
    ASSERT_GE(result.bottom, 0) << "screen is black; " << result.log;
    const int middle = (result.left + result.right) / 2;
    EXPECT_EQ(result.shot.at(middle, result.bottom - 2), red) << result.log;
    EXPECT_EQ(result.shot.at(middle, (result.top + result.bottom) / 2), green) << result.log;
}

}  // namespace
