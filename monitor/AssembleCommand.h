#pragma once

#include "monitor/MonitorCommand.h"

#include <cstdint>

// "a <addr> [instruction]": assembles one instruction into memory, or with the address alone starts
// interactive mode, in which every line is one instruction until a blank line or ".".
class AssembleCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 3; }

    bool isInteractive() const { return interactive; }
    // "C003 > " while interactive.
    std::string promptText() const;
    // Takes every line while interactive (answers true); false otherwise.
    bool handleInteractiveLine(MLMonitor& monitor, const std::string& line);
    // Assembles and writes through the processor's bus; raises on a bad line, having written nothing.
    uint16_t assembleAt(MLMonitor& monitor, uint16_t address, const std::string& text);

    bool interactive = false;
    uint16_t currentAddress = 0;
    std::string name() const override;
    std::string category() const override;
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
};
