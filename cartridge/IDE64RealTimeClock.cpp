/*
 * Speaks a serial clock protocol bit by bit and keeps the registers and RAM it reaches. Raising
 * chip enable starts a transfer: writeData gathers eight bits into a command, decodeCommand
 * chooses direction and target, and then writeData passes each full byte to storeReceived or
 * readData hands out bits from shiftOut. serialState steers both directions, so a call that
 * doesn't fit the current phase changes nothing. Values are held as plain binary and become BCD
 * only in the register read and write methods. State chunks include a transfer in progress; the
 * persistent file holds only registers and RAM.
 */
#include "cartridge/IDE64RealTimeClock.h"

#include <cstring>
#include <fstream>

namespace {
constexpr char kMagic[] = "IDE64RTC";
constexpr uint8_t kLastBurstRam = 30;
// A register burst ends at the control register, so the trickle charger at index 8 is reached only
// by a single transfer.
constexpr uint8_t kLastBurstRegister = 7;

uint8_t bcd(unsigned value) { return static_cast<uint8_t>((value / 10) * 16 + value % 10); }
uint8_t lowDigit(uint8_t value) { return value & 0x0F; }
}  // namespace

IDE64RealTimeClock::IDE64RealTimeClock() { clockRam.fill(0xFF); }

void IDE64RealTimeClock::resetSerial() {
    chipEnable = false;
    serialState = kCommand;
    shiftIn = shiftOut = bitCount = burstIndex = command = address = 0;
    ramAccess = readAccess = burst = false;
    lastOutputBit = true;
}

// Either edge abandons the transfer in progress, while repeating the same level leaves it alone.
// The level is stored after resetSerial because that call clears chipEnable.
void IDE64RealTimeClock::setChipEnable(bool level) {
    if (level == chipEnable) return;
    resetSerial();
    chipEnable = level;
}

// Rebuilds the register's BCD byte from the binary fields. At 59 seconds with the clock halted,
// register 0 reads 0x80 | 0x59 = 0xD9.
uint8_t IDE64RealTimeClock::readClockRegister(int index) const {
    switch (index) {
        case 0: return static_cast<uint8_t>((clockHalt ? 0x80 : 0) | bcd(seconds));
        case 1: return bcd(minutes);
        case 2:
            if (mode12Hour) return static_cast<uint8_t>(0x80 | (pm ? 0x20 : 0) | (bcd(hours) & 0x1F));
            return bcd(hours) & 0x3F;
        case 3: return bcd(date);
        case 4: return bcd(month);
        case 5: return bcd(dayOfWeek);
        case 6: return bcd(year % 100u);
        case 7: return control;
        case 8: return trickleCharger;
        default: return 0xFF;
    }
}

void IDE64RealTimeClock::writeClockRegister(int index, uint8_t value) {
    // Control is handled ahead of the protection test, since otherwise a set protect bit could
    // never be cleared again. Only bit 7 is kept.
    if (index == 7) {
        control = value & 0x80;
        return;
    }
    if (writeProtected()) return;
    switch (index) {
        case 0:
            clockHalt = (value & 0x80) != 0;
            seconds = static_cast<uint8_t>(lowDigit(value) + 10 * ((value >> 4) & 0x07));
            return;
        case 1: minutes = static_cast<uint8_t>(lowDigit(value) + 10 * ((value >> 4) & 0x07)); return;
        // Bit 7 selects the layout of the rest. 0xB2 means 12-hour mode, pm (bit 5) and 2 + 10 * 1
        // = 12 hours; 24-hour mode uses bits 4 and 5 together as the tens digit.
        case 2:
            mode12Hour = (value & 0x80) != 0;
            if (mode12Hour) {
                pm = (value & 0x20) != 0;
                hours = static_cast<uint8_t>(lowDigit(value) + 10 * ((value >> 4) & 0x01));
            } else {
                pm = false;
                hours = static_cast<uint8_t>(lowDigit(value) + 10 * ((value >> 4) & 0x03));
            }
            return;
        case 3: date = static_cast<uint8_t>(lowDigit(value) + 10 * ((value >> 4) & 0x03)); return;
        case 4: month = static_cast<uint8_t>(lowDigit(value) + 10 * ((value >> 4) & 0x01)); return;
        case 5: dayOfWeek = value & 0x07; return;
        // The register carries two digits, so the century stays as it was: with year 2000, writing
        // 0x24 gives 2024.
        case 6: year = static_cast<uint16_t>((year / 100) * 100 + 10 * (value >> 4) + lowDigit(value)); return;
        case 8: trickleCharger = value; return;
        default: return;
    }
}

// The index isn't checked here: for RAM it must not exceed 30, which both callers ensure.
uint8_t IDE64RealTimeClock::burstByte(uint8_t index) const {
    return ramAccess ? clockRam[index] : readClockRegister(index);
}

