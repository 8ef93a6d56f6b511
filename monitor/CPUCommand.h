#pragma once

#include <string>
#include <vector>

#include "monitor/MonitorCommand.h"

class CPU;
class MLMonitorBackend;

// "cpu": the C64 processor's register line and reports, and its program counter, JAM mode, micro-op
// path and bus-arbitration switches.
class CPUCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 6; }
    std::string name() const override { return "cpu"; }
    std::string category() const override { return "CPU/Execution"; }
    // The summary and help live in CPUCommandTexts.cpp: the one part of this command a build may word
    // differently.
    std::string summary() const override;
    std::string help() const override;
    std::string jamHelp() const;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;

private:
    void switchFlag(CPU* cpu, const std::vector<std::string>& args, bool CPU::*flag, const char* label) const;
    void jam(MLMonitorBackend& backend, const std::vector<std::string>& args) const;
    void setPC(MLMonitorBackend& backend, const std::vector<std::string>& args) const;
    void stack(const CPU* cpu, const std::vector<std::string>& args) const;
};
