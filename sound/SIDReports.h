#pragma once

#include <string>

class SID;

// The monitor's texts about the SID. Each reads only: it runs the banked cycles, as every reader of
// the chip does, and changes nothing a program could see.
class SIDReports {
public:
    // The audio queue's health.
    static std::string describeAudio(const SID& sid);
    // Takes "voice1", "voice2", "voice3", "voices", "filter" or "all"; any other word answers an
    // empty text.
    static std::string describeFilter(const SID& sid, const std::string& section);
    // A preview of the model's cutoff curve.
    static std::string describeCutoffTable(const SID& sid);
};
