#pragma once

#include "monitor/MonitorCommand.h"

// "e <addr> <value>": writes one byte through the processor's bus (banking and I/O apply).
class MemoryEditCommand : public MonitorCommand {
public:
    std::string name() const override;
    std::string category() const override;
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
};
