/*
 * Emulates a serial EEPROM with byte-wide cells, driven by chip select, clock and data-in levels.
 * Work happens on rising clock edges while the chip is selected: onRisingEdge gathers a 14-bit
 * frame, executeCommand decodes it, and the edges after it carry data bits in or out. Data-in must
 * therefore be set before the clock goes high. endCommand returns to waiting for a frame, and the
 * write-enable latch outlasts it.
 */
#include "cartridge/SerialEEPROM93C86.h"

void SerialEEPROM93C86::reset() {
    // The cells are set aside because the assignment below replaces the whole object; the memory
    // survives a reset while the latch and shift state do not.
    const auto kept = cells;
    *this = SerialEEPROM93C86();
    cells = kept;
}

void SerialEEPROM93C86::endCommand() {
    previousClock = clock;
    shiftIn = 0;
    bitCount = 0;
    mode = Idle;
    address = 0;
    outShift = 0;
    outBits = 0;
    outputBit = false;
    commandActive = false;
    dummyPending = false;
}

void SerialEEPROM93C86::setChipSelect(bool level) {
    if (level == chipSelect) return;
    chipSelect = level;
    // Either edge of chip select drops what was under way: a write with only seven of its data
    // bits sent stores nothing.
    endCommand();
}

void SerialEEPROM93C86::setClock(bool level) {
    if (level == clock) return;
    previousClock = clock;
    clock = level;
    if (level && chipSelect) onRisingEdge();
}

void SerialEEPROM93C86::setDataIn(bool level) { dataIn = level; }

// While a read sends, the output is its bit; otherwise a selected device that waits for a frame
// reports ready, which is what a program polls for after a write.
bool SerialEEPROM93C86::dataOut() const {
    if (mode == Read && commandActive) return outputBit;
    // Writes take effect on the edge of their last bit, so ready shows at once. It goes away with
    // a new frame's start bit, when bitCount becomes 1.
    return chipSelect && !commandActive && bitCount == 0;
}

void SerialEEPROM93C86::sendReadBit() {
    // A read runs on through the cells: after eight bits the next address is loaded, and the last
    // cell is followed by cell 0.
    if (outBits == 0) {
        address = static_cast<uint16_t>((address + 1) % kCells);
        // The byte sits in the upper half so that bit 15 is always the next to go: 0xA5 is held as
        // 0xA500, sends 1 and becomes 0x4A00.
        outShift = static_cast<uint16_t>(cells[address] << 8);
        outBits = 8;
    }
    outputBit = (outShift & 0x8000) != 0;
    outShift = static_cast<uint16_t>(outShift << 1);
    --outBits;
}

void SerialEEPROM93C86::onRisingEdge() {
    if (mode == Read && commandActive) {
        if (dummyPending) {
            outputBit = false;
            dummyPending = false;
        } else {
            sendReadBit();
        }
        return;
    }
    // A frame begins with its start bit, the first 1 clocked in: zeros before it are not counted.
    if (!commandActive && bitCount == 0 && !dataIn) return;
    shiftIn = (shiftIn << 1) | (dataIn ? 1u : 0u);
    ++bitCount;
    // A frame is complete at its 14th bit: the start bit, two opcode bits and eleven address bits.
    if (bitCount > 13 && !commandActive) {
        executeCommand();
        return;
    }
    // Past this point a write command is collecting its data byte and ends on the eighth bit. With
    // writes disabled the bits are still clocked in, but the cells stay unchanged.
    if (!commandActive || bitCount < 8) return;
    const auto value = static_cast<uint8_t>(shiftIn & 0xFF);
    if (mode == Write && writeEnabled) cells[address % kCells] = value;
    if (mode == WriteAll && writeEnabled) fillAll(value);
    endCommand();
}

void SerialEEPROM93C86::fillAll(uint8_t value) { cells.fill(value); }

