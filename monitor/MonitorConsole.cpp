#include "monitor/MonitorConsole.h"

MonitorConsole::~MonitorConsole() {
    if (open_) close();
}

bool MonitorConsole::open(const std::string&, int, int, CommandCallback command, PromptCallback prompt) {
    if (open_) return true;
    commandCallback = std::move(command);
    promptCallback = std::move(prompt);
    open_ = true;
    scrollback.clear();
    inputLine.clear();
    historyIndex = int(history.size());
    return true;
}

void MonitorConsole::close() { open_ = false; }

void MonitorConsole::appendLine(const std::string& text) { appendColoredLine(text, SDL_Color{160, 160, 255, 255}); }

void MonitorConsole::appendColoredLine(const std::string& text, SDL_Color color) {
    scrollback.push_back({text, color});
}

void MonitorConsole::handleEvent(const SDL_Event&) {}

void MonitorConsole::render() {}

void MonitorConsole::submitLine() {
    if (!commandCallback) return;
    const std::string output = commandCallback(inputLine);
    size_t begin = 0;
    while (begin < output.size()) {
        size_t end = output.find('\n', begin);
        if (end == std::string::npos) end = output.size();
        appendLine(output.substr(begin, end - begin));
        begin = end + 1;
    }
    inputLine.clear();
}
