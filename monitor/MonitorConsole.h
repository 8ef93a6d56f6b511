#pragma once

#include <string>
#include <vector>

#include <SDL.h>

// The monitor's console window. (Least form from the machine assembly: the open flag and the lines
// it would show; the monitor work gives it its window.)
class MonitorConsole {
public:
    MonitorConsole() = default;
    virtual ~MonitorConsole();
    MonitorConsole(const MonitorConsole&) = delete;
    MonitorConsole& operator=(const MonitorConsole&) = delete;

    void openWindow();
    void closeWindow();
    bool isOpen() const { return open; }
    // Returns at once while the console is closed.
    void handleEvent(const SDL_Event& event);
    // Draws nothing while the console is closed.
    void render();
    void appendLine(const std::string& line) { lines.push_back(line); }

    bool open = false;
    std::vector<std::string> lines;
};
