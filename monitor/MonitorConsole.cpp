/*
 * Runs a text console in its own SDL window: it edits an input line, hands it to a callback on
 * Enter and lists the returned text in a scroll-back. Events come in through handleEvent, which
 * changes the editor, scroll or selection state; render then draws a whole frame from that state.
 * Scrolling is held as scrollOffset, the number of newest lines hidden below the view, while the
 * selection is held as scroll-back indices. The geometry follows from the window size through
 * updateMetrics, so drawing, hit testing and the scroll bar agree only while those metrics are
 * current. Nothing is handled or drawn until open succeeds.
 */
#include "monitor/MonitorConsole.h"

#include <algorithm>

#include "monitor/ConsoleFont.h"

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Each output line is judged alone and by case, so a line that follows an "Error" line without
// such a start gets the normal colour.
SDL_Color outputColor(const std::string& line) {
    if (startsWith(line, "Error") || startsWith(line, "Unable") || startsWith(line, "Assembly error"))
        return MonitorConsole::kErrorColor;
    return MonitorConsole::kOutputColor;
}

}  // namespace

MonitorConsole::~MonitorConsole() {
    if (isOpen_) close();
}

bool MonitorConsole::open(const std::string& title, int w, int h, CommandCallback command, PromptCallback prompt) {
    if (isOpen_) return true;
    width = w;
    height = h;
    commandCallback = std::move(command);
    promptCallback = std::move(prompt);
    if (refuseWindowForTesting) {
        SDL_SetError("window creation refused");
        return false;
    }
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (window == nullptr) return false;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // As the main window does: without acceleration the software renderer draws the same.
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) {
        // The window has to go here: isOpen_ is still false, so the destructor would not call
        // close for it.
        SDL_DestroyWindow(window);
        window = nullptr;
        return false;
    }
    // The texture belongs to the renderer and so is made after it. If it cannot be made the
    // console still opens, and drawText then draws nothing.
    buildFontTexture();
    updateMetrics();
    isOpen_ = true;
    scrollback.clear();
    inputLine.clear();
    cursor = 0;
    scrollOffset = 0;
    // The history survives a close and reopen. An index one past its last entry stands for the
    // new, empty line, so the first Up brings back the newest entry.
    historyIndex = int(history.size());
    SDL_StartTextInput();
    appendColoredLine("ML Monitor - type 'help' and press Enter", kBannerColor);
    appendColoredLine(std::string(42, '-'), kBannerColor);
    return true;
}

void MonitorConsole::close() {
    SDL_StopTextInput();
    // The texture goes before its renderer, because SDL_DestroyRenderer also frees the renderer's
    // textures and the pointer would then dangle.
    if (fontTexture != nullptr) SDL_DestroyTexture(fontTexture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    fontTexture = nullptr;
    renderer = nullptr;
    window = nullptr;
    isOpen_ = false;
}

// Lays 96 glyphs side by side in a strip 768 pixels wide and 8 high, glyph n starting at x = 8n.
// drawText relies on this layout to find a character.
void MonitorConsole::buildFontTexture() {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 768, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    const std::array<uint8_t, 768>& font = consoleFont();
    SDL_LockSurface(surface);
    for (int glyph = 0; glyph < 96; ++glyph) {
        for (int row = 0; row < 8; ++row) {
            // The pitch counts bytes and may include padding, so the row is found in bytes before
            // the cast to pixels.
            auto* pixels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + row * surface->pitch);
            const uint8_t bits = font[size_t(glyph * 8 + row)];
            // Bit 7 is the leftmost pixel, so a row of $80 lights column 0 alone. Lit pixels are
            // opaque white so that the colour modulation in drawText can tint them; the others are
            // fully transparent and let the background or selection bar show.
            for (int column = 0; column < 8; ++column)
                pixels[glyph * 8 + column] = (bits >> (7 - column)) & 1 ? 0xFFFFFFFFu : 0x00FFFFFFu;
        }
    }
    SDL_UnlockSurface(surface);
    fontTexture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    if (fontTexture != nullptr) SDL_SetTextureBlendMode(fontTexture, SDL_BLENDMODE_BLEND);
}

