#pragma once

class BusObserver;
class Cartridge;
class CIA1;
class CIA2;
class Cassette;
class CPU;
class Logger;
class PLA;
class REU;
class ResultPortListener;
class SID;
class TraceManager;
class Vic;

// What the memory map reaches beyond its own buffers: the chips behind the I/O area, the processor
// (for time stamps), the decoder and the services that listen. Plain, non-owning pointers set once
// by the machine builder; the map's units (I/O area, trace lines) read them from here, so there is
// one place to wire.
struct MemoryLinks {
    Cartridge* cartridge = nullptr;
    CIA1* cia1 = nullptr;
    CIA2* cia2 = nullptr;
    Cassette* cassette = nullptr;
    CPU* cpu = nullptr;
    Logger* logger = nullptr;
    // Asked on every processor access for a watchpoint hit.
    BusObserver* monitor = nullptr;
    PLA* pla = nullptr;
    REU* reu = nullptr;
    // Told of every write to $D7FF; null when nobody listens (the normal case).
    ResultPortListener* resultPort = nullptr;
    SID* sid = nullptr;
    TraceManager* traceManager = nullptr;
    Vic* vic = nullptr;
    // The cartridge is plugged into the map (the PLA keeps its own flag, which its owner sets).
    bool cartridgeAttached = false;
    bool logEnabled = false;
};
