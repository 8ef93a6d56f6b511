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
// with the console's 8 x 8 font through its own SDL renderer. It knows nothing of the monitor: a
// command callback turns a submitted line into output text, a prompt callback gives the prompt.
class MonitorConsole {
public:
    using CommandCallback = std::function<std::string(const std::string&)>;
    using PromptCallback = std::function<std::string()>;

    MonitorConsole() = default;
    virtual ~MonitorConsole();
    MonitorConsole(const MonitorConsole&) = delete;
    MonitorConsole& operator=(const MonitorConsole&) = delete;

    // True when open (an open console keeps its callbacks); false when no window or renderer could be made.
    bool open(const std::string& title, int w, int h, CommandCallback command, PromptCallback prompt);
    void close();
    void closeIfOpen() {
        if (open_) close();
    }
    bool isOpen() const { return open_; }
    void appendLine(const std::string& text);
    void appendColoredLine(const std::string& text, SDL_Color color);
    // Ignores every event while closed and every event of another window.
    void handleEvent(const SDL_Event& event);
    // Draws nothing while closed.
    void render();
    void submitLine();

    std::vector<ConsoleLine> scrollback;
    std::string inputLine;
    std::vector<std::string> history;
    int historyIndex = 0;

private:
    bool open_ = false;
    CommandCallback commandCallback;
    PromptCallback promptCallback;
};
