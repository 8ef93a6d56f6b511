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
    // Start and count of "drive <id> mem <start>[-<end>] [count]" (count 0 without a count word, or
    // with a count word of 0); throws a std::exception on a form it cannot read. The caller has
    // checked that there is a fourth word.
    static void readMemoryForm(const std::vector<std::string>& args, uint16_t& start, uint16_t& count);
    static void printMemoryUsage(int32_t device);
    // This program's rule for the count word of the memory form; throws when it refuses the count.
    static void checkMemoryCount(const std::vector<std::string>& args, uint16_t count);
};
