#pragma once

#include <cstdint>

// $D7FF is the last mirror of the SID's registers, an address no real program needs. Test programs
// written to check a C64 against the real machine report their outcome there: one byte, $00 for a
// pass, anything else for a failure. Whoever wants to hear them (the conformance runner) implements
// this and hangs it on the memory map; the write reaches the SID as well, as on the machine.
class ResultPortListener {
public:
    static constexpr uint16_t kAddress = 0xD7FF;

    virtual ~ResultPortListener() = default;
    virtual void resultWritten(uint8_t value) = 0;
};
