#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board/CIA6526.h"
#include "video/VicLightPenSource.h"
#include "board/Memory.h"

class Cassette;
class CPU;
class IRQLine;
class Joystick;
class KeyMatrix;
class Memory;
class Vic;
class StateWriter;
class StateReader;
struct ChunkHeader;

// The C64's first CIA ($DC00): the keyboard matrix on ports A and B, joystick 2 on port A and
// joystick 1 on port B, the datasette's PLAY sense on PA4 and its read line on FLAG, and the
// interrupt output on the machine's shared IRQ line.
class CIA1 final : public CIA6526, public VicLightPenSource {
public:
    CIA1();

    // --- CIA6526 operations ---
    void reset() override;
    std::string describe(const std::string& section) const override;
    void tickDevices(uint32_t cycles) override { stepDatasette(cycles); }
    // CIA6526::tick with the datasette step called directly (runs every machine cycle).
    void tick(uint32_t cycles) {
        settle();
        for (uint32_t i = 0; i < cycles; ++i) {
            tickBeforeDevices();
            stepDatasette(1);
            tickAfterDevices();
        }
    }
    // The run loop's catch-up (see CIARunClock). Quiet cycles skip the datasette step only while it
    // has nothing to do: PLAY up, the read line idling high.
    void runTo(uint64_t now) {
        tick(deckIdle() ? quietClock.takeQuietCycles(now, timerA, timerB, timeOfDay) : quietClock.takeDue(now));
    }
    uint64_t quietUntil() const { return deckIdle() ? CIA6526::quietUntil() : quietClock.nextCycle(); }
    // The run loop's step, after it moved its count on by the step's cycles.
    void clock(uint64_t now, uint32_t /*cycles*/) {
        if (now < quietClock.wakeAt) return;
        runTo(now);
        quietClock.wakeAt = quietUntil();
    }
    int chipIndex() const override { return 1; }
    std::string_view chipName() const override { return "CIA1"; }
    uint8_t readPortA() override;
    uint8_t readPortB() override;
    void setInterruptOutput(bool asserted) override;
    void portAWritten(uint8_t outputs) override;
    void portBWritten(uint8_t outputs) override;
    // Tells the VIC the level of PB4, its light-pen input: low while the port drives it low, a key
    // of its column connects it to a row driven low, or joystick 1's fire button is down.
    void updateLightPen() override;
    TraceTimestamp logTimestamp() const override;

    // Plugs a joystick into the port it was made for (1, else 2), replacing what was there.
    void attachJoystick(Joystick* joystick);
    // Throws std::runtime_error("ERROR: No such Joystick!") for a joystick in neither port.
    void detachJoystick(Joystick* joystick);

    // "CIA1" and "CI1X" chunks.
    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);

    // --- collaborators (plain, set by the machine builder; joysticks by the input manager) ---
    Cassette* cassette = nullptr;
    CPU* cpu = nullptr;
    IRQLine* irqLine = nullptr;
    Joystick* joystick1 = nullptr;
    Joystick* joystick2 = nullptr;
    KeyMatrix* keyboard = nullptr;
    Memory* memory = nullptr;
    Vic* vic = nullptr;

    // --- state ---
    uint8_t lastPortA = 0;
    uint8_t lastPortBInput = 0xFF;
    // Carried only so a loaded "CIA1" chunk writes back what it held.
    uint8_t reservedByte = 0;
    int32_t reservedWord = 0;
    bool previousCassetteReadLevel = true;
    bool cassetteReadLevel = true;  // true = high
    bool tapeRunning = false;

private:
    bool deckIdle() const { return !playSenseClosed() && !tapeRunning && cassetteReadLevel; }
    bool playSenseClosed() const { return memory && memory->port.cassetteSense; }
    bool motorBitLow() const { return memory && (memory->port.latch & 0x20) == 0; }  // bit 5 low runs the motor
    // The deck is clocked only while PLAY is down and the motor runs; otherwise the read line idles high.
    void stepDatasette(uint32_t cycles) {
        if (!(playSenseClosed() && motorBitLow())) {
            tapeRunning = false;
            cassetteReadLevel = true;
            return;
        }
        runDatasette(cycles);
    }
    void runDatasette(uint32_t cycles);
    // Rows (port A lines) that read low for the columns driven low on port B.
    uint8_t rowsForColumns(uint8_t columnsOut) const;
    // Columns (port B lines) that read low for the rows driven low on port A.
    uint8_t columnsForRows(uint8_t rowsOut) const;
};