void MonitorConsole::updateMetrics() {
    // Large windows scale by whole steps to keep the pixels square: 1920 x 1080 gives min(3, 3, 6)
    // = 3, so glyphs of 24, lines of 30 and a margin of 9.
    if (width >= 1280 && height >= 640) {
        const int scale = std::min({width / 640, height / 320, 6});
        glyphWidth = glyphHeight = 8 * scale;
        lineHeight = 10 * scale;
        margin = 3 * scale;
    } else {
        glyphWidth = glyphHeight = 8;
        lineHeight = 10;
        margin = 5;
    }
}

// At offset 0 the view stays on the newest line by itself. After a scroll clampScroll has cleared
// followOutput, so new output does not pull the reader back down. Adding at the end leaves the
// indices of a selection valid.
void MonitorConsole::appendColoredLine(const std::string& text, SDL_Color color) {
    scrollback.push_back({text, color});
    if (scrollOffset == 0)
        followOutput = true;
    else if (followOutput)
        scrollOffset = 0;
}

// ---- Editing ----

void MonitorConsole::insertChar(char c) {
    // cursor and inputLine are public and can be set apart from each other, so the cursor is
    // brought into range before it is used as an iterator offset.
    cursor = std::clamp(cursor, 0, int(inputLine.size()));
    inputLine.insert(inputLine.begin() + cursor, c);
    ++cursor;
}

void MonitorConsole::backspace() {
    cursor = std::clamp(cursor, 0, int(inputLine.size()));
    if (cursor >= 1) {
        inputLine.erase(size_t(cursor - 1), 1);
        --cursor;
    }
}

void MonitorConsole::deleteForward() {
    if (cursor >= 0 && cursor < int(inputLine.size())) inputLine.erase(size_t(cursor), 1);
}

void MonitorConsole::submitLine() {
    // Echoed before the callback runs, so that the command's output lands below it.
    appendColoredLine(promptText() + inputLine, kEchoColor);
    // Blank lines and an immediate repeat are not recorded, but a, b, a keeps all three. A blank
    // line is still passed to the callback.
    if (!inputLine.empty() && (history.empty() || history.back() != inputLine)) history.push_back(inputLine);
    historyIndex = int(history.size());
    if (commandCallback) {
        const std::string output = commandCallback(inputLine);
        size_t begin = 0;
        // Splits at newlines: "a\n\nb" gives three lines, the middle one empty, and a final
        // newline adds no blank line.
        while (begin < output.size()) {
            size_t end = output.find('\n', begin);
            if (end == std::string::npos) end = output.size();
            const std::string line = output.substr(begin, end - begin);
            appendColoredLine(line, outputColor(line));
            begin = end + 1;
        }
    }
    // Cleared only now, because the callback was given a reference to inputLine itself.
    inputLine.clear();
    scrollOffset = 0;
    cursor = 0;
}

// ---- Scrolling and selection ----

int MonitorConsole::visibleLineCount() const { return std::max(0, area() / lineHeight + 1); }

// The largest offset still fills the view. At the default height of 550, area() is 525 and 53
// lines show, so 100 lines allow offsets 0 to 47.
void MonitorConsole::clampScroll() {
    const int maximum = std::max(0, int(scrollback.size()) - visibleLineCount());
    scrollOffset = std::clamp(scrollOffset, 0, maximum);
    followOutput = scrollOffset == 0;
}

// Gives indices, both ends included, or -1 for both when there are no lines.
void MonitorConsole::visibleRange(int& first, int& last) const {
    const int count = int(scrollback.size());
    if (count == 0) {
        first = last = -1;
        return;
    }
    last = std::clamp(count - scrollOffset - 1, 0, count - 1);
    first = std::max(0, last - area() / lineHeight);
}

