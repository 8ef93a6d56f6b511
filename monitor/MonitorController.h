#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <SDL.h>

#include "monitor/MonitorConsole.h"

class MLMonitor;

// Couples the monitor to its console window and to the machine's paused flag: opening pauses the
// machine and marks the monitor active; once the monitor is inactive ("g", "q") or the window was
// closed, the window closes and the pause is lifted. Both flags change only by atomic exchange, and
// whenever monitorOpen falls to 0 the paused flag is cleared with it.
class MonitorController {
public:
    explicit MonitorController(std::atomic<uint8_t>* pausedFlag);
    virtual ~MonitorController();
    MonitorController(const MonitorController&) = delete;
    MonitorController& operator=(const MonitorController&) = delete;

    void ensureConsole();
    void open();
    void close();
    void toggle();
    // Offers the event to an open console; true for key and text events, which never reach the C64.
    bool handleEvent(const SDL_Event& event);
    // Once per pass of the run loop: shows queued messages, draws, closes when the monitor ended.
    void render();
    void pumpOutput();
    bool isOpen() const { return window && window->isOpen(); }
    // The console window, absent until first opened.
    MonitorConsole* console() const { return window.get(); }

    MLMonitor* monitor = nullptr;
    std::atomic<uint8_t>* paused = nullptr;
    std::atomic<uint8_t> monitorOpen{0};
    std::unique_ptr<MonitorConsole> window;
    // Called when an open monitor closes and the machine resumes.
    std::function<void()> resumed;

private:
    void release();
};
