#pragma once

#include <cstddef>
#include <cstdint>

class StateReader;
class StateWriter;

// The payload of a 1571's or 1581's memory map: version 1, the RAM size, the RAM as a byte
// vector and the last value seen on the drive's bus.
class DriveRamPayload {
public:
    static void save(StateWriter& writer, const uint8_t* ram, size_t size, uint8_t lastBusValue);
    // Fills RAM and bus value only when the whole payload was read and the size matches.
    static bool load(StateReader& reader, uint8_t* ram, size_t size, uint8_t& lastBusValue);
};
