#pragma once

#include <string>

class CIA2;
struct IECLineSnapshot;

// The monitor's texts on CIA2: the register report with CIA2's own sections appended ("rs232",
// "vic", "iec", "nmi"), and the serial-bus summary of port A. Made on the spot around the chip:
// `CIA2PortReport(*this).describe(section)`.
class CIA2PortReport {
public:
    explicit CIA2PortReport(const CIA2& chip) : chip(chip) {}

    std::string describe(const std::string& section) const;
    std::string describeIEC() const;
    IECLineSnapshot captureIECLines() const;

private:
    void describeRS232(std::string& out) const;
    void describeVicBank(std::string& out) const;
    void describeIECState(std::string& out) const;
    void describeNmi(std::string& out) const;

    const CIA2& chip;
};
