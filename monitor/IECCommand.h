#pragma once

#include <string>
#include <vector>

#include "monitor/MonitorCommand.h"

class IECBUS;

// "iec [subcommand]": the serial bus's lines, who pulls them, the command-level state and its devices;
// "iec rom on|off" switches the bus's ROM-controlled protocol mode.
class IECCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 25; }
    std::string name() const override { return "iec"; }
    std::string category() const override { return "Drives and IEC Bus"; }
    std::string summary() const override { return "iec       - IEC bus lines & protocol"; }
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;

private:
    static std::string modeSection(const IECBUS& bus);
    static std::string lineSection(const IECBUS& bus);
    static std::string driverSection(const IECBUS& bus);
    static std::string stateSection(const IECBUS& bus);
    static std::string deviceSection(const IECBUS& bus);
    static std::string romMode(IECBUS& bus, const std::vector<std::string>& args);
    static std::string oneDevice(const IECBUS& bus, const std::vector<std::string>& args);
};
