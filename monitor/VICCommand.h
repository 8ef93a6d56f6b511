#pragma once

#include <string>
#include <vector>

#include "monitor/MonitorCommand.h"

// "vic <subcommand>": the VIC-II's registers, borders, sprites, logged register writes, row state,
// background fetches and bus cycles, as text. Reads only.
class VICCommand : public MonitorCommand {
public:
    std::string name() const override { return "vic"; }
    std::string category() const override { return "Chip/VIC-II"; }
    std::string summary() const override { return "vic       - VIC-II operations (use 'vic help')"; }
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;

private:
    static const std::vector<std::string>& registerGroups();
};
