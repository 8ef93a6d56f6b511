#pragma once

#include "monitor/MonitorCommand.h"

// "ed <addr> <byte>": stores one byte into RAM whatever ROM, cartridge or I/O lies over it.
class MemoryEditDirectCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 15; }
    std::string name() const override;
    std::string category() const override;
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
};
