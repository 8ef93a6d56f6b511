#pragma once

#include "monitor/MonitorCommand.h"

#include <cstdint>

class Memory;

// "d [addr] [count]": lists instructions; a plain "d" continues where the last listing ended.
class DisassembleCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 4; }

    // Listings without a count cover 60 bytes; a count n covers 3n (the longest instruction).
    static constexpr long kDefaultSpan = 60;
    // start + span, held at $FFFF.
    static uint16_t spanEnd(uint16_t start, long span);
    // The C64's memory when the back end has it; otherwise says which is missing and answers null.
    static Memory* listingMemory(MLMonitor& monitor);

    uint16_t nextAddress = 0;
    bool hasNextAddress = false;
    std::string name() const override;
    std::string category() const override;
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
};
