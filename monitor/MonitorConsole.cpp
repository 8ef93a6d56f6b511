#include "monitor/MonitorConsole.h"

MonitorConsole::~MonitorConsole() {
    if (open) closeWindow();
}

void MonitorConsole::openWindow() { open = true; }

void MonitorConsole::closeWindow() { open = false; }

void MonitorConsole::handleEvent(const SDL_Event&) {
    if (!open) return;
}

void MonitorConsole::render() {
    if (!open) return;
}
