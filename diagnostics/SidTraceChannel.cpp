/*
 * Formats one SID register write as a text line (stamp, "[SID]" tag, register name, value in hex)
 * and hands it to the shared TraceLog, which the channel only refers to and which must outlive it.
 */
#include "diagnostics/SidTraceChannel.h"

#include <array>
#include <string>
#include <utility>

#include "diagnostics/TraceLog.h"
#include "diagnostics/TraceText.h"

namespace {

// Register names as the SID trace has always printed them, odd spellings included.
constexpr std::array<const char*, 32> sidRegisterNames = {
    "Voice1_Frequency_Lo",  "Voice1_Frequency_Hi",   "Voice1_Pulsewidth_Lo", "Voice1_Pulsewidth_Hi",
    "Voice1_Control",       "Voice1_AttackDecay",    "Voice1_SustainRelease", "Voice2_Frequency_Lo",
    "Voice2_Frequency_Hi",  "Voice2_Pulsewidth_Lo",  "Voice2_Pulsewidth_Hi", "Voice2_Control",
    "Voice2_AttackDecay",   "Voice2_SustainRelease", "Voice3_Frequency_Lo",  "Voice3_Frequency_Hi",
    "Voice3_PulseWidth_Lo", "Voice3_Pulsewidth_Hi",  "Voice3_Control",       "Voice3_AttackDecay",
    "Voice3_SustainRelease", "Filter_Cutoff_Lo",     "Filter_Cutoff_Hi",     "FILTER_RESON_ROUTE",
    "Volume_FilterMode",    "POT_X",                 "POT_Y",                "OSC3_RANDOM",
    "ENV3_OUTPUT",          "UNUSED_1C",             "UNUSED_1D",            "UNUSED_1E",
};

}  // namespace

void SidTraceChannel::write(uint16_t reg, uint8_t value, const TraceTimestamp& t) {
    std::string line = TraceText::stampedLine(t);
    line += "[SID] ";
    // The array does not check its index, so this test guards it: 24 gives "Volume_FilterMode", 32
    // gives "UNKNOWN". Callers pass the register's offset, as a full address such as $D418 is not
    // reduced to 24.
    line += reg < sidRegisterNames.size() ? sidRegisterNames[reg] : "UNKNOWN";
    line += " = $";
    TraceText::appendHex(line, value, 1, false);
    log_.store(std::move(line));
}