// Splits the command byte: bit 7 must be set, bit 6 picks RAM over registers, bits 1-5 are the
// address and bit 0 means read. 0x81 reads register 0, and 0x8E writes register 7. Address 31
// isn't a cell but asks for a burst.
void IDE64RealTimeClock::decodeCommand() {
    command = shiftIn;
    // The counters restart here because the data phase reuses them for its own bits and bytes.
    shiftIn = shiftOut = bitCount = burstIndex = 0;
    if ((command & 0x80) == 0) {
        // An invalid command parks the transfer, and further bits are ignored until chip enable
        // changes.
        serialState = kFinished;
        return;
    }
    ramAccess = (command & 0x40) != 0;
    readAccess = (command & 0x01) != 0;
    address = (command >> 1) & 0x1F;
    burst = address == 31;
    if (!readAccess) {
        serialState = kReceiving;
        return;
    }
    serialState = kSending;
    // The first byte must be ready in shiftOut now, because readData sends a bit before it fetches
    // anything.
    if (burst) {
        shiftOut = burstByte(0);
    } else if (ramAccess) {
        shiftOut = clockRam[address % kRamSize];
    } else if (address > 8) {
        shiftOut = 0xFF;
        // There is no such register, so the transfer ends at once and readData answers 0xFF.
        serialState = kFinished;
    } else {
        shiftOut = readClockRegister(address);
    }
}

void IDE64RealTimeClock::storeReceived(uint8_t value) {
    if (burst) {
        const uint8_t last = ramAccess ? kLastBurstRam : kLastBurstRegister;
        // Normal counting finishes at the last index, but a loaded state may hold a burst index up
        // to 31, which would lie outside the RAM array.
        if (burstIndex > last) {
            serialState = kFinished;
            return;
        }
        if (ramAccess) {
            // A protected byte is dropped but still counted, so the burst keeps its place.
            if (!writeProtected()) clockRam[burstIndex] = value;
        } else {
            // Control comes last in a register burst, so setting protection there doesn't block
            // the registers sent before it.
            writeClockRegister(burstIndex, value);
        }
        if (burstIndex++ == last) serialState = kFinished;
        return;
    }
    if (ramAccess) {
        if (!writeProtected() && address < kRamSize) clockRam[address] = value;
    } else if (address <= 8) {
        writeClockRegister(address, value);
    }
    serialState = kFinished;
}

void IDE64RealTimeClock::writeData(uint8_t value) {
    if (!chipEnable || (serialState != kCommand && serialState != kReceiving)) return;
    // Bits arrive lowest first and are ORed in, which is why shiftIn has to be zero when a byte
    // begins.
    shiftIn = static_cast<uint8_t>(shiftIn | ((value & 1u) << bitCount));
    if (++bitCount < 8) return;
    if (serialState == kCommand) {
        decodeCommand();
        return;
    }
    // The byte is copied out and the shifter cleared before storing, leaving it ready for the next
    // byte of a burst.
    const uint8_t received = shiftIn;
    shiftIn = 0;
    bitCount = 0;
    storeReceived(received);
}

// Each call consumes one bit, lowest first. Only bit 0 carries data and the upper seven read as
// ones, so the result is 0xFE or 0xFF.
uint8_t IDE64RealTimeClock::readData() {
    if (!chipEnable || serialState != kSending) return 0xFF;
    const uint8_t bit = shiftOut & 1u;
    shiftOut = static_cast<uint8_t>(shiftOut >> 1);
    lastOutputBit = bit != 0;
    if (bitCount < 7) {
        ++bitCount;
        return static_cast<uint8_t>(0xFE + bit);
    }
    bitCount = 0;
    if (!burst) {
        serialState = kFinished;
        return static_cast<uint8_t>(0xFE + bit);
    }
    // The eighth bit of a burst byte also loads the next byte, so the following call continues
    // without a gap.
    ++burstIndex;
    const uint8_t last = ramAccess ? kLastBurstRam : kLastBurstRegister;
    if (burstIndex <= last) {
        shiftOut = burstByte(burstIndex);
    } else {
        shiftOut = 0xFF;
        serialState = kFinished;
    }
    return static_cast<uint8_t>(0xFE + bit);
}

// The order and widths here must match loadState, including the two groups of four flags on either
// side of the serial fields.
void IDE64RealTimeClock::saveState(StateWriter& writer) const {
    for (uint8_t field : {seconds, minutes, hours, dayOfWeek, date, month}) writer.writeU8(field);
    writer.writeU16(year);
    writer.writeU8(control);
    writer.writeU8(trickleCharger);
    for (bool flag : {clockHalt, mode12Hour, pm, chipEnable}) writer.writeU8(flag ? 1 : 0);
    for (uint8_t field : {serialState, shiftIn, shiftOut, bitCount, burstIndex, command, address}) writer.writeU8(field);
    for (bool flag : {ramAccess, readAccess, burst, lastOutputBit}) writer.writeU8(flag ? 1 : 0);
    writer.writeBytes(clockRam.data(), clockRam.size());
}

