#include "monitor/MLMonitor.h"

#include <cstdio>

namespace {

std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*x", digits, value & 0xFFFFu);
    return text;
}

}  // namespace

MLMonitor::MLMonitor() = default;

MLMonitor::~MLMonitor() = default;

bool MLMonitor::readWatchHit(uint16_t address, uint8_t value) {
    if (readWatches.find(address) == readWatches.end()) {
        return false;
    }
    postMessage(">>> Read watchpoint hit at $" + hex(address, 4) + " (value=$" + hex(value, 2) + ")");
    return true;
}

bool MLMonitor::writeWatchHit(uint16_t address, uint8_t value) {
    auto entry = writeWatches.find(address);
    if (entry == writeWatches.end() || entry->second == value) {
        return false;
    }
    const uint8_t old = entry->second;
    entry->second = value;
    postMessage(">>> Watchpoint hit at $" + hex(address, 4) + ": old=$" + hex(old, 2) + " new=$" +
                hex(value, 2));
    return true;
}

void MLMonitor::requestBreak() {
    breakRequested = true;
}

void MLMonitor::postMessage(const std::string& text) {
    std::lock_guard<std::mutex> lock(messageMutex);
    pendingMessages.push_back(text);
}

std::vector<std::string> MLMonitor::takeMessages() {
    std::lock_guard<std::mutex> lock(messageMutex);
    std::vector<std::string> taken;
    taken.swap(pendingMessages);
    return taken;
}
