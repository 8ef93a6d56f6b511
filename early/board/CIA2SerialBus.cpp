#include <cstdint>
#include <string>

#include "board/CIA2.h"
#include "board/CIAHexText.h"
#include "iec/IECBUS.h"

// CIA2's end of the serial bus: port A's three open-collector outputs, the bus's reports of the resolved lines, FLAG
// on a falling SRQ, and the decoder that turns bytes sent under ATN into command-level bus calls (off unless a loaded
// state switches it on).

namespace {

constexpr uint8_t kAtnOut = 0x08;
constexpr uint8_t kClkOut = 0x10;
constexpr uint8_t kDataOut = 0x20;
constexpr uint8_t kIcrFlag = 0x10;
constexpr uint8_t kNoAddress = 0xFF;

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
    if (iecTraceOn()) {
        traceIec(std::string("DRIVE ATN=") + (atn ? "H" : "L") + " CLK=" + (clk ? "H" : "L") +
                 " DATA=" + (data ? "H" : "L") + " PRA=$" + ciaHexByte(pra) + " DDRA=$" + ciaHexByte(ddra));
    }
}

void CIA2::onATNChanged(bool asserted) {
    const bool assertionEdge = !atnLastSeen && asserted;
    atnAsserted = asserted;
    atnLastSeen = asserted;
    if (iecTraceOn()) {
        traceIec(std::string("ATN=") + (asserted ? "L" : "H") + " falling=" + yn(assertionEdge) +
                 " listen=" + yn(legacyListener) + " talk=" + yn(legacyTalker));
    }
    if (!legacyDecodeEnabled) return;
    if (assertionEdge) {
        // A new command sequence: wait for the talker to take CLK before counting bits.
        legacySecondary = kNoAddress;
        legacyListener = false;
        legacyTalker = false;
        awaitFirstClock = true;
        skipNextRelease = false;
        legacyShift = 0;
        legacyBitCount = 0;
        clkAsserted = iecBus != nullptr && !iecBus->clkLevel;
    } else if (!asserted) {
        // Released: a partly received byte is dropped.
        awaitFirstClock = false;
        skipNextRelease = false;
        legacyShift = 0;
        legacyBitCount = 0;
    }
}

void CIA2::onCLKChanged(bool asserted) {
    const bool releaseEdge = clkAsserted && !asserted;
    const bool assertionEdge = !clkAsserted && asserted;
    clkAsserted = asserted;
    if (!legacyDecodeEnabled || iecBus == nullptr || !atnAsserted) return;
    if (awaitFirstClock) {
        if (assertionEdge) {
            awaitFirstClock = false;
            skipNextRelease = true;
        }
        return;
    }
    if (!releaseEdge) return;
    if (skipNextRelease) {
        // The talker's ready-to-send release carries no bit.
        skipNextRelease = false;
        return;
    }
    // DATA high is a 1, least significant bit first. A count loaded at 8 or more places no bit and completes no byte:
    // only the next ATN edge brings it back to 0.
    if (iecBus->dataLevel && legacyBitCount >= 0 && legacyBitCount < 8) {
        legacyShift = static_cast<uint8_t>(legacyShift | (1u << legacyBitCount));
    }
    if (legacyBitCount < 8) {
        ++legacyBitCount;
    } else {
        legacyBitCount = 9;
    }
    if (legacyBitCount != 8) return;
    const uint8_t byte = legacyShift;
    decodeCommandByte(byte);
    if (iecTraceOn()) traceIec("CMD byte=$" + ciaHexByte(byte));
    legacyShift = 0;
    legacyBitCount = 0;
}

void CIA2::onDataChanged(bool asserted) {
    dataAsserted = asserted;
    if (iecTraceOn()) traceIec(std::string("DATA=") + (asserted ? "L" : "H"));
}

// The level comes with every report, changed or not; only a high-to-low step raises FLAG.
void CIA2::onSRQChanged(bool level) {
    const bool fallingEdge = srqLevel && !level;
    if (iecTraceOn()) traceIec(std::string("SRQ=") + (level ? "H" : "L") + " falling=" + yn(fallingEdge));
    if (fallingEdge) {
        icrFlags = static_cast<uint8_t>(icrFlags | kIcrFlag);
        updateNmiOutput();
        traceIrq();
    }
    srqLevel = level;
}

// The high nibble picks the command; state changes and bus calls come first, the trace line last (built only while
// IEC tracing is on).
void CIA2::decodeCommandByte(uint8_t byte) {
    enum class Shown { DeviceOnly, DeviceAndAddress, Unknown };
    const bool busCall = iecBus != nullptr;
    const bool haveDevice = legacyDevice != kNoAddress;
    const char* name = nullptr;
    Shown shown = Shown::DeviceAndAddress;
    switch (byte >> 4) {
    case 0x2:
    case 0x4: {
        const bool listen = (byte >> 4) == 0x2;
        legacyDevice = byte & 0x1F;
        legacyTalker = listen;  // after LISTEN the machine talks, after TALK it listens
        legacyListener = !listen;
        legacySecondary = kNoAddress;
        if (busCall && listen) iecBus->commands.listen(legacyDevice);
        if (busCall && !listen) iecBus->commands.talk(legacyDevice);
        name = listen ? "LISTEN" : "TALK";
        shown = Shown::DeviceOnly;
        break;
    }
    case 0x6:
    case 0xC:
    case 0xF:
        legacySecondary = byte & 0x0F;
        if (busCall && haveDevice) iecBus->commands.sendSecondary(legacyDevice, legacySecondary);
        name = (byte >> 4) == 0x6 ? "SECONDARY" : (byte >> 4) == 0xC ? "OPEN-TALK" : "OPEN";
        break;
    case 0xE:
        legacySecondary = byte & 0x0F;
        name = "CLOSE";
        break;
    default:
        if (byte == 0x3F) {
            legacyListener = false;
            if (busCall && haveDevice) iecBus->commands.unlisten();
            name = "UNLISTEN";
            shown = Shown::DeviceOnly;
        } else if (byte == 0x5F) {
            legacyTalker = false;
            if (busCall && haveDevice) iecBus->commands.untalk();
            name = "UNTALK";
            shown = Shown::DeviceOnly;
        } else {
            shown = Shown::Unknown;
        }
        break;
    }
    if (!iecTraceOn()) return;
    if (shown == Shown::Unknown) {
        traceIec("UNKNOWN cmd=$" + ciaHexByte(byte));
        return;
    }
    std::string line = std::string(name) + " dev=" + std::to_string(legacyDevice);
    if (shown == Shown::DeviceAndAddress) line += " sa=" + std::to_string(legacySecondary);
    traceIec(line);
}
