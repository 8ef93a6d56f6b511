#pragma once

#include <string>
#include <vector>

#include "monitor/MonitorCommand.h"

// "sid": the sound chip's registers, voices, filter, cutoff curve and audio-queue health.
class SIDCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 1; }
    std::string name() const override { return "sid"; }
    std::string category() const override { return "Chip/SID"; }
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
};
