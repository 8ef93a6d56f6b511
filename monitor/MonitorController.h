#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <SDL.h>

#include "monitor/MonitorConsole.h"

// Opens and closes the monitor's console window; an open console pauses the machine.
class MonitorController {
public:
    explicit MonitorController(std::atomic<uint8_t>* pausedFlag);
    virtual ~MonitorController();

    void open();
    void close();
    void toggle();
    bool isOpen() const { return window && window->isOpen(); }
    // While the console is open it takes every key and text event.
    bool handleEvent(const SDL_Event& event);
    // The console window, absent until first opened.
    MonitorConsole* console() const { return window.get(); }

    std::atomic<uint8_t>* paused = nullptr;
    bool monitorOpen = false;
    std::unique_ptr<MonitorConsole> window;
    // Called when an open monitor closes and the machine resumes.
    std::function<void()> resumed;
};
