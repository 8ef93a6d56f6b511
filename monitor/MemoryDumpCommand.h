#pragma once

#include "monitor/MonitorCommand.h"

// "m <addr> [count]": hexadecimal and character dump of memory as the processor sees it.
class MemoryDumpCommand : public MonitorCommand {
public:
    std::string name() const override;
    std::string category() const override;
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
};
