/*
 * Drives the monitor's console window with made-up SDL events and checks the state it leaves:
 * scrollback, input line, history, scroll offset and selection. OpenConsole opens a console whose
 * callback records each submitted line and returns a preset answer, so these tests need no
 * emulated machine. The font tests read the glyph bitmaps directly, and one compares them with
 * pixels read back from the renderer. The controller tests use a whole MonitorMachine instead and
 * follow the pause count and the monitor's active flag as the window opens, closes or fails to
 * open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "frontend/InputRouter.h"
#include "monitor/ConsoleFont.h"
#include "monitor/MonitorConsole.h"
#include "tests/monitor/MonitorTestSupport.h"

namespace {

// An open console on the offscreen video driver whose command callback answers with a set text.
struct OpenConsole {
    MonitorConsole console;
    // Read by the callback at the moment a line is submitted, so a test sets it before pressing
    // Return.
    std::string answer;
    std::vector<std::string> received;

    explicit OpenConsole(int w = 900, int h = 550) {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        // The callback keeps a pointer to this object, so an OpenConsole must stay where it was
        // built and not be copied or moved.
        opened = console.open(
            "ML Monitor", w, h,
            [this](const std::string& line) {
                received.push_back(line);
                return answer;
            },
            [] { return std::string("> "); });
    }
    ~OpenConsole() {
        // The console member is destroyed after this body has run, when video may already be down,
        // so its window is closed here first. SDL counts subsystem starts, and the quit balances
        // the one in the constructor.
        console.closeIfOpen();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    SDL_Event keyDown(SDL_Keycode key, uint16_t mod = 0) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        // The console ignores events that carry another window's id, so the id is asked for anew
        // with each event.
        event.key.windowID = console.windowId();
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        return event;
    }
    void press(SDL_Keycode key) { console.handleEvent(keyDown(key)); }
    void type(const std::string& text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = console.windowId();
        // The event holds a fixed buffer, 32 bytes in SDL 2 with the closing zero, so longer text
        // would be cut. Split such text over several calls.
        std::snprintf(event.text.text, sizeof event.text.text, "%s", text.c_str());
        console.handleEvent(event);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> lines;
        for (const ConsoleLine& line : console.scrollback) lines.push_back(line.text);
        return lines;
    }

    bool opened = false;
};

// Alpha is left out of the comparison.
bool sameColor(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(MonitorConsole, OpensWithBannerAndSubmitsLines) {
    OpenConsole c;
    ASSERT_TRUE(c.opened) << SDL_GetError();
    EXPECT_EQ(c.texts(), (std::vector<std::string>{"ML Monitor - type 'help' and press Enter", std::string(42, '-')}));
    EXPECT_TRUE(sameColor(c.console.scrollback[0].color, MonitorConsole::kBannerColor));

    // An empty line echoes the prompt alone and stays out of the history.
    c.press(SDLK_RETURN);
    EXPECT_EQ(c.texts().back(), "> ");
    EXPECT_TRUE(c.console.history.empty());
    // The callback still receives the empty line, and its empty answer adds nothing to the
    // scrollback.
    EXPECT_EQ(c.received, std::vector<std::string>{""});

    c.answer = "a\n\nb\n";
    c.type("m c000");
    c.press(SDLK_RETURN);
    const std::vector<std::string> lines = c.texts();
    // The empty line inside the answer is kept, while the newline at its end does not start a
    // further line.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"> m c000", "a", "", "b"}));
    EXPECT_TRUE(sameColor(c.console.scrollback[lines.size() - 4].color, MonitorConsole::kEchoColor));
    EXPECT_TRUE(sameColor(c.console.scrollback.back().color, MonitorConsole::kOutputColor));

    // Colour is chosen line by line: three different error wordings turn red-flagged lines into
    // kErrorColor, and the last line of the same answer stays ordinary output.
    c.answer = "Error: x\nUnable to y\nAssembly error: z\nfine";
    c.type("m c000");
    c.press(SDLK_RETURN);
    const auto& back = c.console.scrollback;
    EXPECT_TRUE(sameColor(back[back.size() - 4].color, MonitorConsole::kErrorColor));
    EXPECT_TRUE(sameColor(back[back.size() - 3].color, MonitorConsole::kErrorColor));
    EXPECT_TRUE(sameColor(back[back.size() - 2].color, MonitorConsole::kErrorColor));
    EXPECT_TRUE(sameColor(back[back.size() - 1].color, MonitorConsole::kOutputColor));
    EXPECT_EQ(back.back().text, "fine");

    // The same line twice is one history entry; Up recalls it, Down past the newest empties the input.
    EXPECT_EQ(c.console.history, std::vector<std::string>{"m c000"});
    c.press(SDLK_UP);
    EXPECT_EQ(c.console.inputLine, "m c000");
    // Recall puts the cursor behind the last of the six characters, ready for typing on.
    EXPECT_EQ(c.console.cursor, 6);
    c.press(SDLK_DOWN);
    EXPECT_EQ(c.console.inputLine, "");

    // Bytes outside 32..126 typed are dropped; shown output bytes outside 32..127 use glyph 127.
    c.type("a\x7f\xc3\xa9z");
    // 0x7F is 127, just past the limit, and the other two bytes are the UTF-8 form of one accented
    // letter, so a and z alone remain.
    EXPECT_EQ(c.console.inputLine, "az");
    c.console.render();
}

TEST(MonitorConsole, EditingKeys) {
    OpenConsole c;
    ASSERT_TRUE(c.opened);
    c.type("abcd");
    // Two steps left from the end put the cursor between b and c. Backspace then takes b before
    // it, and Delete takes c after it without moving it.
    c.press(SDLK_LEFT);
    c.press(SDLK_LEFT);
    c.press(SDLK_BACKSPACE);  // removes b
    EXPECT_EQ(c.console.inputLine, "acd");
    c.press(SDLK_DELETE);  // removes c
    EXPECT_EQ(c.console.inputLine, "ad");
    c.press(SDLK_HOME);
    c.type("x");
    EXPECT_EQ(c.console.inputLine, "xad");
    c.press(SDLK_END);
    // Right at the end of the line has nowhere to go, so y is still appended.
    c.press(SDLK_RIGHT);
    c.type("y");
    EXPECT_EQ(c.console.inputLine, "xady");
    c.console.handleEvent(c.keyDown(SDLK_BACKSPACE, KMOD_LCTRL));  // Ctrl+Backspace acts as Backspace
    EXPECT_EQ(c.console.inputLine, "xad");
    // Events of another window are not this console's.
    SDL_Event other = c.keyDown(SDLK_BACKSPACE);
    other.key.windowID = c.console.windowId() + 100;
    c.console.handleEvent(other);
    EXPECT_EQ(c.console.inputLine, "xad");
    // Escape closes the window, so the fixture's destructor then meets a console that is already
    // closed.
    c.press(SDLK_ESCAPE);
    EXPECT_FALSE(c.console.isOpen());
}

TEST(MonitorConsole, ScrollingKeepsTheOffsetInRange) {
    // Height 415 shows 40 lines: area 390 / 10 + 1.
    OpenConsole c(900, 415);
    ASSERT_TRUE(c.opened);
    EXPECT_EQ(c.console.visibleLineCount(), 40);
    // Counting starts at 2 because the banner already fills two lines. That makes 100 lines, and
    // with 40 visible the offset can reach 60.
    for (int i = 2; i < 100; ++i) c.console.appendLine("line " + std::to_string(i));
    for (int i = 0; i < 10; ++i) c.press(SDLK_PAGEDOWN);
    // scrollOffset counts lines back from the newest. Page Down raises it here, and ten presses
    // stop at the limit of 60.
    EXPECT_EQ(c.console.scrollOffset, 60);
    EXPECT_FALSE(c.console.followOutput);
    c.console.appendLine("new while scrolled back");
    // With 101 lines the limit is now 61, but new output leaves the offset alone while the view is
    // not following.
    EXPECT_EQ(c.console.scrollOffset, 60);
    for (int i = 0; i < 10; ++i) c.press(SDLK_PAGEUP);
    EXPECT_EQ(c.console.scrollOffset, 0);
    // Coming back to offset 0 turns following on again.
    EXPECT_TRUE(c.console.followOutput);
    c.console.appendLine("new at the bottom");
    EXPECT_EQ(c.console.scrollOffset, 0);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = c.console.windowId();
    wheel.wheel.y = -1;
    c.console.handleEvent(wheel);
    // One wheel notch moves three lines, and a negative y raises the offset.
    EXPECT_EQ(c.console.scrollOffset, 3);
    wheel.wheel.y = 1;
    c.console.handleEvent(wheel);
    EXPECT_EQ(c.console.scrollOffset, 0);

    // The newest line is drawn in the band just above the input line.
    const int inputY = 415 - 5 - 10;
    // The input line starts at y 400, so the newest line owns 390 to 399 and the one before it 380
    // to 389. Both edges of the first band are tested, then the first row of the next.
    EXPECT_EQ(c.console.lineAtY(inputY - 1), int(c.console.scrollback.size()) - 1);
    EXPECT_EQ(c.console.lineAtY(inputY - 10), int(c.console.scrollback.size()) - 1);
    EXPECT_EQ(c.console.lineAtY(inputY - 11), int(c.console.scrollback.size()) - 2);
    // Points on the input line or outside the window belong to no scrollback line and give -1.
    EXPECT_EQ(c.console.lineAtY(inputY), -1);
    EXPECT_EQ(c.console.lineAtY(-1), -1);

    // Dragging the thumb to the top shows the oldest lines.
    const SDL_Rect thumb = c.console.scrollbarThumbRect();
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.windowID = c.console.windowId();
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = thumb.x + 2;
    down.button.y = thumb.y + 2;
    c.console.handleEvent(down);
    EXPECT_TRUE(c.console.draggingThumb);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = c.console.windowId();
    // The motion event leaves x at 0, away from the bar, so a drag that has begun follows y alone.
    motion.motion.y = 0;
    c.console.handleEvent(motion);
    // Two more lines were added since the first count, so the top is now at 102 - 40 = 62.
    EXPECT_EQ(c.console.scrollOffset, int(c.console.scrollback.size()) - 40);
    c.console.render();
}

TEST(MonitorConsole, LineSelectionCopiesWholeLines) {
    OpenConsole c;
    ASSERT_TRUE(c.opened);
    c.console.appendLine("first");
    c.console.appendLine("second");
    const int inputY = 550 - 5 - 10;
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.windowID = c.console.windowId();
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 20;
    // The input line starts at y 535, so 530 falls in the band of the newest line and 520, used
    // for the motion, in the one above it.
    down.button.y = inputY - 5;  // "second"
    c.console.handleEvent(down);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = c.console.windowId();
    motion.motion.y = inputY - 15;  // "first"
    c.console.handleEvent(motion);
    EXPECT_TRUE(c.console.hasSelection());
    // The drag went upwards, yet the text comes out oldest line first, with a newline after the
    // last line too.
    EXPECT_EQ(c.console.selectedText(), "first\nsecond\n");
    // Return with a selection copies instead of submitting, and ends the selection.
    c.press(SDLK_RETURN);
    EXPECT_TRUE(c.received.empty());
    EXPECT_FALSE(c.console.hasSelection());
}

TEST(MonitorConsole, FontAndLargeWindowMetrics) {
    const std::array<uint8_t, 768>& font = consoleFont();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(font[size_t(i)], 0) << "space, row " << i;
    // The font holds 96 glyphs of 8 rows for characters 32 to 127. The last one, a block of seven
    // rows, stands in for bytes that cannot be shown.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(font[size_t(95 * 8 + i)], 0x7F);
    EXPECT_EQ(font[95 * 8 + 7], 0);
    for (int glyph = 1; glyph < 95; ++glyph) {
        int bits = 0;
        for (int row = 0; row < 8; ++row) bits |= font[size_t(glyph * 8 + row)];
        EXPECT_NE(bits, 0) << "glyph " << glyph + 32 << " is blank";
    }

    MonitorConsole console;
    struct Case {
        int w, h, glyph, line, margin;
    };
    // The console is never opened here, as the metrics need just width and height. The expected
    // line height is 5/4 of the glyph, 24 giving 30, and the margin is 3/8 of it but at least 5,
    // so 8 gives 5 and 48 gives 18. One pixel of width, 1279 to 1280, doubles the glyph.
    for (const Case& c : {Case{1920, 1080, 24, 30, 9}, Case{1279, 1000, 8, 10, 5}, Case{1280, 640, 16, 20, 6},
                          Case{4000, 3000, 48, 60, 18}}) {
        console.width = c.w;
        console.height = c.h;
        console.updateMetrics();
        EXPECT_EQ(console.glyphWidth, c.glyph) << c.w;
        EXPECT_EQ(console.glyphHeight, c.glyph) << c.w;
        EXPECT_EQ(console.lineHeight, c.line) << c.w;
        EXPECT_EQ(console.margin, c.margin) << c.w;
    }
}

// The rows of a character's glyph that carry ink: the first and the last, or -1 for a blank glyph.
std::pair<int, int> inkRows(char c) {
    const std::array<uint8_t, 768>& font = consoleFont();
    int first = -1;
    int last = -1;
    for (int row = 0; row < 8; ++row) {
        // The index is not checked, so c must lie in 32 to 127.
        if (font[size_t((c - 32) * 8 + row)] == 0) continue;
        if (first < 0) first = row;
        last = row;
    }
    return {first, last};
}

TEST(MonitorConsole, FontLettersStandOnOneBaselineAndDescendersHangBelowIt) {
    // The baseline and the height of small letters are those of x; a p that stops on the baseline
    // reads as an r, a g as a 9.
    const auto [xTop, baseline] = inkRows('x');
    const std::string descending = "gjpqy,;_";
    // The space is skipped because it has no ink and would report -1 for both rows.
    for (char c = '!'; c <= '~'; ++c) {
        const auto [top, bottom] = inkRows(c);
        if (descending.find(c) != std::string::npos) {
            EXPECT_GT(bottom, baseline) << "'" << c << "' does not reach below the baseline";
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
            // Letters and digits must end exactly on the baseline, while other signs may end
            // higher, as a quote or a hyphen does.
            EXPECT_EQ(bottom, baseline) << "'" << c << "' does not stand on the baseline";
        } else {
            EXPECT_LE(bottom, baseline) << "'" << c << "' hangs below the baseline";
        }
    }
    // j is left out although it descends, since its dot rises above the small letters.
    for (char c : std::string("gpqy")) EXPECT_EQ(inkRows(c).first, xTop) << "'" << c << "' is not as tall as x";

    const std::array<uint8_t, 768>& font = consoleFont();
    for (int a = 0; a < 95; ++a) {
        for (int b = a + 1; b < 95; ++b) {
            // Compares every pair of the 95 printable glyphs, so that no two characters can be
            // confused on screen.
            EXPECT_FALSE(std::equal(font.begin() + a * 8, font.begin() + a * 8 + 8, font.begin() + b * 8))
                << "'" << char(a + 32) << "' and '" << char(b + 32) << "' look the same";
        }
    }
}

// Every glyph of every printable character, read back from the console's own drawing, is its font
// bitmap whole at the console's scale, and the rest of its line's band (the gap to the next line)
// stays background: nothing of a glyph is cut by the font's atlas, the glyph box or the line height.
TEST(MonitorConsole, EveryGlyphIsDrawnWholeInItsLine) {
    const std::array<uint8_t, 768>& font = consoleFont();
    for (const SDL_Point size : {SDL_Point{900, 550}, SDL_Point{1920, 1080}}) {
        OpenConsole c(size.x, size.y);
        ASSERT_TRUE(c.opened) << SDL_GetError();
        MonitorConsole& console = c.console;
        // The three lines hold 32, 32 and 31 characters, together each code from 32 to 126 once.
        const std::vector<std::string> lines = {
            " !\"#$%&'()*+,-./0123456789:;<=>?", "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_", "`abcdefghijklmnopqrstuvwxyz{|}~"};
        for (const std::string& line : lines) console.appendLine(line);
        console.drawFrame();
        std::vector<uint32_t> pixels(size_t(size.x) * size_t(size.y));
        // SDL does not keep the back buffer's contents dependable after a present, so the pixels
        // are read straight after drawing. The pitch is four bytes a pixel with no padding,
        // matching the vector.
        ASSERT_EQ(SDL_RenderReadPixels(console.sdlRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                       size.x * 4),
                  0)
            << SDL_GetError();
        const auto rgb = [](SDL_Color color) { return uint32_t(color.r) << 16 | uint32_t(color.g) << 8 | color.b; };
        const uint32_t ink = rgb(MonitorConsole::kOutputColor);
        const uint32_t background = rgb(MonitorConsole::kBackgroundColor);
        // The newest line sits right above the input line, the others above it.
        const int inputTop = size.y - console.margin - console.lineHeight;
        for (size_t index = 0; index < lines.size(); ++index) {
            // At 900 x 550 the input line starts at 535, so the three lines start at 505, 515 and
            // 525.
            const int top = inputTop - console.lineHeight * int(lines.size() - index);
            for (size_t column = 0; column < lines[index].size(); ++column) {
                const char c = lines[index][column];
                const int left = console.margin + console.glyphWidth * int(column);
                int wrong = 0;
                std::string first;
                for (int y = top; y < top + console.lineHeight; ++y) {
                    for (int x = left; x < left + console.glyphWidth; ++x) {
                        const int row = (y - top) * 8 / console.glyphHeight;
                        const int bit = 7 - (x - left) * 8 / console.glyphWidth;
                        // Maps a screen pixel back to its font bit, with bit 7 leftmost. At a
                        // glyph size of 24 and a line height of 30, offsets 24 to 29 give rows 8
                        // and 9, which must be background. The row test has to come first, or the
                        // index would run into the next glyph.
                        const bool set = row < 8 && (font[size_t((c - 32) * 8 + row)] >> bit & 1) != 0;
                        const uint32_t seen = pixels[size_t(y) * size_t(size.x) + size_t(x)] & 0xFFFFFF;
                        if (seen == (set ? ink : background)) continue;
                        // Mismatches are counted and the first position kept, so a bad glyph gives
                        // one message instead of one per pixel.
                        if (wrong++ == 0) first = "row " + std::to_string(y - top) + ", column " + std::to_string(x - left);
                    }
                }
                EXPECT_EQ(wrong, 0) << "'" << c << "' at " << size.x << " x " << size.y << ": " << wrong
                                    << " pixels differ from its glyph, first at " << first;
            }
        }
    }
}

// ---- The controller with the machine's monitor ----

SDL_Event keyEvent(uint32_t type, SDL_Scancode scancode, SDL_Keycode key, uint32_t window) {
    SDL_Event event{};
    event.type = type;
    event.key.windowID = window;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = key;
    return event;
}

TEST(MonitorController, F12TogglesAndGClosesWhileHandlingEnter) {
    MonitorMachine m;
    InputRouter& router = *m.parts().inputRouter;
    MonitorController& controller = *m.debug().controller();
    // Window id 0 is not the console's, so the same event stands for F12 pressed elsewhere, both
    // to open and to close.
    const SDL_Event f12 = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F12, SDLK_F12, 0);
    EXPECT_TRUE(router.handleEvent(f12));
    ASSERT_TRUE(controller.isOpen()) << SDL_GetError();
    EXPECT_EQ(m.machine.computer->paused.load(), 1);
    EXPECT_TRUE(m.monitor().active);
    EXPECT_TRUE(router.handleEvent(f12));
    EXPECT_FALSE(controller.isOpen());
    EXPECT_EQ(m.machine.computer->paused.load(), 0);

    EXPECT_TRUE(router.handleEvent(f12));
    MonitorConsole& console = *controller.console();
    const uint32_t id = console.windowId();
    // Keys go to the console and not to the C64, even ones it ignores; mouse events go on.
    EXPECT_TRUE(controller.handleEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F5, SDLK_F5, id)));
    EXPECT_TRUE(controller.handleEvent(keyEvent(SDL_KEYUP, SDL_SCANCODE_F5, SDLK_F5, id)));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = id;
    // False means the event was not consumed and may go on to other handlers.
    EXPECT_FALSE(controller.handleEvent(wheel));

    // A breakpoint hit while open shows at once.
    m.monitor().addBreakpoint(0x1234);
    EXPECT_TRUE(m.debug().checkBreakpoint(0x1234));
    EXPECT_EQ(console.scrollback.back().text, ">>> Breakpoint hit at $1234");

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = id;
    std::snprintf(text.text.text, sizeof text.text.text, "g");
    EXPECT_TRUE(router.handleEvent(text));
    // The g command closes the window while the console is still handling this very Return, and
    // the router must come through that. The id was copied earlier, so nothing asks the closed
    // console for it.
    EXPECT_TRUE(router.handleEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, id)));
    EXPECT_FALSE(controller.isOpen());
    EXPECT_FALSE(m.monitor().active);
    EXPECT_EQ(m.machine.computer->paused.load(), 0);
    m.machine.session->runFrame();
    // The cycle count shows that the processor really runs again, beyond the pause count reading
    // zero.
    EXPECT_GT(m.machine.session->lastFrameCycles, 19000u);
}

TEST(MonitorController, CloseButtonReleasesThePauseAndKeepsTheMonitorActive) {
    MonitorMachine m;
    MonitorController& controller = *m.debug().controller();
    controller.open();
    ASSERT_TRUE(controller.isOpen());
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = controller.console()->windowId();
    EXPECT_FALSE(controller.handleEvent(close));
    EXPECT_FALSE(controller.isOpen());
    EXPECT_EQ(m.machine.computer->paused.load(), 0);
    // This is where the close button differs from g: the pause is released but the monitor stays
    // active.
    EXPECT_TRUE(m.monitor().active);

    // "q" typed, then the next pass of the run loop closes the window.
    controller.open();
    m.run("q");
    // q only asks for the close, and the window stays until pumpMonitor carries it out.
    EXPECT_TRUE(controller.isOpen());
    m.debug().pumpMonitor();
    EXPECT_FALSE(controller.isOpen());
    EXPECT_EQ(m.machine.computer->paused.load(), 0);
}

TEST(MonitorController, ConsoleThatCannotBeCreatedLeavesTheMachineRunning) {
    MonitorMachine m;
    MonitorController& controller = *m.debug().controller();
    // The console object must exist before F12 so that its window can be made to fail.
    controller.ensureConsole();
    controller.console()->refuseWindowForTesting = true;
    testing::internal::CaptureStderr();
    // F12 counts as handled even though no window could be opened.
    EXPECT_TRUE(m.parts().inputRouter->handleEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F12, SDLK_F12, 0)));
    const std::string err = testing::internal::GetCapturedStderr();
    // The failure is reported in exactly one line, and neither a pause nor the active flag is left
    // behind, which would freeze the machine with no window to release it.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("Error: could not open the monitor window", 0), 0u) << err;
    EXPECT_FALSE(controller.isOpen());
    EXPECT_FALSE(m.monitor().active);
    EXPECT_EQ(m.machine.computer->paused.load(), 0);
    m.machine.session->runFrame();
    EXPECT_GT(m.machine.session->lastFrameCycles, 19000u);
}

}  // namespace
