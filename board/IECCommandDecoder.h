#pragma once

#include <cstdint>
#include <string>

class IECBUS;
class StateReader;
class StateWriter;

// What a byte sent under ATN means on the serial bus.
enum class IECCommandKind : uint8_t {
    Listen,
    Talk,
    Secondary,
    OpenTalk,
    Close,
    Open,
    Unlisten,
    Untalk,
    Unknown,
};

// CIA2's software view of the serial bus: off unless a loaded "CI2X" chunk switches it on, it
// assembles the bytes the computer clocks out under ATN (DATA high is a 1, least significant bit
// first, valid while CLK is released) and turns them into command-level calls on the bus. It also
// keeps the resolved ATN and DATA levels the bus reports to the port.
class IECCommandDecoder {
public:
    // The decoder's fields as a chunk stores them, staged before a load commits them. The SRQ
    // level the port remembers sits among them in the chunk.
    struct Saved;

    void reset();
    // The resolved ATN changed: a falling edge starts a command byte, a release drops a partial one.
    // Answers whether it was a falling edge.
    bool atnChanged(bool asserted, bool clkReleased);
    // The resolved CLK changed on `bus`; answers true with the completed byte in `byte` after its
    // eighth bit.
    bool clkChanged(bool asserted, const IECBUS* bus, uint8_t& byte);
    // Decodes one completed command byte and forwards it to `bus` (if any); the trace line when `trace`.
    std::string decodeCommandByte(uint8_t command, IECBUS* bus, bool trace);
    static IECCommandKind classifyCommand(uint8_t command);
    // After the completed byte was decoded: the next one starts empty.
    void byteTaken() {
        shift = 0;
        bitCount = 0;
    }

    void save(StateWriter& writer, bool previousSrqLevel) const;
    static bool read(StateReader& reader, Saved& saved);
    void apply(const Saved& saved);

    bool enabled = false;
    uint8_t device = 0xFF;
    uint8_t secondary = 0xFF;
    bool listening = false;
    bool talking = false;
    bool atnAsserted = false;
    bool previousAtnAsserted = false;
    bool previousClkAsserted = false;
    bool awaitingClkAssert = false;
    bool skipNextClkRelease = false;
    bool dataAsserted = true;
    uint8_t shift = 0;
    int32_t bitCount = 0;
};

struct IECCommandDecoder::Saved {
    bool enabled = false;
    uint8_t device = 0xFF;
    bool listening = false;
    bool talking = false;
    uint8_t secondary = 0xFF;
    bool atn = false;
    bool awaitingClk = false;
    bool skipRelease = false;
    bool previousAtn = false;
    bool previousClk = false;
    bool previousSrq = false;
    bool data = true;
    uint8_t shift = 0;
    int32_t bitCount = 0;
};
