#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>

// One line of the console's scroll-back with its colour.
struct ConsoleLine {
    std::string text;
    SDL_Color color;
};

// The monitor's own text window: coloured scroll-back above a one-line editor with a prompt, drawn
// with the console's 8 x 8 font through its own SDL renderer, with history, line selection, clipboard,
// a scroll bar and a larger font on large windows. It knows nothing of the monitor: a command callback
// turns a submitted line into output text, a prompt callback gives the prompt.
class MonitorConsole {
public:
    using CommandCallback = std::function<std::string(const std::string&)>;
    using PromptCallback = std::function<std::string()>;

    static constexpr SDL_Color kBannerColor{255, 255, 255, 255};
    static constexpr SDL_Color kEchoColor{100, 255, 100, 255};
    static constexpr SDL_Color kOutputColor{160, 160, 255, 255};
    static constexpr SDL_Color kErrorColor{255, 80, 80, 255};
    static constexpr SDL_Color kCursorColor{200, 200, 200, 255};
    static constexpr SDL_Color kBackgroundColor{20, 20, 20, 255};
    static constexpr SDL_Color kSelectionColor{60, 60, 110, 255};
    static constexpr SDL_Color kTrackColor{40, 40, 40, 255};
    static constexpr SDL_Color kThumbColor{120, 120, 120, 255};

    MonitorConsole() = default;
    virtual ~MonitorConsole();
    MonitorConsole(const MonitorConsole&) = delete;
    MonitorConsole& operator=(const MonitorConsole&) = delete;

    // True when open (an open console keeps its callbacks). An accelerated renderer is tried first, then
    // a software one; false, with nothing left behind, when no window or renderer could be made.
    bool open(const std::string& title, int w, int h, CommandCallback command, PromptCallback prompt);
    void close();
    void closeIfOpen() {
        if (isOpen_) close();
    }
    bool isOpen() const { return isOpen_; }
    void appendLine(const std::string& text) { appendColoredLine(text, kOutputColor); }
    void appendColoredLine(const std::string& text, SDL_Color color);
    // Ignores every event while closed and every event of another window.
    void handleEvent(const SDL_Event& event);
    // Draws nothing while closed.
    void render();
    // The frame render shows, drawn but not presented, so that it can be read back from the renderer.
    void drawFrame();

    // Editing and submitting, as the keys do them.
    void submitLine();
    void insertChar(char c);
    void backspace();
    void deleteForward();
    std::string promptText() const { return promptCallback ? promptCallback() : std::string("> "); }
    std::string selectedText() const;
    bool hasSelection() const;
    void clearSelection() { selectionAnchor = selectionStart = selectionEnd = -1; }
    int visibleLineCount() const;
    void clampScroll();
    // Scroll-back line under a pointer y, or -1.
    int lineAtY(int y) const;
    SDL_Rect scrollbarThumbRect() const;
    void scrollToThumb(int y);
    void updateMetrics();
    uint32_t windowId() const { return window != nullptr ? SDL_GetWindowID(window) : 0; }
    SDL_Window* sdlWindow() const { return window; }
    SDL_Renderer* sdlRenderer() const { return renderer; }

    // Test seam: makes the next window creation fail as a display without windows would.
    bool refuseWindowForTesting = false;

    int width = 900;
    int height = 550;
    int glyphWidth = 8;
    int glyphHeight = 8;
    int lineHeight = 10;
    int margin = 5;
    std::vector<ConsoleLine> scrollback;
    std::string inputLine;
    std::vector<std::string> history;
    int historyIndex = 0;
    int scrollOffset = 0;
    bool followOutput = true;
    bool selecting = false;
    int selectionAnchor = -1;
    int selectionStart = -1;
    int selectionEnd = -1;
    bool draggingThumb = false;
    int dragOffset = 0;
    int cursor = 0;

private:
    int inputY() const { return height - margin - lineHeight; }
    int area() const { return height - margin - 2 * lineHeight; }
    void visibleRange(int& first, int& last) const;
    void buildFontTexture();
    void drawText(int x, int y, const std::string& text, SDL_Color color);
    void fillRect(const SDL_Rect& rect, SDL_Color color);
    void handleKey(const SDL_KeyboardEvent& key);
    void handleMouseDown(int x, int y);
    void handleMouseMotion(int y);
    void paste();
    void copyToClipboard(const std::string& text);

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* fontTexture = nullptr;
    bool isOpen_ = false;
    CommandCallback commandCallback;
    PromptCallback promptCallback;
};
