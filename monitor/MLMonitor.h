#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "board/BusObserver.h"
#include "monitor/MonitorCommand.h"

class MLMonitorBackend;
class TraceManager;

// The machine-language monitor's interpreter: the command registry, line handling with standard
// output captured for the console, the built-in words (help, out, q), the capture file, the
// breakpoint and watchpoint stores and the queue of hit messages the console shows.
class MLMonitor : public BusObserver {
public:
    MLMonitor();
    ~MLMonitor() override;
    MLMonitor(const MLMonitor&) = delete;
    MLMonitor& operator=(const MLMonitor&) = delete;

    // ---- Registry and lines ----
    // Replaces (and destroys) a command of the same name.
    void registerCommand(std::unique_ptr<MonitorCommand> command);
    MonitorCommand* findCommand(const std::string& word) const;
    // Kept here and handed to the trace command.
    void attachTraceManager(TraceManager* manager);
    // Runs one line with standard output captured; the captured text is the answer.
    std::string executeCommand(const std::string& line);
    void handleLine(const std::string& line);
    std::string prompt() const;
    void handleOutCommand(const std::vector<std::string>& args);
    void teeToOutputFile(const std::string& line, const std::string& output);

    // ---- Breakpoints ----
    void addBreakpoint(uint16_t address);
    void removeBreakpoint(uint16_t address);
    void clearBreakpoints();
    bool hasBreakpoint(uint16_t address) const { return testBit(breakpointBits, address); }
    bool hasAnyBreakpoint() const { return !breakpointSet.empty(); }
    const std::unordered_set<uint16_t>& breakpoints() const { return breakpointSet; }
    void listBreakpoints() const;

    // ---- Watchpoints ----
    // Reads the byte now at the address through the processor's view and watches for a change.
    void addWriteWatch(uint16_t address);
    // Watches the address with a given last-seen value; prints nothing.
    void setWriteWatch(uint16_t address, uint8_t value);
    void removeWriteWatch(uint16_t address);
    void clearWriteWatches();
    std::vector<uint16_t> writeWatchAddresses() const;
    void addReadWatch(uint16_t address);
    void removeReadWatch(uint16_t address);
    void clearReadWatches();
    std::vector<uint16_t> readWatchAddresses() const;
    const std::unordered_map<uint16_t, uint8_t>& writeWatches() const { return writeWatchMap; }
    const std::unordered_set<uint16_t>& readWatches() const { return readWatchSet; }

    // ---- Messages and stopping ----
    // Opens the monitor at once through the back end (which pauses the machine); also records that a
    // break was asked for.
    void requestBreak() override;
    void postMessage(const std::string& text);
    std::vector<std::string> takeMessages();
    // A BNE/BEQ at the address closing "LDA $D012 / CMP #nn" or "LDY #nn / CPY $D012": true with nn.
    bool detectRasterWait(uint16_t address, uint8_t& line);

    MLMonitorBackend* backend = nullptr;
    TraceManager* traceManager = nullptr;
    bool active = false;
    bool breakRequested = false;

    std::mutex messageMutex;
    std::vector<std::string> pendingMessages;

    std::ofstream outputFile;
    std::string outputPath;
    bool outputEnabled = false;

private:
    bool readWatchHit(uint16_t address, uint8_t value) override;
    bool writeWatchHit(uint16_t address, uint8_t value) override;
    void printHelpListing() const;

    std::unordered_map<std::string, std::unique_ptr<MonitorCommand>> commands;
    // The stores, each with a bit map beside it for the per-access tests.
    std::unordered_set<uint16_t> breakpointSet;
    std::unordered_map<uint16_t, uint8_t> writeWatchMap;
    std::unordered_set<uint16_t> readWatchSet;
    AddressBits breakpointBits{};
};
