#pragma once

#include "monitor/MonitorCommand.h"

// "reset [warm|cold]": resets the machine; the monitor stays open.
class ResetCommand : public MonitorCommand {
public:
    std::string name() const override;
    std::string category() const override;
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
};
