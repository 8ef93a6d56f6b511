#pragma once

#include <string>
#include <vector>

#include "monitor/MonitorCommand.h"

// "pla [address]": the PLA's banking lines and memory map, or the region one address maps to.
class PLACommand : public MonitorCommand {
public:
    std::string name() const override { return "pla"; }
    std::string category() const override { return "Chip/PlA"; }
    std::string summary() const override { return "pla       - Show PLA mode or decode address"; }
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
};