int MonitorConsole::lineAtY(int y) const {
    if (y < 0 || y >= inputY()) return -1;
    const int count = int(scrollback.size());
    // Counts whole rows up from the input line. With inputY() at 535, y from 525 to 534 is the
    // newest shown line and y = 524 the one above it.
    const int index = count - 1 - scrollOffset - (inputY() - 1 - y) / lineHeight;
    return index >= 0 && index < count ? index : -1;
}

// The upper bound turns down indices left over from a longer scroll-back, so selectedText and
// drawFrame can rely on the range.
bool MonitorConsole::hasSelection() const {
    return selectionStart >= 0 && selectionStart <= selectionEnd && selectionEnd < int(scrollback.size());
}

std::string MonitorConsole::selectedText() const {
    std::string text;
    if (!hasSelection()) return text;
    for (int i = selectionStart; i <= selectionEnd; ++i) text += scrollback[size_t(i)].text + "\n";
    return text;
}

// The thumb's height is the visible share of the track, at least 16 pixels, and its place runs
// opposite to the offset. With 106 lines, 53 of them visible, and a track of 523, the thumb is 261
// high; offset 0 puts it at y = 264, the bottom, and offset 53 at y = 2.
SDL_Rect MonitorConsole::scrollbarThumbRect() const {
    const int count = int(scrollback.size());
    const int visible = visibleLineCount();
    const int track = std::max(0, area() - 2);
    if (area() >= 3 && visible < count) {
        const int thumb = std::max(16, int(double(visible) / count * track));
        const int y = 2 + int((1.0 - double(scrollOffset) / (count - visible)) * (track - thumb));
        return SDL_Rect{width - 12, y, 10, thumb};
    }
    return SDL_Rect{width - 12, 2, 10, track};
}

// The inverse of scrollbarThumbRect, with y as the wanted centre of the thumb. In that method's
// example a top of 133 is half way, so 0.5 * 53 + 0.5 gives offset 27.
void MonitorConsole::scrollToThumb(int y) {
    const int count = int(scrollback.size());
    const int visible = visibleLineCount();
    const int thumb = scrollbarThumbRect().h;
    // Leaves when there is nothing to scroll, and keeps the divisor area() - thumb - 2 at 1 or
    // more.
    if (visible >= count || area() <= 2 || area() - thumb < 3) return;
    const int top = std::min(std::max(2, y - thumb / 2), area() - thumb);
    scrollOffset = int((1.0 - double(top - 2) / (area() - thumb - 2)) * (count - visible) + 0.5);
    clampScroll();
}

// ---- Events ----

void MonitorConsole::copyToClipboard(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

// Each newline runs the line gathered so far, together with what was already typed, as if Enter
// were pressed. Text after the last newline stays in the editor. Carriage returns, tabs and bytes
// outside printable ASCII are dropped.
void MonitorConsole::paste() {
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\r') continue;
        if (*c == '\n') {
            submitLine();
            clearSelection();
        } else if (*c >= 32 && *c <= 126) {
            insertChar(*c);
        }
    }
    // SDL allocates the clipboard copy, so it goes back through SDL_free.
    SDL_free(text);
}

