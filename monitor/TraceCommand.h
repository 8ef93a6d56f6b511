#pragma once

#include <string>
#include <vector>

#include "monitor/MonitorCommand.h"

class TraceManager;
struct TraceChipWord;

// "trace": the control panel of the trace manager. It switches tracing on and off, sets the chips'
// category and detail bits, keeps the traced memory ranges, prints or empties the trace buffer and
// chooses the trace file. It traces nothing itself.
class TraceCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 30; }
    std::string name() const override { return "trace"; }
    std::string category() const override { return "CPU/Execution"; }
    std::string summary() const override { return "trace     - Enable or control component tracing"; }
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;

    // Given once by the monitor when the debug manager has made the trace manager.
    void attachTraceManager(TraceManager* manager) { traceManager = manager; }

private:
    void warnIfTracingOff() const;
    void warnIfTracingOn() const;
    // Both answer false, printing nothing, when the word is no action word.
    bool switchCategory(const TraceChipWord& chip, const std::string& action) const;
    bool switchDetail(const TraceChipWord& chip, const std::string& detail, const std::string& action) const;
    void traceAll(const std::vector<std::string>& args) const;
    void traceFile(const std::vector<std::string>& args) const;
    void chipGrammar(const TraceChipWord& chip, const std::vector<std::string>& args) const;
    bool chipAll(const TraceChipWord& chip, const std::string& action) const;
    void memoryGrammar(const TraceChipWord& chip, const std::vector<std::string>& args) const;
    void addMemoryRange(const std::string& range) const;

    TraceManager* traceManager = nullptr;
};
