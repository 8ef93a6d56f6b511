#pragma once

#include <string>
#include <vector>

#include "monitor/MonitorCommand.h"

class REU;

// "reu": the RAM expansion unit's state, registers and interrupt status, and its RAM (dump, peek,
// poke, fill, clear), plus its self-test. The unit answers every text; the command parses and prints.
class REUCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 5; }
    std::string name() const override { return "reu"; }
    std::string category() const override { return "Hardware/REU"; }
    std::string summary() const override { return "reu       - REU status, registers, and RAM dump"; }
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;

private:
    // dump, fill, peek, poke: the words parsed first, then the unit called.
    void ramOperation(REU* reu, const std::vector<std::string>& args) const;
};
