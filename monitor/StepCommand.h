#pragma once

#include "monitor/MonitorCommand.h"

#include <cstdint>

class CPU;
class MLMonitorBackend;

// "t": executes one instruction (fast-forwarding a recognised raster wait first) and shows the
// registers.
class StepCommand : public MonitorCommand {
public:
    std::string name() const override;
    std::string category() const override;
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
    // "PC=$C002  A=$01  X=$00  Y=$00  SP=$FD  P=$24", then the flag legend with or without the bits.
    static std::string registerLine(const CPU& cpu, bool withFlagBits);
    // The back end when it has a processor and memory; otherwise says so and answers null.
    static MLMonitorBackend* steppingBackend(MLMonitor& monitor);
};
