/*
 * Runs the monitor's console as a session: open sets the flags, gives the window one callback for
 * typed lines and one for the prompt, and shows queued messages. handleEvent and render then
 * notice when a command or the user has ended the session. Each way out goes through release,
 * which lifts the pause.
 */
#include "monitor/MonitorController.h"

#include <iostream>

#include "monitor/MLMonitor.h"

MonitorController::MonitorController(std::atomic<uint8_t>* pausedFlag) : paused(pausedFlag) {}

MonitorController::~MonitorController() {
    try {
        if (window && window->isOpen()) window->close();
    } catch (...) {
    }
    // Outside the try block, so the pause is lifted even if closing the window throws.
    release();
}

void MonitorController::ensureConsole() { window = std::make_unique<MonitorConsole>(); }

void MonitorController::release() {
    // Only the call that finds 1 goes on, so closing repeatedly runs resumed once per opening.
    if (monitorOpen.exchange(0) == 1) {
        if (paused != nullptr) paused->exchange(0);
        if (resumed) resumed();
    }
}

void MonitorController::open() {
    if (!window) ensureConsole();
    if (paused != nullptr) paused->exchange(1);
    // Set before the window is opened, so that release in the failure branch below finds 1 and
    // undoes the pause.
    monitorOpen.exchange(1);
    if (monitor != nullptr) monitor->active = true;
    if (!window->isOpen()) {
        auto onLine = [this](const std::string& line) {
            return monitor != nullptr ? monitor->executeCommand(line) : std::string("Monitor not available\n");
        };
        auto onPrompt = [this]() { return monitor != nullptr ? monitor->prompt() : std::string("> "); };
        if (!window->open("ML Monitor", 900, 550, onLine, onPrompt)) {
            // Without a console nobody could type "g": the machine runs on and the monitor stays shut.
            std::cerr << "Error: could not open the monitor window: " << SDL_GetError() << "\n";
            if (monitor != nullptr) monitor->active = false;
            release();
            return;
        }
    }
    pumpOutput();
}

void MonitorController::close() {
    if (window && window->isOpen()) window->close();
    release();
}

void MonitorController::toggle() {
    if (!window || !window->isOpen()) {
        open();
        return;
    }
    window->close();
    release();
}

bool MonitorController::handleEvent(const SDL_Event& event) {
    if (!window || !window->isOpen()) return false;
    window->handleEvent(event);
    // The command typed with this event may just have ended the monitor.
    if (monitor != nullptr && !monitor->active && window->isOpen()) window->close();
    if (!window->isOpen()) release();
    // Judged by event type alone, so the key that closed the window still counts as taken.
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTEDITING ||
           event.type == SDL_TEXTINPUT;
}

void MonitorController::render() {
    if (!window || !window->isOpen()) return;
    if (monitor == nullptr || monitor->active) {
        pumpOutput();
        window->render();
        if (!window->isOpen()) release();
        return;
    }
    window->close();
    release();
}

void MonitorController::pumpOutput() {
    // Returning before takeMessages leaves the messages queued in the monitor while no window can
    // show them.
    if (monitor == nullptr || !window || !window->isOpen()) return;
    for (const std::string& line : monitor->takeMessages()) window->appendLine(line);
}
