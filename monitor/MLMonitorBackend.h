#pragma once

#include <cstdint>
#include <string>

class Cartridge;
class Cassette;
class CIA1;
class CIA2;
class CPU;
class IECBUS;
class ICartridgeHost;
class IHostLogSwitches;
class IRQLine;
class Logger;
class MediaManager;
class Memory;
class MonitorController;
class PLA;
class REU;
class SID;
class Vic;

// The components whose debug-log flag the log command switches.
enum class LogComponent : int32_t {
    Cartridge = 0,
    Cassette = 1,
    CIA1 = 2,
    CIA2 = 3,
    CPU = 4,
    IO = 5,
    Joystick = 6,
    Keyboard = 7,
    Memory = 8,
    PLA = 9,
    VIC = 10,
};

// The monitor's one door into the machine: plain pointers to the components (set once by the debug
// manager) and the operations several commands share. Every operation does nothing when the
// component it needs is absent. Runs on the main thread while the monitor holds the machine paused.
class MLMonitorBackend {
public:
    MLMonitorBackend() = default;
    virtual ~MLMonitorBackend() = default;

    // Runs the machine cycle by cycle (VIC, processor, CIAs, SID) until the raster line's number is the
    // line; within one frame at most.
    void runUntilRasterLine(uint8_t line);
    void openMonitor();
    void coldReset();
    void warmReset();
    void forceMonitorIrq();
    void releaseMonitorIrq();
    void clearPendingInterrupts();
    void disableInterruptSources();
    // Releases the monitor's forced IRQ and puts back the masks the last disableInterruptSources saved;
    // false (masks untouched) when no snapshot was taken.
    bool restoreInterruptMasks();
    void setComponentLogging(int type, bool on);
    // The log switch of CIA1 (type 2) or CIA2 (type 3); each chip design names its switch itself
    // (monitor/MLMonitorBackendCiaLogging.cpp).
    void setCiaLogging(int type, bool on);
    // The next tick fetches an opcode at the address: an instruction in progress is abandoned.
    void setPC(uint16_t address);
    // The processor alone runs to the end of one instruction (at most 129 ticks), with the bus granted
    // to it: a VIC frozen with BA low cannot hold it mid-instruction.
    void stepInstruction();
    // Ticks the processor alone, bus granted, until the program counter is the address or the cycle
    // limit passes; true when it got there.
    bool runProcessorTo(uint16_t address, uint32_t cycleLimit);
    void setJamMode(const std::string& word);
    std::string jamModeName() const;
    bool cartridgeFlag() const;
    void clearCartridgeFlag();

    Cartridge* cartridge = nullptr;
    Cassette* cassette = nullptr;
    CIA1* cia1 = nullptr;
    CIA2* cia2 = nullptr;
    CPU* cpu = nullptr;
    IECBUS* iecBus = nullptr;
    IHostLogSwitches* hostLogs = nullptr;
    IRQLine* irqLine = nullptr;
    Logger* logger = nullptr;
    // The machine's Reset button and power cycle: the door the expansion port's cartridge has too.
    ICartridgeHost* machine = nullptr;
    // Keeps the record of the plugged-in cartridge the cartridge command reads and clears.
    MediaManager* mediaManager = nullptr;
    Memory* memory = nullptr;
    // The monitor window a break opens.
    MonitorController* window = nullptr;
    PLA* pla = nullptr;
    REU* reu = nullptr;
    SID* sid = nullptr;
    Vic* vic = nullptr;
    bool maskSnapshotValid = false;
    uint8_t savedVicMask = 0;
    uint8_t savedCia1Mask = 0;
    uint8_t savedCia2Mask = 0;

private:
    bool instructionUnfinished() const;
    void finishTransfer();
};
