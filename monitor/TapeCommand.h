#pragma once

#include <string>
#include <vector>

#include "monitor/MonitorCommand.h"

// "tape [count]": the datasette's position on the mounted tape and the next pulses' lengths.
class TapeCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 5; }
    std::string name() const override { return "tape"; }
    std::string category() const override { return "Hardware/Datasette"; }
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
};
