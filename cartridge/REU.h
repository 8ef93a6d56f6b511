#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cartridge/REUModelTable.h"
#include "cartridge/REUTransfer.h"

class IRQLine;
class ExpansionPortBus;
class StateReader;
class StateWriter;
struct ChunkHeader;


// The 17xx RAM expansion unit: extra RAM moved to and from the C64 by DMA through eleven registers
// at $DF00-$DF0A, repeated every 32 bytes up to $DFFF. Enabled while a model is selected and its
// RAM exists.
//
// A transfer starts in the cycle after the access that starts it (the processor's write of $DF01,
// or, with command bit 4 clear, the processor's next write to $FF00) and then owns the bus: the
// machine hands each of its cycles to dmaCycle, one byte per cycle (two for a swap), paused while
// the VIC holds BA low. Every RAM size is a power of two, so a REU address reaches the RAM through
// a mask; a 1764 is a 1750 board with half its RAM, so its upper four banks answer with whatever
// the data latch last held.
class REU {
public:
    static constexpr uint8_t kPending = 0x80;
    static constexpr uint8_t kEndOfBlock = 0x40;
    static constexpr uint8_t kVerifyError = 0x20;
    static constexpr uint8_t kFixC64 = 0x80;
    static constexpr uint8_t kFixReu = 0x40;

    REU();
    virtual ~REU();
    REU(const REU&) = delete;
    REU& operator=(const REU&) = delete;

    bool isEnabled() const { return model != 0 && !ram.empty(); }

    // The processor's read: the status register is acknowledged by reading it (bits 7-5 and the
    // interrupt clear once their value has been returned).
    uint8_t readRegister(uint16_t address);
    // The same value without the acknowledgement, for observers such as the monitor.
    uint8_t peekRegister(uint16_t address) const;
    // Register index is the address's low five bits.
    void writeRegister(uint16_t address, uint8_t value);

    // Selects a model code; RAM comes up in its power-up pattern, registers with the chip's reset
    // values, and any transfer is dropped.
    void setModel(REUModel code);
    // Starts the transfer the command register describes; its first byte moves in the next cycle.
    void executeDma();
    // One bus cycle of a running transfer, given BA and AEC as the VIC drives them in it. baFellLate:
    // BA fell in this cycle too late for the controller to see it (a sprite switched on in the cycle
    // its BA window opens); a stash, fetch or verify then still takes the cycle.
    void dmaCycle(bool baHigh, bool aecHigh = true, bool baFellLate = false) {
        transfer.cycle(baHigh, aecHigh, baFellLate);
    }
    // Moves what is left of a running transfer at once, for callers that step only the processor.
    void finishTransfer();
    void updateInterrupt();

    // Memory calls this after every processor write to $FF00 while a transfer waits for it.
    bool waitingForFf00() const { return armedForFf00; }
    void ff00Written();
    // A machine reset drops a transfer still waiting for $FF00 and stops a running one where it is;
    // RAM and registers stay.
    void machineReset();
    // True while a transfer runs: the unit's own registers are then out of the C64's map.
    bool transferring() const { return dmaActive; }
    // The bank register's bits this model keeps; the others read 1.
    uint8_t bankBits() const;
    static uint8_t bankBitsOf(REUModel unit);

    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);

    // Monitor back ends; each answers a text.
    std::string clearRam();
    std::string peek(uint32_t address) const;
    std::string poke(uint32_t address, uint8_t value);
    std::string fill(uint32_t start, uint32_t count, uint8_t value);
    std::string dumpRam(uint32_t start, uint32_t count) const;
    std::string describeRegisters() const;
    std::string describeIrq() const;
    std::string describeStatus() const;
    std::string selfTest();
    static std::string transferTypeName(uint8_t type);
    static std::string formatHex(uint32_t value);

    IRQLine* irqLine = nullptr;  // the C64's line; REU source bit $40
    // BA as the processor sees it in the cycle of its access (the builder points it at the CPU's RDY
    // input): a transfer started while BA is already low waits for it to rise.
    const bool* baLine = nullptr;
    ExpansionPortBus* memory = nullptr;
    std::vector<uint8_t> ram;
    uint8_t status = 0;
    uint8_t command = 0;
    uint16_t c64Address = 0;
    uint16_t reuAddress = 0;
    uint8_t reuBank = 0;
    uint16_t transferLength = 0;
    uint8_t irqMask = 0;
    uint8_t addressControl = 0;
    REUModel model = 0;

    // The values the processor last wrote to $DF02-$DF08; autoload (command bit 5) puts them back
    // into the address and length registers when a transfer ends.
    uint16_t startC64Address = 0;
    uint16_t startReuAddress = 0;
    uint8_t startBank = 0;
    uint16_t startLength = 0;
    // Command bit 7 was written with bit 4 clear: the transfer starts at the next write to $FF00.
    bool armedForFf00 = false;
    // A transfer owns the bus; the machine's run loop gives its cycles to dmaCycle.
    bool dmaActive = false;

private:
    friend class REUTransfer;

    // The byte-level progress of a running transfer, and the cycles that move it.
    REUTransfer transfer{*this};

    // Everything a transfer or the self-test changes besides RAM, kept and put back as one.
    struct Registers {
        uint8_t status, command;
        uint16_t c64Address, reuAddress;
        uint8_t reuBank;
        uint16_t transferLength;
        uint8_t irqMask, addressControl;
        uint16_t startC64Address, startReuAddress;
        uint8_t startBank;
        uint16_t startLength;
        bool armedForFf00;
        bool dmaActive;
        REUTransfer::Progress progress;
    };
    Registers registers() const;
    void setRegisters(const Registers& r);
    // Whether a loaded chunk's registers and transfer are ones the unit that saved it (told by its
    // RAM's length) can hold; false names the field.
    static bool savedUnitFits(StateReader& reader, const Registers& r, size_t ramSize, uint32_t version);

    bool interruptDue() const;
    uint32_t mask() const { return static_cast<uint32_t>(ram.size() - 1); }
    // The address lines the unit decodes: a 1764 decodes a 1750's 512 KB over its 256 KB.
    uint32_t decodeMask() const { return model == 2 ? 0x7FFFF : mask(); }
    uint32_t reuAddress24() const { return uint32_t{reuBank} << 16 | reuAddress; }
    void holdProcessor(bool held);
    void endTransfer();
    void runOneTransfer(uint8_t type, uint16_t c64, uint32_t reu, uint16_t length);
};
