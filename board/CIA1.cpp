/*
 * Connects the shared CIA6526 logic to the keyboard matrix, two joysticks, the datasette and the
 * VIC's light-pen input, whose contacts pull lines low. Port reads start from all ones, clear the
 * bits of closed contacts and then merge in what the port itself drives. Writes to either port
 * recompute PB4 for the VIC. The tape side samples its read line once per cycle and turns falling
 * edges into FLAG interrupts, keeping the previous level between calls. State goes out as two
 * chunks and comes back one chunk per call.
 */
#include "board/CIA1.h"

#include <stdexcept>

#include "board/CIATraceStamp.h"
#include "board/Cassette.h"
#include "board/Joystick.h"
#include "board/KeyMatrix.h"
#include "board/Memory.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "video/Vic.h"

namespace {

constexpr uint8_t kPlaySenseBit = 0x10;  // PA4, shared with joystick 2's fire
constexpr uint8_t kJoystickUnused = 0xE0;
constexpr uint8_t kLightPenBit = 0x10;  // PB4, joystick 1's fire and the VIC's LP input

}  // namespace

// The collaborator pointers are still null here, so this reset touches only the chip's own state,
// not the IRQ line or a tape.
CIA1::CIA1() {
    reset();
    setVideoMode(VideoMode::NTSC);
}

void CIA1::reset() {
    CIA6526::reset();
    lastPortA = 0;
    lastPortBInput = 0xFF;
    reservedByte = 0;
    reservedWord = 0;
    previousCassetteReadLevel = true;
    cassetteReadLevel = true;
    tapeRunning = false;
    if (cassette && cassette->loaded) previousCassetteReadLevel = cassette->readLevel != 0;
    if (irqLine) irqLine->clear(static_cast<uint8_t>(IrqSource::Cia1));
    // Kept in step with the IRQ source released just above.
    interrupts.outputLevel = false;
}

// A 0 bit in rowsOut selects a row. The selected rows are ANDed because they share the column
// wires, so a key held in one of them is enough to pull its column low. With no row low, or no
// keyboard, the result is 0xFF.
uint8_t CIA1::columnsForRows(uint8_t rowsOut) const {
    if (!keyboard || rowsOut == 0xFF) return 0xFF;
    uint8_t input = 0xFF;
    for (uint8_t row = 0; row < 8; ++row) {
        if ((rowsOut & (1u << row)) == 0) input &= static_cast<uint8_t>(keyboard->readRow(row));
    }
    return input;
}

uint8_t CIA1::rowsForColumns(uint8_t columnsOut) const {
    // The matrix is not symmetric: a column driven low pulls down the row of every key held in it.
    if (!keyboard || columnsOut == 0xFF) return 0xFF;
    uint8_t input = 0xFF;
    for (uint8_t row = 0; row < 8; ++row) {
        // Held keys read as 0, so inverting the row gives its held columns, and the mask keeps
        // those driven low. If columnsOut is 0xFB and row 1 reads 0xFB, the overlap is 0x04 and
        // the result becomes 0xFD.
        const uint8_t heldInDrivenColumns = static_cast<uint8_t>(~keyboard->readRow(row) & ~columnsOut);
        if (heldInDrivenColumns != 0) input &= static_cast<uint8_t>(~(1u << row));
    }
    return input;
}

uint8_t CIA1::readPortA() {
    // Scans the matrix in the opposite direction: the lines port B drives low pick the columns.
    uint8_t input = rowsForColumns(portBOutputs());
    if (joystick2) input &= static_cast<uint8_t>(joystick2->state() | kJoystickUnused);
    if (playSenseClosed()) input &= static_cast<uint8_t>(~kPlaySenseBit);
    // An input bit floats high and an output bit shows its latch, but an external low wins over
    // both: PRA 0xFF, DDRA 0xFF and input 0xEF read as 0xEF.
    lastPortA = static_cast<uint8_t>((pra | ~ddra) & input);
    return lastPortA;
}

uint8_t CIA1::readPortB() {
    uint8_t input = columnsForRows(static_cast<uint8_t>(pra | ~ddra));
    if (joystick1) input &= static_cast<uint8_t>(joystick1->state() | kJoystickUnused);
    // Holds the outside lines before port B's own outputs are merged, unlike lastPortA, which
    // holds the finished value.
    lastPortBInput = input;
    return static_cast<uint8_t>(portBOutputs() & input);
}

// Port A matters to PB4 because a row driven low reaches that column through a held key.
void CIA1::portAWritten(uint8_t /*outputs*/) { updateLightPen(); }

void CIA1::portBWritten(uint8_t /*outputs*/) { updateLightPen(); }

void CIA1::updateLightPen() {
    if (!vic) return;
    // Repeats the sum of readPortB but leaves lastPortBInput alone, so a port write does not alter
    // what the last read recorded.
    uint8_t input = columnsForRows(static_cast<uint8_t>(pra | ~ddra));
    if (joystick1) input &= static_cast<uint8_t>(joystick1->state() | kJoystickUnused);
    vic->setLightPenInput((portBOutputs() & input & kLightPenBit) == 0);
}

