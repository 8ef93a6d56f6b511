#pragma once

#include <string>

class IECBUS;

// The serial bus as text, for the monitor's iec command and for a look while debugging: built from
// what the bus shows anyone (its snapshot, its levels and its devices), so the bus itself keeps only
// what runs.
class IECBusReport {
public:
    // The resolved lines, who pulls them, and the command level the decoder drives.
    static std::string dumpPhysicalBus(const IECBUS& bus);
    // One report on standard output: the lines, then each device and, for a drive, its handshake.
    static void dumpState(const IECBUS& bus, const std::string& tag);
};
