#include "monitor/MonitorController.h"

MonitorController::MonitorController(std::atomic<uint8_t>* pausedFlag) : paused(pausedFlag) {}

MonitorController::~MonitorController() = default;

void MonitorController::open() {
    if (!window) window = std::make_unique<MonitorConsole>();
    window->openWindow();
    monitorOpen = true;
    if (paused) paused->exchange(1);
}

void MonitorController::close() {
    if (window) window->closeWindow();
    const bool wasOpen = monitorOpen;
    monitorOpen = false;
    if (wasOpen && paused) paused->exchange(0);
    if (wasOpen && resumed) resumed();
}

void MonitorController::toggle() {
    if (!isOpen())
        open();
    else
        close();
}

bool MonitorController::handleEvent(const SDL_Event& event) {
    if (!isOpen()) return false;
    window->handleEvent(event);
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTEDITING ||
           event.type == SDL_TEXTINPUT;
}
