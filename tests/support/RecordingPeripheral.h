#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iec/IECBUS.h"
#include "iec/Peripheral.h"

// A serial-bus device that records what reaches it: each line report with the bus's resolved CLK and DATA at that
// moment ("clk L data=H": CLK went low while DATA read high), and each command-level call. Its SRQ output is whatever
// the test sets.
class RecordingPeripheral final : public Peripheral {
public:
    void atnChanged(bool asserted) override { note("atn", asserted); }
    void clkChanged(bool asserted) override { note("clk", asserted); }
    void dataChanged(bool asserted) override { note("data", asserted); }
    void reset() override {}
    bool srqAsserted() override { return srqLow; }
    void setSrqOutput(uint8_t value) override { srqOut = value != 0; }
    void onListen() override { calls.push_back("listen " + std::to_string(deviceNumber)); }
    void onUnlisten() override { calls.push_back("unlisten " + std::to_string(deviceNumber)); }
    void onTalk() override { calls.push_back("talk " + std::to_string(deviceNumber)); }
    void onUntalk() override { calls.push_back("untalk " + std::to_string(deviceNumber)); }
    int onSecondaryAddress(uint8_t secondary) override {
        calls.push_back("secondary " + std::to_string(deviceNumber) + " " + std::to_string(secondary));
        return 0;
    }

    std::vector<std::string> lineReports;
    std::vector<std::string> calls;
    bool srqLow = false;

private:
    void note(const char* line, bool asserted) {
        std::string report = std::string(line) + (asserted ? " L" : " H");
        if (bus != nullptr) {
            report += std::string(" clk=") + (bus->clkLevel ? "H" : "L") + " data=" + (bus->dataLevel ? "H" : "L");
        }
        lineReports.push_back(report);
    }
};
