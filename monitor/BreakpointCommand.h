/*
 * Declares the monitor command whose execute picks an action from the typed words, with one
 * private helper shared by both ways of setting a breakpoint.
 */
#pragma once

#include "monitor/MonitorCommand.h"

// "bp": sets, clears and lists execution breakpoints.
class BreakpointCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 5; }
    std::string name() const override;
    std::string category() const override;
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;

private:
    void setBreakpoint(MLMonitor& monitor, const std::string& word, bool helpOnError);
};
