#pragma once

#include "monitor/MonitorCommand.h"

#include <cstdint>

// "n": steps over a JSR by running the processor until it returns; any other instruction is stepped
// as "t" does. A subroutine that never returns is given up after kCycleLimit cycles.
class NextCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 5; }
    static constexpr uint32_t kCycleLimit = 10000000;
    std::string name() const override;
    std::string category() const override;
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
};
