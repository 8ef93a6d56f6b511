#include <cstdint>
#include <string>

#include "board/CIA2.h"
#include "board/CIAHexText.h"
#include "iec/IECBUS.h"

// CIA2's end of the serial bus: port A's three open-collector outputs, the bus's reports of the resolved lines, FLAG
// on a falling SRQ, and the decoder's reports (IECCommandDecoder turns bytes sent under ATN into command-level bus
// calls, off unless a loaded state switches it on).

namespace {

constexpr uint8_t kAtnOut = 0x08;
constexpr uint8_t kClkOut = 0x10;
constexpr uint8_t kDataOut = 0x20;
constexpr uint8_t kIcrFlag = 0x10;

const char* yn(bool condition) { return condition ? "Y" : "N"; }

// The C64's drivers invert the pin: an output set pulls its line, and so does an input, whose pin
// floats high on the CIA's pull-up.
bool outputReleased(uint8_t pra, uint8_t ddra, uint8_t bit) { return ((pra | ~ddra) & bit) == 0; }

}  // namespace

// One line at a time: each call resolves the bus and reports its own change before the next output is applied, so a
// device hearing the CLK change still sees the old DATA.
void CIA2::driveIECOutputs() {
    if (iecBus == nullptr) return;
    const bool atn = outputReleased(pra, ddra, kAtnOut);
    const bool clk = outputReleased(pra, ddra, kClkOut);
    const bool data = outputReleased(pra, ddra, kDataOut);
    iecBus->setC64Atn(atn);
    iecBus->setC64Clk(clk);
    iecBus->setC64Data(data);
    if (trace().iecOn()) {
        trace().iec(std::string("DRIVE ATN=") + (atn ? "H" : "L") + " CLK=" + (clk ? "H" : "L") +
                 " DATA=" + (data ? "H" : "L") + " PRA=$" + ciaHexByte(pra) + " DDRA=$" + ciaHexByte(ddra));
    }
}

void CIA2::onATNChanged(bool asserted) {
    if (trace().iecOn()) {
        const bool assertionEdge = !decoder.atnLastSeen && asserted;
        trace().iec(std::string("ATN=") + (asserted ? "L" : "H") + " falling=" + yn(assertionEdge) +
                 " listen=" + yn(decoder.listener) + " talk=" + yn(decoder.talker));
    }
    decoder.atnChanged(asserted, iecBus);
}

// A completed byte's trace line comes after its bus call, then the byte itself.
void CIA2::onCLKChanged(bool asserted) {
    uint8_t byte = 0;
    if (!decoder.clkChanged(asserted, iecBus, byte)) return;
    const CIATraceOutput out = trace();
    const bool tracing = out.iecOn();
    const std::string line = decoder.decodeCommandByte(byte, iecBus, tracing);
    if (tracing && out.iecOn()) out.iec(line);
    if (out.iecOn()) out.iec("CMD byte=$" + ciaHexByte(byte));
    decoder.byteTaken();
}

void CIA2::onDataChanged(bool asserted) {
    decoder.dataAsserted = asserted;
    if (trace().iecOn()) trace().iec(std::string("DATA=") + (asserted ? "L" : "H"));
}

// The level comes with every report, changed or not; only a high-to-low step raises FLAG.
void CIA2::onSRQChanged(bool level) {
    const bool fallingEdge = srqLevel && !level;
    if (trace().iecOn()) trace().iec(std::string("SRQ=") + (level ? "H" : "L") + " falling=" + yn(fallingEdge));
    if (fallingEdge) {
        icr.flags = static_cast<uint8_t>(icr.flags | kIcrFlag);
        updateNmiOutput();
        traceIrq();
    }
    srqLevel = level;
}
