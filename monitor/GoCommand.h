#pragma once

#include "monitor/MonitorCommand.h"

// "g [addr] [force|!]": closes the monitor and lets the machine run, optionally from a new address.
class GoCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 5; }
    std::string name() const override;
    std::string category() const override;
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
};
