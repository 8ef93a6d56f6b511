#pragma once

#include <cstdint>

class Drive;
class DriveCIA;

// How a drive model wires its CIA's ports: read entries fill the input pins, written entries see the
// output register and its direction. Any entry may be missing. The read entries run every cycle,
// so they must stay cheap.
struct DriveCIAPortHost {
    void (*readPortA)(DriveCIA& cia, Drive* drive, uint8_t* pins) = nullptr;
    void (*readPortB)(DriveCIA& cia, Drive* drive, uint8_t* pins) = nullptr;
    void (*portAWritten)(DriveCIA& cia, Drive* drive, uint8_t value, uint8_t direction) = nullptr;
    void (*portBWritten)(DriveCIA& cia, Drive* drive, uint8_t value, uint8_t direction) = nullptr;
};
