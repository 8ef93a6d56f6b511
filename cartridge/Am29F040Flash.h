#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

// One AM29F040B: 512 KB of flash in eight 64 KB sectors, driven by the command cycles of its
// datasheet. Only A0-A10 take part in the unlock cycles ($555/$2AA); A11-A18 are don't-care there.
// The embedded program and erase algorithms take their time, and until they end every read answers
// the status byte (DQ7 data polling, DQ6 toggle, DQ5 time-out, DQ3 erase timer, DQ2 sector toggle).
// A sector erase suspended by $B0 lets the other sectors be read until $30 resumes it; the suspend
// takes effect at once (the datasheet allows up to 20 us), and programming while suspended is not
// offered. The chip has no reset pin: the computer's reset line leaves a command or an autoselect in place.
// Times are processor cycles; `now` is the machine's running 32-bit cycle count, compared by
// difference so that its wrap does not matter.
class Am29F040Flash {
public:
    static constexpr size_t kSize = 524288;
    static constexpr size_t kSectorSize = 65536;
    static constexpr uint8_t kManufacturer = 0x01;
    static constexpr uint8_t kDevice = 0xA4;
    // Typical datasheet times at about one microsecond per cycle.
    static constexpr uint32_t kProgramCycles = 7;
    static constexpr uint32_t kSectorEraseCycles = 1000000;
    static constexpr uint32_t kEraseWindowCycles = 50;

    // What a finished access did to the array, for the owner's view of it.
    enum class Change : uint8_t { None, Byte, Many };

    // A sector erase can be suspended ($B0) and resumed ($30); a chip erase cannot.
    enum class Mode : uint8_t {
        Read, Autoselect, Programming, ProgramFailed, EraseWindow, Erasing, ChipErasing, EraseSuspended
    };

    Am29F040Flash() : array(kSize, 0xFF) {}

    uint8_t read(uint32_t offset, uint32_t now);
    void write(uint32_t offset, uint8_t value, uint32_t now);
    // Power cycle: back to reading the array, any command sequence forgotten.
    void powerOn();
    // True when a read answers the array byte, so the owner may show its copy directly.
    bool showsArray(uint32_t now);
    // What changed in the array since the last call, and clears it.
    Change takeChange();
    Mode currentMode() const { return mode; }

    void saveState(StateWriter& writer) const;
    // Reads into locals; false (nothing changed) for a cut or impossible record.
    bool loadState(StateReader& reader);

    std::vector<uint8_t> array;

private:
    void settle(uint32_t now);
    void busy(Mode what, uint32_t now, uint32_t cycles);
    void backToRead();
    void command(uint32_t offset, uint8_t value, uint32_t now);
    void program(uint32_t offset, uint8_t value, uint32_t now);
    void eraseSectors(uint8_t sectors);
    void suspendErase(uint32_t now);
    bool erasing(uint32_t offset) const { return ((pendingSectors >> ((offset / kSectorSize) & 7)) & 1) != 0; }
    uint8_t status(uint32_t offset);
    void note(Change what);

    Mode mode = Mode::Read;
    uint8_t cycle = 0;           // unlock and command cycles taken so far (0-6)
    uint8_t pendingSectors = 0;  // bit n: sector n chosen for the running or waiting erase
    uint8_t polledData = 0;      // the byte being programmed, whose DQ7 the status read inverts
    bool toggle = false;         // DQ6
    bool sectorToggle = false;   // DQ2
    uint32_t startedAt = 0;      // the program, erase or sector-erase window began here
    uint32_t duration = 0;       // and lasts this many cycles (while suspended: the erase time left)
    Change change = Change::None;
};