// Deals with editing keys and shortcuts only; printable characters arrive as SDL_TEXTINPUT, and
// inserting them here as well would double them.
void MonitorConsole::handleKey(const SDL_KeyboardEvent& key) {
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    if (ctrl && key.keysym.sym == SDLK_v) {
        paste();
        return;
    }
    if (ctrl && key.keysym.sym == SDLK_c) {
        copyToClipboard(hasSelection() ? selectedText() : inputLine);
        return;
    }
    switch (key.keysym.sym) {
        case SDLK_BACKSPACE: backspace(); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // With lines selected, Enter copies them and leaves the input line unsent; a second
            // Enter submits it.
            if (hasSelection()) {
                copyToClipboard(selectedText());
            } else {
                submitLine();
            }
            clearSelection();
            break;
        case SDLK_ESCAPE: close(); break;
        case SDLK_DELETE: deleteForward(); break;
        case SDLK_HOME: cursor = 0; break;
        case SDLK_END: cursor = int(inputLine.size()); break;
        case SDLK_LEFT:
            if (cursor > 0) --cursor;
            break;
        case SDLK_RIGHT:
            if (cursor < int(inputLine.size())) ++cursor;
            break;
        case SDLK_UP:
            if (historyIndex >= 1) {
                --historyIndex;
                // This is a copy, so editing a recalled line does not change the history.
                inputLine = history[size_t(historyIndex)];
                cursor = int(inputLine.size());
            }
            break;
        case SDLK_DOWN:
            if (historyIndex < int(history.size())) {
                ++historyIndex;
                // Stepping past the newest entry gives an empty line again.
                inputLine = historyIndex == int(history.size()) ? std::string() : history[size_t(historyIndex)];
                cursor = int(inputLine.size());
            }
            break;
        case SDLK_PAGEUP:
            scrollOffset -= 10;
            clampScroll();
            break;
        case SDLK_PAGEDOWN:
            scrollOffset += 10;
            clampScroll();
            break;
        default: break;
    }
}

void MonitorConsole::handleMouseDown(int x, int y) {
    const SDL_Rect thumb = scrollbarThumbRect();
    // The thumb lies inside the track, so it has to be tested first. dragOffset remembers where it
    // was gripped.
    if (x >= thumb.x && x < thumb.x + thumb.w && y >= thumb.y && y < thumb.y + thumb.h) {
        draggingThumb = true;
        dragOffset = y - thumb.y;
        return;
    }
    if (x >= width - 12 && x < width - 2 && y >= 2 && y < 2 + std::max(0, area() - 2)) {
        scrollToThumb(y);
        draggingThumb = true;
        // scrollToThumb has centred the thumb on the pointer, so the drag goes on from its middle.
        dragOffset = scrollbarThumbRect().h / 2;
        return;
    }
    const int line = lineAtY(y);
    if (line < 0) {
        clearSelection();
        return;
    }
    selecting = true;
    selectionAnchor = selectionStart = selectionEnd = line;
}

void MonitorConsole::handleMouseMotion(int y) {
    if (draggingThumb) {
        // scrollToThumb wants a centre, so half the height is added and the grip taken off; the
        // thumb's top then follows at y - dragOffset without a jump.
        scrollToThumb(y + scrollbarThumbRect().h / 2 - dragOffset);
        return;
    }
    if (!selecting) return;
    int line = lineAtY(y);
    if (line < 0) {
        int first = -1;
        int last = -1;
        visibleRange(first, last);
        // Off the lines, the upper half picks the first visible line and the rest the last, so a
        // drag past an edge still extends the selection.
        line = y < 0 || (y < inputY() && y < (inputY() - lineHeight) / 2) ? first : last;
    }
    if (line < 0 || selectionAnchor < 0 || scrollback.empty()) return;
    // The anchor stays put, so dragging works in both directions and start never passes end.
    selectionStart = std::min(selectionAnchor, line);
    selectionEnd = std::max(selectionAnchor, line);
}

