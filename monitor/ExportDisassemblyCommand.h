#pragma once

#include "monitor/MonitorCommand.h"

// "exportdisasm <addr> <count|endaddr> <file>": writes a disassembly listing to a text file.
class ExportDisassemblyCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 5; }
    std::string name() const override;
    std::string category() const override;
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
};