bool IDE64RealTimeClock::loadState(StateReader& reader) {
    // Everything is read into a temporary object, so a short or refused chunk leaves the running
    // clock untouched.
    IDE64RealTimeClock loaded;
    std::array<uint8_t, 8> flags{};
    bool ok = true;
    for (uint8_t* field : {&loaded.seconds, &loaded.minutes, &loaded.hours, &loaded.dayOfWeek, &loaded.date,
                           &loaded.month}) {
        ok = ok && reader.readU8(*field);
    }
    ok = ok && reader.readU16(loaded.year) && reader.readU8(loaded.control) && reader.readU8(loaded.trickleCharger);
    // Flags are read as bytes so that values other than 0 and 1 can be refused before they become
    // bools.
    for (size_t i = 0; i < 4; ++i) ok = ok && reader.readU8(flags[i]);
    for (uint8_t* field : {&loaded.serialState, &loaded.shiftIn, &loaded.shiftOut, &loaded.bitCount,
                           &loaded.burstIndex, &loaded.command, &loaded.address}) {
        ok = ok && reader.readU8(*field);
    }
    for (size_t i = 4; i < 8; ++i) ok = ok && reader.readU8(flags[i]);
    ok = ok && reader.readBytes(loaded.clockRam.data(), loaded.clockRam.size());
    if (!ok) return false;
    if (loaded.serialState > kFinished) return reader.refuse("clock's serial state", loaded.serialState);
    for (uint8_t flag : flags) {
        if (flag > 1) return reader.refuse("clock's flag", flag);
    }
    // bitCount is a shift count within one byte; a finished byte may stand at 8.
    const uint8_t maxBits = loaded.serialState == kFinished ? 8 : 7;
    if (loaded.bitCount > maxBits) return reader.refuse("clock's bit count", loaded.bitCount);
    if (loaded.burstIndex > 31) return reader.refuse("clock's burst index", loaded.burstIndex);
    if (loaded.address > 31) return reader.refuse("clock's address", loaded.address);
    loaded.clockHalt = flags[0] != 0;
    loaded.mode12Hour = flags[1] != 0;
    loaded.pm = flags[2] != 0;
    loaded.chipEnable = flags[3] != 0;
    loaded.ramAccess = flags[4] != 0;
    loaded.readAccess = flags[5] != 0;
    loaded.burst = flags[6] != 0;
    loaded.lastOutputBit = flags[7] != 0;
    *this = loaded;
    return true;
}

// Layout of the 53 bytes: 8 of magic without its terminator, a format byte, 13 of registers and
// flags, then 31 of RAM. The year is stored low byte first, so 2000 becomes 0xD0, 0x07.
std::array<uint8_t, IDE64RealTimeClock::kPersistentSize> IDE64RealTimeClock::persistentBlock() const {
    std::array<uint8_t, kPersistentSize> block{};
    std::memcpy(block.data(), kMagic, 8);
    block[8] = 1;
    block[9] = seconds;
    block[10] = minutes;
    block[11] = hours;
    block[12] = dayOfWeek;
    block[13] = date;
    block[14] = month;
    block[15] = static_cast<uint8_t>(year & 0xFF);
    block[16] = static_cast<uint8_t>(year >> 8);
    block[17] = control;
    block[18] = trickleCharger;
    block[19] = clockHalt ? 1 : 0;
    block[20] = mode12Hour ? 1 : 0;
    block[21] = pm ? 1 : 0;
    std::memcpy(block.data() + 22, clockRam.data(), kRamSize);
    return block;
}

bool IDE64RealTimeClock::savePersistent(const std::string& path) const {
    const auto block = persistentBlock();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return false;
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    // Closing flushes the stream, so a write error that appears only then still makes the result
    // false.
    out.close();
    return !out.fail();
}

bool IDE64RealTimeClock::loadPersistent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return true;
    std::array<uint8_t, kPersistentSize> block{};
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    // All checks come before the first assignment, so a refused file changes no field. Bytes
    // beyond the block are ignored.
    if (in.gcount() != static_cast<std::streamsize>(block.size())) return false;
    if (std::memcmp(block.data(), kMagic, 8) != 0 || block[8] != 1) return false;
    if (block[19] > 1 || block[20] > 1 || block[21] > 1) return false;
    seconds = block[9];
    minutes = block[10];
    hours = block[11];
    dayOfWeek = block[12];
    date = block[13];
    month = block[14];
    year = static_cast<uint16_t>(block[15] | block[16] << 8);
    control = block[17];
    trickleCharger = block[18];
    clockHalt = block[19] != 0;
    mode12Hour = block[20] != 0;
    pm = block[21] != 0;
    std::memcpy(clockRam.data(), block.data() + 22, kRamSize);
    // The file holds no serial state, so a transfer in progress is dropped rather than continued
    // over the new contents.
    resetSerial();
    return true;
}