void MonitorConsole::handleEvent(const SDL_Event& event) {
    if (!isOpen_) return;
    // SDL has one event queue for all windows, so each case compares the window ID before it acts.
    const uint32_t id = windowId();
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.windowID != id) return;
            if (event.window.event == SDL_WINDOWEVENT_RESIZED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
                SDL_GetWindowSize(window, &width, &height);
                // The metrics come first, because clampScroll works with the new line height.
                updateMetrics();
                clampScroll();
            } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                close();
            }
            break;
        case SDL_TEXTINPUT:
            if (event.text.windowID != id) return;
            for (const char* c = event.text.text; *c != '\0'; ++c) {
                if (*c >= 32 && *c <= 126) insertChar(*c);
            }
            break;
        case SDL_KEYDOWN:
            if (event.key.windowID != id) return;
            handleKey(event.key);
            break;
        case SDL_MOUSEWHEEL:
            if (event.wheel.windowID != id) return;
            if (event.wheel.y > 0) scrollOffset -= 3;
            if (event.wheel.y < 0) scrollOffset += 3;
            clampScroll();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.windowID != id || event.button.button != SDL_BUTTON_LEFT) return;
            handleMouseDown(event.button.x, event.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.windowID != id || event.button.button != SDL_BUTTON_LEFT) return;
            selecting = false;
            draggingThumb = false;
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.windowID != id) return;
            handleMouseMotion(event.motion.y);
            break;
        default: break;
    }
}

// ---- Drawing ----

void MonitorConsole::fillRect(const SDL_Rect& rect, SDL_Color color) {
    SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, 255);
    SDL_RenderFillRect(renderer, &rect);
}

void MonitorConsole::drawText(int x, int y, const std::string& text, SDL_Color color) {
    if (fontTexture == nullptr) return;
    SDL_SetTextureColorMod(fontTexture, color.r, color.g, color.b);
    for (const char ch : text) {
        const unsigned c = static_cast<unsigned char>(ch);
        if (x >= width) break;  // past the right edge nothing shows
        // Maps a code to its x in the font strip: "A" is 65, so (65 - 32) * 8 = 264. Codes outside
        // 32 to 127 take the last glyph, at 760.
        const int column = c < 32 || c > 127 ? 760 : int(c - 32) * 8;
        const SDL_Rect source{column, 0, 8, 8};
        const SDL_Rect target{x, y, glyphWidth, glyphHeight};
        SDL_RenderCopy(renderer, fontTexture, &source, &target);
        x += glyphWidth;
    }
}

void MonitorConsole::render() {
    if (!isOpen_) return;
    drawFrame();
    SDL_RenderPresent(renderer);
}

void MonitorConsole::drawFrame() {
    if (!isOpen_) return;
    SDL_SetRenderDrawColor(renderer, kBackgroundColor.r, kBackgroundColor.g, kBackgroundColor.b, 255);
    SDL_RenderClear(renderer);

    const std::string prompt = promptText();
    const int baseY = inputY();
    drawText(margin, baseY, prompt, kEchoColor);
    drawText(margin + glyphWidth * int(prompt.size()), baseY, inputLine, kOutputColor);
    // Shown for 500 ms and hidden for 500 ms. It is painted after the input text, so it covers the
    // character under it while shown.
    if ((SDL_GetTicks() / 500) % 2 == 0)
        fillRect(SDL_Rect{margin + glyphWidth * int(prompt.size() + size_t(cursor)), baseY, glyphWidth, glyphHeight},
                 kCursorColor);

    const int count = int(scrollback.size());
    const bool selection = hasSelection();
    int y = baseY - lineHeight;
    // Goes upward from the newest line in view and stops at the oldest line or the top edge.
    for (int index = count - scrollOffset - 1; index >= 0 && y >= 0; --index, y -= lineHeight) {
        // The bar is filled before the text, which would otherwise be hidden, and ends short of
        // the scroll bar.
        if (selection && index >= selectionStart && index <= selectionEnd)
            fillRect(SDL_Rect{margin - 2, y - 1, width - 2 * margin - 12, lineHeight}, kSelectionColor);
        const ConsoleLine& line = scrollback[size_t(index)];
        drawText(margin, y, line.text, line.color);
    }

    // The bar appears only when some lines do not fit, and the thumb is drawn over the track.
    if (visibleLineCount() < count) {
        fillRect(SDL_Rect{width - 12, 2, 10, std::max(0, area() - 2)}, kTrackColor);
        fillRect(scrollbarThumbRect(), kThumbColor);
    }
}
