#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MLMonitor;

// One monitor command. A new command is one class derived from this plus one registration line in
// MLMonitor's constructor. Commands print to standard output, which the monitor captures for the
// console; argument 0 is the command word in lower case, the rest are the words as typed.
class MonitorCommand {
public:
    virtual ~MonitorCommand() = default;
    // Kept for each command's own record; nothing orders by it.
    virtual int sortOrder() const { return 100; }
    virtual std::string name() const = 0;
    virtual std::string category() const = 0;
    virtual std::string summary() const = 0;
    virtual std::string help() const = 0;
    virtual void execute(MLMonitor& monitor, const std::vector<std::string>& args) = 0;

    // "?", "h", "help", "-help", "--help", case-sensitive.
    static bool isHelpRequest(const std::string& word);
    // An address word, the whole of it: "$" or "0x" before hexadecimal digits, hexadecimal digits
    // with a letter A-F among them, or decimal digits (1000 is $03E8), an optional sign first.
    // Raises std::invalid_argument "Empty address" or MonitorNumberError naming the word.
    static uint32_t parseAddress(const std::string& text);
};