void CIA1::runDatasette(uint32_t cycles) {
    // A stopped deck idles high, so a tape that starts on a low level counts as one falling edge.
    if (!tapeRunning) previousCassetteReadLevel = true;
    tapeRunning = true;
    if (!cassette) {
        cassetteReadLevel = true;
        return;
    }
    for (uint32_t i = 0; i < cycles; ++i) {
        cassette->tick();
        const bool level = cassette->readLevel != 0;
        cassetteReadLevel = level;
        // Only high to low raises FLAG: after a high start, the levels 1, 0, 0, 1, 0 raise it
        // twice.
        if (previousCassetteReadLevel && !level) raiseInterrupt(kIcrFlag);
        previousCassetteReadLevel = level;
    }
}

void CIA1::setInterruptOutput(bool asserted) {
    if (!irqLine) return;
    if (asserted) {
        irqLine->raise(static_cast<uint8_t>(IrqSource::Cia1));
    } else {
        irqLine->clear(static_cast<uint8_t>(IrqSource::Cia1));
    }
}

TraceTimestamp CIA1::logTimestamp() const { return CIATraceStamp::of(traceManager, cpu, vic); }

void CIA1::attachJoystick(Joystick* joystick) {
    if (!joystick) return;
    if (joystick->port() == 1) {
        joystick1 = joystick;
    } else {
        joystick2 = joystick;
    }
}

void CIA1::detachJoystick(Joystick* joystick) {
    // The null test keeps a null argument from matching an empty port; it ends in the exception
    // instead.
    if (joystick && joystick == joystick1) {
        joystick1 = nullptr;
    } else if (joystick && joystick == joystick2) {
        joystick2 = nullptr;
    } else {
        throw std::runtime_error("ERROR: No such Joystick!");
    }
}

std::string CIA1::describe(const std::string& section) const {
    std::string out = CIA6526::describe(section);
    if (section != "port" && section != "all") return out;
    const bool sense = playSenseClosed();
    const bool motorOn = motorBitLow();
    out += "\nCIA1 C64-Specific Lines\n\n";
    out += std::string("Cassette SENSE / PA4       = ") + (sense ? "Low" : "High") + "  (CIA sees bit as " +
           (sense ? "0" : "1") + ")\n";
    out += std::string("Cassette READ line         = ") + (cassetteReadLevel ? "High" : "Low") + "\n";
    out += std::string("6510 $0001 motor           = ") + (motorOn ? "ON" : "OFF") + "  (bit5 effective = " +
           (motorOn ? "0" : "1") + ")\n";
    return out;
}

void CIA1::saveState(StateWriter& writer) const {
    writer.beginChunk("CIA1");
    writer.writeU32(kStateVersion);
    CIAStateFormat::writeRegisters(writer, *this);
    writer.writeU8(lastPortA);
    writer.writeU8(lastPortBInput);
    writer.writeU8(reservedByte);
    writer.writeI32(reservedWord);
    writer.endChunk();

    writer.beginChunk("CI1X");
    writer.writeU32(kStateVersion);
    CIAStateFormat::writeRuntime(writer, *this);
    writer.writeBool(previousCassetteReadLevel);
    writer.writeBool(cassetteReadLevel);
    writer.writeBool(tapeRunning);
    // Stays last because version 1 chunks end before it; loadState reads the fields in this same
    // order.
    CIAStateFormat::writePipeline(writer, *this);
    writer.endChunk();
}

bool CIA1::loadState(const ChunkHeader& header, StateReader& reader) {
    if (header.tagIs("CIA1")) {
        reader.enterChunk(header);
        uint32_t version = 0;
        CIARegisterPayload registers;
        uint8_t portA = 0, portBInput = 0, byte = 0;
        int32_t word = 0;
        // Reads into locals and stops at the first failure, so a bad chunk leaves the chip
        // unchanged. leaveChunk runs either way.
        const bool ok = reader.readU32(version) && CIAStateFormat::isKnownVersion(version) &&
                        CIAStateFormat::readRegisters(reader, registers, version) &&
                        reader.readU8(portA) && reader.readU8(portBInput) && reader.readU8(byte) &&
                        reader.readI32(word);
        reader.leaveChunk(header);
        if (!ok) return false;
        CIAStateFormat::apply(*this, registers);
        lastPortA = portA;
        lastPortBInput = portBInput;
        reservedByte = byte;
        reservedWord = word;
        return true;
    }
    if (header.tagIs("CI1X")) {
        reader.enterChunk(header);
        uint32_t version = 0;
        CIARuntimePayload runtime;
        CIAPipelinePayload pipeline;
        pipeline.todStopped = false;  // an older chunk's clock was running
        bool previous = true, current = true, running = false;
        const bool ok = reader.readU32(version) && CIAStateFormat::isKnownVersion(version) &&
                        CIAStateFormat::readRuntime(reader, runtime, version) && reader.readBool(previous) &&
                        reader.readBool(current) && reader.readBool(running) &&
                        (version < 2 || CIAStateFormat::readPipeline(reader, pipeline, version));
        reader.leaveChunk(header);
        if (!ok) return false;
        CIAStateFormat::apply(*this, runtime);
        CIAStateFormat::apply(*this, pipeline);
        previousCassetteReadLevel = previous;
        cassetteReadLevel = current;
        tapeRunning = running;
        // Runs only once the runtime, pipeline and tape fields are all in place.
        afterStateLoad();
        return true;
    }
    // False stands for a foreign tag as well as for a chunk that failed to read.
    return false;
}
