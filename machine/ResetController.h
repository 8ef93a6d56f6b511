#pragma once

#include <string>

#include "machine/MachineTiming.h"
#include "vocabulary/SidModel.h"
#include "vocabulary/VideoMode.h"

class CPU;
class Memory;
class PLA;
class CIA1;
class CIA2;
class Vic;
class SID;
class IECBUS;
class IHostInputState;
class Cartridge;
class MediaManager;
class REU;

// Warm and cold resets of the machine and the switches of video standard and SID model.
class ResetController {
public:
    ResetController(CPU* cpu, Memory* memory, PLA* pla, CIA1* cia1, CIA2* cia2, Vic* vic, SID* sid, IECBUS* iecBus,
                    IHostInputState* inputManager, Cartridge* cartridge, MediaManager* mediaManager,
                    const std::string& basicRom, const std::string& kernalRom, const std::string& charRom,
                    VideoMode* videoMode, SidModel* sidModel, const MachineTiming** timing);

    void setVideoMode(const std::string& text);
    void setSidModel(const std::string& text);
    void warmReset();
    // A ROM file that can no longer be read does not stop the reset: the image already loaded stays,
    // and once the machine is reset a std::runtime_error names the file for the caller to report.
    void coldReset();

    CPU* cpu;
    Memory* memory;
    PLA* pla;
    CIA1* cia1;
    CIA2* cia2;
    Vic* vic;
    SID* sid;
    IECBUS* iecBus;
    IHostInputState* inputManager;
    Cartridge* cartridge;
    MediaManager* mediaManager;
    const std::string& basicRom;
    const std::string& kernalRom;
    const std::string& charRom;
    VideoMode* videoMode;
    SidModel* sidModel;
    const MachineTiming** timing;
    REU* reu = nullptr;  // a reset drops a transfer waiting for $FF00

private:
    // Reloads the three ROMs; empty, or what could not be read.
    std::string reloadRoms();
    bool cartridgePluggedIn() const;
    void releaseCartridgeLines();
    // Serial bus, VIC, both CIAs, SID, the host's held keys and joystick lines and, last, the processor.
    void resetChips();
};
