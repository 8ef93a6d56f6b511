#pragma once

#include <cstdint>
#include <vector>

#include "iec/IECCommandLevel.h"

class IECBUS;
class StateReader;
class StateWriter;
struct ChunkHeader;

// The serial bus's saved state, chunk "IEC0": the C64's pulls, the command level, every device's
// pulls and drive clock phase, and the cycles a deferred drive still owes. Devices are named by
// number; a load restores what concerns the devices attached now, and what the chunk names of
// devices still to come (a drive the rest of the state brings) waits for settleNamed().
class IECBusChunk {
public:
    static constexpr uint32_t kVersion = 2;
    // Serial bus addresses: 31 is the one UNLISTEN and UNTALK use, no device's.
    static constexpr bool isDeviceNumber(int32_t number) { return number >= 0 && number <= 30; }

    // A device's part of the bus as the chunk names it.
    struct NamedDevice {
        int32_t number = -1;
        bool clk = false, data = false, atn = false;
        int32_t phase = 0;
    };
    // What the last loaded chunk named by number.
    struct Named {
        IECCommandLevel::Held held;
        std::vector<NamedDevice> devices;
    };

    static void save(const IECBUS& bus, StateWriter& writer);
    // Reads everything before changing anything: a refused chunk leaves the bus as it was.
    static bool load(IECBUS& bus, const ChunkHeader& header, StateReader& reader);
    // Once every device of a loaded state is in: each named device's pulls and clock phase, and the
    // command level, put back as the chunk had them (putting a disk in ends every talk and listen,
    // and a drive that came with the state was not there when the chunk was read).
    static void settleNamed(IECBUS& bus);

private:
    // Whether a drive clock's phase is one the bus's runs leave at these rates (millihertz).
    static bool phaseFits(int64_t phase, int64_t machineRate, int64_t driveRate);
    // The named pulls and phases of the devices attached now.
    static void applyNamedDevices(IECBUS& bus);
};
