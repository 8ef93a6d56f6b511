#pragma once

#include <cstdint>
#include <string>

class CIA6526;

// The monitor's report of a CIA's registers, by section ("port", "timer", "tod", "icr", "serial",
// "mode" or "all"); CIA1 and CIA2 append their own lines to it.
class CIARegisterReport {
public:
    explicit CIARegisterReport(const CIA6526& chip) : chip(chip) {}

    std::string describe(const std::string& section) const;

    // Upper-case hexadecimal without "$", as the reports and trace lines print bytes and words.
    static std::string hexByte(uint8_t value);
    static std::string hexWord(uint16_t value);

private:
    void ports(std::string& out) const;
    void timers(std::string& out) const;
    void timeOfDay(std::string& out) const;
    void interrupts(std::string& out) const;
    void serial(std::string& out) const;
    void mode(std::string& out) const;

    const CIA6526& chip;
};
