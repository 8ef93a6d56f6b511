#pragma once

#include "monitor/MonitorCommand.h"

// "log <type> <enable|disable|status>": switches a component's debug-log flag and keeps a record of
// what it set, from which its status lines come.
class LogCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 5; }
    LogCommand();
    // The component a word names (any letter case), or -1.
    static int parseComponent(const std::string& word);
    static std::string componentName(int component);

    struct LogComponentState {
        int32_t component;
        bool enabled;
    };
    std::vector<LogComponentState> componentStates;
    std::string name() const override;
    std::string category() const override;
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;

private:
    static std::string statusLine(const LogComponentState& state);
};
