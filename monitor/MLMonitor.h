#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The machine-language monitor: breakpoint and watchpoint stores and the queue of hit messages
// that the console shows.
class MLMonitor {
public:
    MLMonitor();
    virtual ~MLMonitor();

    // Hit tests run by Memory on every processor access; with empty stores each is one lookup.
    bool checkReadWatch(uint16_t address, uint8_t value) {
        if (readWatches.empty()) {
            return false;
        }
        return readWatchHit(address, value);
    }
    bool checkWriteWatch(uint16_t address, uint8_t value) {
        if (writeWatches.empty()) {
            return false;
        }
        return writeWatchHit(address, value);
    }

    // Asks for the monitor to open, which pauses the machine. Until a back end services the request
    // it stays pending in breakRequested.
    void requestBreak();

    void postMessage(const std::string& text);
    std::vector<std::string> takeMessages();

    std::unordered_set<uint16_t> breakpoints;
    std::unordered_map<uint16_t, uint8_t> writeWatches;  // address -> byte last seen there
    std::unordered_set<uint16_t> readWatches;

    std::mutex messageMutex;
    std::vector<std::string> pendingMessages;

    bool breakRequested = false;

private:
    bool readWatchHit(uint16_t address, uint8_t value);
    bool writeWatchHit(uint16_t address, uint8_t value);
};
