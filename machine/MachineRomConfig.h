#pragma once

#include <string>

// The seven ROM image paths of the machine, filled from "commodore.cfg". The C64 paths are loaded at
// machine start and on every cold reset; the drive paths are copied into the media manager.
struct MachineRomConfig {
    std::string kernalRom;       // "c64.Kernal.ROM", 8192 bytes
    std::string basicRom;        // "c64.BASIC.ROM", 8192 bytes
    std::string charRom;         // "c64.CHAR.ROM", 4096 bytes
    std::string drive1541LoRom;  // "1541.LO.ROM", the half at $C000
    std::string drive1541HiRom;  // "1541.HI.ROM", the half at $E000
    std::string drive1571Rom;    // "1571.ROM"
    std::string drive1581Rom;    // "1581.ROM"
};
