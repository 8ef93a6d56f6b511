#pragma once

#include <string>
#include <vector>

#include "monitor/MonitorCommand.h"

class MLMonitorBackend;

// "irq": the C64's interrupt sources (VIC, CIA1's IRQ, CIA2's NMI, the monitor's own source) and the
// processor's I flag: shown, masked, forced, acknowledged and restored.
class IRQCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 90; }
    std::string name() const override { return "irq"; }
    std::string category() const override { return "Hardware/Interrupts"; }
    std::string summary() const override {
        return "irq       - Manipulate or inspect interrupt sources/line behavior";
    }
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;

    // The five-line status block most subcommands end with.
    static std::string interruptStatus(const MLMonitorBackend* backend);

private:
    // Answers false when the subcommand needs the status block left out.
    bool setMask(MLMonitorBackend* backend, const std::vector<std::string>& args) const;
};
