#pragma once

#include <cstdint>
#include <string>

class IECBUS;
class StateReader;
class StateWriter;

// The early CIA2's software view of the serial bus: off unless a loaded "CI2X" chunk switches it on
// (a reset leaves the switch alone), it assembles the bytes the computer clocks out under ATN (DATA
// high is a 1, least significant bit first, valid while CLK is released) and turns them into
// command-level calls on the bus. It also keeps the resolved ATN, CLK and DATA levels the bus
// reports to the port. The current core's decoder differs in its bit counting and its chunk order,
// so the early core keeps this one in its place.
class IECCommandDecoder {
public:
    // The decoder's fields as the chunk stores them, staged before a load commits them. The SRQ
    // level the port remembers sits among them in the chunk.
    struct Saved;

    void reset();
    // The resolved ATN changed: a falling edge starts a command sequence (after the talker takes
    // CLK), a release drops a partly received byte.
    void atnChanged(bool asserted, const IECBUS* bus);
    // The resolved CLK changed; answers true with the completed byte in `byte` after its eighth bit.
    bool clkChanged(bool asserted, const IECBUS* bus, uint8_t& byte);
    // One completed byte: state changes and the call on `bus` (if any) first; answers the trace line
    // when `trace` (empty otherwise).
    std::string decodeCommandByte(uint8_t byte, IECBUS* bus, bool trace);
    // After the completed byte was decoded: the next one starts empty.
    void byteTaken() {
        shift = 0;
        bitCount = 0;
    }

    void save(StateWriter& writer, bool srqLevel) const;
    static bool read(StateReader& reader, Saved& saved);
    void apply(const Saved& saved);

    bool enabled = false;
    uint8_t device = 0xFF;
    uint8_t secondary = 0xFF;
    bool listener = false;
    bool talker = false;
    bool clkAsserted = false;
    bool atnAsserted = false;
    bool awaitFirstClock = false;
    bool skipNextRelease = false;
    bool dataAsserted = true;
    bool atnLastSeen = false;
    uint8_t shift = 0;
    int32_t bitCount = 0;
};

struct IECCommandDecoder::Saved {
    bool enabled = false;
    uint8_t device = 0xFF;
    bool listener = false;
    bool talker = false;
    uint8_t secondary = 0xFF;
    bool atnAsserted = false;
    bool awaitFirstClock = false;
    bool skipNextRelease = false;
    bool atnLastSeen = false;
    bool clkAsserted = false;
    bool srqLevel = false;
    bool dataAsserted = true;
    uint8_t shift = 0;
    int32_t bitCount = 0;
};
