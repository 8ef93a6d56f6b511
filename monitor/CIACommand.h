#pragma once

#include <string>
#include <vector>

#include "monitor/MonitorCommand.h"

// "cia <1|2> <subcommand>": one CIA's decoded registers, whole or by section. The texts are the chips'.
class CIACommand : public MonitorCommand {
public:
    int sortOrder() const override { return 5; }
    std::string name() const override { return "cia"; }
    std::string category() const override { return "Chip/CIA"; }
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
};
