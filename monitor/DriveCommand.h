#pragma once

#include <string>
#include <vector>

#include "monitor/MonitorCommand.h"

class MLMonitorBackend;

// "drive [id [subcommand]]": the drives on the serial bus, one drive's summary, bus state, memory,
// processor and chips, and a single step of its processor.
class DriveCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 15; }
    std::string name() const override { return "drive"; }
    std::string category() const override { return "Drives and IEC Bus"; }
    std::string summary() const override { return "drive     - Drive status and control"; }
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;

private:
    static void dumpMemory(const MLMonitorBackend& backend, int32_t device, const std::vector<std::string>& args);
};