void SerialEEPROM93C86::executeCommand() {
    // Reading cell 0x123 arrives as 0x3123: the start bit 0x2000, opcode 2 in bits 11-12 and the
    // address in the low eleven bits.
    const uint32_t frame = shiftIn & 0x3FFF;
    const auto target = static_cast<uint16_t>(frame & 0x7FF);
    const uint32_t opcode = (frame >> 11) & 3;
    // Cleared so that the data bits of a write are counted from zero.
    shiftIn = 0;
    bitCount = 0;
    switch (opcode) {
    case 1:  // WRITE
        address = target;
        mode = Write;
        commandActive = true;
        return;
    case 2:  // READ: the dummy 0 is on the line now, D7 follows on the next rising edge
        address = target;
        mode = Read;
        commandActive = true;
        outShift = static_cast<uint16_t>(cells[address] << 8);
        outBits = 8;
        dummyPending = false;
        outputBit = false;
        return;
    case 3:  // ERASE
        if (writeEnabled) cells[target] = 0xFF;
        endCommand();
        return;
    default: break;
    }
    // Opcode 0 has no cell address; the top two address bits choose the command. The frame 0x2600
    // gives target 0x600 and so 3, which enables writes.
    switch ((target >> 9) & 3) {
    case 0: writeEnabled = false; break;  // EWDS
    case 1:                               // WRAL, whatever the don't-care bits
        mode = WriteAll;
        // Returns without endCommand, as the byte to fill with is still to come.
        commandActive = true;
        return;
    case 2:  // ERAL
        if (writeEnabled) fillAll(0xFF);
        break;
    default: writeEnabled = true; break;  // EWEN
    }
    endCommand();
}

// The order and widths must match loadState, which reads the fields one by one with no tags
// between them.
void SerialEEPROM93C86::saveState(StateWriter& writer) const {
    for (uint8_t cell : cells) writer.writeU8(cell);
    writer.writeBool(chipSelect);
    writer.writeBool(clock);
    writer.writeBool(dataIn);
    writer.writeBool(outputBit);
    writer.writeU32(shiftIn);
    writer.writeU32(bitCount);
    writer.writeBool(previousClock);
    writer.writeU32(mode);
    writer.writeU16(address);
    writer.writeU16(outShift);
    writer.writeU32(outBits);
    writer.writeBool(writeEnabled);
    writer.writeBool(commandActive);
    writer.writeBool(dummyPending);
}

bool SerialEEPROM93C86::loadState(StateReader& reader) {
    // Everything is read into a copy and checked first, so a refused or short state leaves the
    // device as it was.
    SerialEEPROM93C86 staged;
    bool ok = true;
    for (uint8_t& cell : staged.cells) ok = ok && reader.readU8(cell);
    ok = ok && reader.readBool(staged.chipSelect) && reader.readBool(staged.clock) && reader.readBool(staged.dataIn) &&
         reader.readBool(staged.outputBit) && reader.readU32(staged.shiftIn) && reader.readU32(staged.bitCount) &&
         reader.readBool(staged.previousClock) && reader.readU32(staged.mode) && reader.readU16(staged.address) &&
         reader.readU16(staged.outShift) && reader.readU32(staged.outBits) && reader.readBool(staged.writeEnabled) &&
         reader.readBool(staged.commandActive) && reader.readBool(staged.dummyPending);
    if (!ok) return false;
    const bool knownMode = staged.mode == Idle || staged.mode == Read || staged.mode == Write || staged.mode == WriteAll;
    if (!knownMode) return reader.refuse("EEPROM mode", staged.mode);
    if (staged.address >= kCells) return reader.refuse("EEPROM address", staged.address);
    // A byte has eight bits to send; a larger count would go on shifting out zeros before the next
    // cell is loaded.
    if (staged.outBits > 8) return reader.refuse("EEPROM output bit count", staged.outBits);
    if (staged.bitCount > 32) return reader.refuse("EEPROM input bit count", staged.bitCount);
    *this = staged;
    return true;
}

bool SerialEEPROM93C86::writeContents(std::ostream& out) const {
    out.write(reinterpret_cast<const char*>(cells.data()), static_cast<std::streamsize>(cells.size()));
    return out.good();
}

bool SerialEEPROM93C86::readContents(std::istream& in) {
    // A short file is accepted, and the cells it does not reach keep 0xFF, the erased value: after
    // 100 bytes, cells 100 and up are blank.
    cells.fill(0xFF);
    in.read(reinterpret_cast<char*>(cells.data()), static_cast<std::streamsize>(cells.size()));
    return in.good() || (in.eof() && !in.bad());
}
