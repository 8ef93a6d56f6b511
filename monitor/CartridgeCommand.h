#pragma once

#include <string>
#include <vector>

#include "monitor/MonitorCommand.h"

class Cartridge;
class MLMonitorBackend;

// "cart": the cartridge in the expansion port: type, size, wiring and lines, its banks and memory
// map, a forced bank switch, and detaching it with a warm reset.
class CartridgeCommand : public MonitorCommand {
public:
    std::string name() const override { return "cart"; }
    std::string category() const override { return "Cartridge"; }
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;

private:
    void unload(MLMonitorBackend& backend, Cartridge& cartridge) const;
    void switchBank(Cartridge& cartridge, const std::vector<std::string>& args) const;
};
