#pragma once

#include "monitor/MonitorCommand.h"

#include <cstdint>
#include <utility>

// "watch": adds, clears and lists read and write watchpoints over addresses or ranges.
class WatchCommand : public MonitorCommand {
public:
    int sortOrder() const override { return 20; }

    enum class Mode { Read, Write, Both };
    // r/read, w/write, rw/both in any letter case.
    static bool isModeWord(const std::string& word, Mode& mode);
    // "a-b" in either order, or one address; raises on an empty side or a bad number.
    static std::pair<uint16_t, uint16_t> parseRange(const std::string& word);
    std::string name() const override;
    std::string category() const override;
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;

private:
    void printTable(MLMonitor& monitor) const;
    void clearWatches(MLMonitor& monitor, const std::vector<std::string>& args) const;
};
