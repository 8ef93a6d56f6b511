#include "cartridge/Am29F040Flash.h"

#include <algorithm>
#include <bit>

namespace {

constexpr uint32_t kCommandMask = 0x7FF;
constexpr uint32_t kFirst = 0x555;
constexpr uint32_t kSecond = 0x2AA;

uint8_t sectorOf(uint32_t offset) { return static_cast<uint8_t>((offset / Am29F040Flash::kSectorSize) & 7); }

}  // namespace

void Am29F040Flash::note(Change what) {
    if (static_cast<uint8_t>(what) > static_cast<uint8_t>(change)) change = what;
}

Am29F040Flash::Change Am29F040Flash::takeChange() {
    const Change taken = change;
    change = Change::None;
    return taken;
}

void Am29F040Flash::powerOn() { backToRead(); }

void Am29F040Flash::backToRead() {
    mode = Mode::Read;
    cycle = 0;
    pendingSectors = 0;
}

// The embedded algorithms run on their own clock; their end is noticed at the next access.
void Am29F040Flash::settle(uint32_t now) {
    if (mode == Mode::EraseWindow && static_cast<uint32_t>(now - startedAt) >= duration) {
        // The window closed without another sector: the erase proper begins, sector by sector.
        eraseSectors(pendingSectors);
        busy(Mode::Erasing, startedAt + duration, kSectorEraseCycles * static_cast<uint32_t>(std::popcount(pendingSectors)));
    }
    const bool timed = mode == Mode::Programming || mode == Mode::Erasing || mode == Mode::ChipErasing;
    if (timed && static_cast<uint32_t>(now - startedAt) >= duration) {
        backToRead();
    }
}

void Am29F040Flash::busy(Mode what, uint32_t now, uint32_t cycles) {
    mode = what;
    startedAt = now;
    duration = cycles;
}

bool Am29F040Flash::showsArray(uint32_t now) {
    settle(now);
    return mode == Mode::Read;
}

uint8_t Am29F040Flash::read(uint32_t offset, uint32_t now) {
    settle(now);
    offset &= kSize - 1;
    switch (mode) {
    case Mode::Read: return array[offset];
    case Mode::EraseSuspended:
        // Erase-suspend read: the sectors not being erased answer their data.
        if (!erasing(offset)) return array[offset];
        return status(offset);
    case Mode::Autoselect:
        // A1/A0 choose the code; X02 is the sector's protection, never set on this cartridge.
        switch (offset & 3) {
        case 0: return kManufacturer;
        case 1: return kDevice;
        default: return 0x00;
        }
    default: return status(offset);
    }
}

uint8_t Am29F040Flash::status(uint32_t offset) {
    uint8_t value = toggle ? 0x40 : 0x00;
    toggle = !toggle;
    switch (mode) {
    case Mode::Programming: value |= static_cast<uint8_t>(~polledData & 0x80); break;
    case Mode::ProgramFailed: value |= static_cast<uint8_t>((~polledData & 0x80) | 0x20); break;
    case Mode::EraseSuspended:
        // A suspended sector reads DQ7 high with DQ6 still and DQ2 toggling.
        toggle = !toggle;
        value = static_cast<uint8_t>(0x80 | (toggle ? 0x40 : 0x00));
        value |= sectorToggle ? 0x04 : 0x00;
        sectorToggle = !sectorToggle;
        break;
    case Mode::EraseWindow:
    case Mode::Erasing:
    case Mode::ChipErasing:
        // DQ7 reads 0 until the erase is done; DQ3 tells whether the window for more sectors closed.
        if (mode != Mode::EraseWindow) value |= 0x08;
        if ((pendingSectors >> sectorOf(offset)) & 1) {
            value |= sectorToggle ? 0x04 : 0x00;
            sectorToggle = !sectorToggle;
        }
        break;
    default: break;
    }
    return value;
}

void Am29F040Flash::write(uint32_t offset, uint8_t value, uint32_t now) {
    settle(now);
    offset &= kSize - 1;
    switch (mode) {
    case Mode::Erasing:
        if (value == 0xB0) suspendErase(now);
        return;
    case Mode::EraseSuspended:
        // Resume continues the erase for the time it had left.
        if (value == 0x30) busy(Mode::Erasing, now, duration);
        return;
    case Mode::Programming:
    case Mode::ChipErasing:
        return;  // the embedded algorithm ignores the bus until it ends
    case Mode::ProgramFailed:
        if (value == 0xF0) backToRead();
        return;
    case Mode::EraseWindow:
        if (value == 0x30) {
            pendingSectors = static_cast<uint8_t>(pendingSectors | (1u << sectorOf(offset)));
            busy(Mode::EraseWindow, now, kEraseWindowCycles);
        } else if (value == 0xB0) {
            // Suspend in the window ends the window at once: the erase begins, suspended.
            eraseSectors(pendingSectors);
            busy(Mode::Erasing, now, kSectorEraseCycles * static_cast<uint32_t>(std::popcount(pendingSectors)));
            suspendErase(now);
        } else {
            backToRead();  // any other command in the window drops the erase unstarted
        }
        return;
    default: command(offset, value, now); return;
    }
}

void Am29F040Flash::command(uint32_t offset, uint8_t value, uint32_t now) {
    if (value == 0xF0 && cycle != 3) {
        backToRead();
        return;
    }
    const uint32_t at = offset & kCommandMask;
    switch (cycle) {
    case 0:
    case 4:
        if (at == kFirst && value == 0xAA) { ++cycle; return; }
        break;
    case 1:
    case 5:
        if (at == kSecond && value == 0x55) { ++cycle; return; }
        break;
    case 2:
        if (at == kFirst && value == 0xA0) { cycle = 3; return; }
        if (at == kFirst && value == 0x80) { cycle = 4; return; }
        if (at == kFirst && value == 0x90) {
            mode = Mode::Autoselect;
            cycle = 0;
            return;
        }
        break;
    case 3: program(offset, value, now); return;
    case 6:
        if (at == kFirst && value == 0x10) {
            // Chip erase has no window: all eight sectors go at once.
            cycle = 0;
            pendingSectors = 0xFF;
            eraseSectors(pendingSectors);
            busy(Mode::ChipErasing, now, kSectorEraseCycles * 8);
            return;
        }
        if (value == 0x30) {
            cycle = 0;
            pendingSectors = static_cast<uint8_t>(1u << sectorOf(offset));
            busy(Mode::EraseWindow, now, kEraseWindowCycles);
            return;
        }
        break;
    default: break;
    }
    // A write out of sequence returns the chip to reading the array.
    backToRead();
}

// Programming can only clear bits. Asking for a 1 over a 0 runs the algorithm into its time limit:
// DQ5 rises and the chip stays busy until it is reset.
void Am29F040Flash::program(uint32_t offset, uint8_t value, uint32_t now) {
    cycle = 0;
    const uint8_t old = array[offset];
    array[offset] = static_cast<uint8_t>(old & value);
    if (array[offset] != old) note(Change::Byte);
    polledData = value;
    const bool impossible = (value & ~old) != 0;
    busy(impossible ? Mode::ProgramFailed : Mode::Programming, now, kProgramCycles);
}

// The erase stops where it is; `duration` keeps the time it has left.
void Am29F040Flash::suspendErase(uint32_t now) {
    const uint32_t spent = now - startedAt;
    duration = spent < duration ? duration - spent : 0;
    mode = Mode::EraseSuspended;
}

void Am29F040Flash::eraseSectors(uint8_t sectors) {
    for (uint8_t s = 0; s < 8; ++s) {
        if (((sectors >> s) & 1) == 0) continue;
        const auto begin = array.begin() + static_cast<std::ptrdiff_t>(s * kSectorSize);
        std::fill(begin, begin + static_cast<std::ptrdiff_t>(kSectorSize), uint8_t{0xFF});
    }
    if (sectors != 0) note(Change::Many);
}

void Am29F040Flash::saveState(StateWriter& writer) const {
    writer.writeU8(static_cast<uint8_t>(mode));
    writer.writeU8(cycle);
    writer.writeU8(pendingSectors);
    writer.writeU8(polledData);
    writer.writeBool(toggle);
    writer.writeBool(sectorToggle);
    writer.writeU32(startedAt);
    writer.writeU32(duration);
}

bool Am29F040Flash::loadState(StateReader& reader) {
    uint8_t m = 0, c = 0, sectors = 0, polled = 0;
    bool t = false, t2 = false;
    uint32_t start = 0, length = 0;
    if (!reader.readU8(m) || !reader.readU8(c) || !reader.readU8(sectors) || !reader.readU8(polled) ||
        !reader.readBool(t) || !reader.readBool(t2) || !reader.readU32(start) || !reader.readU32(length)) {
        return false;
    }
    if (m > static_cast<uint8_t>(Mode::EraseSuspended)) return reader.refuse("flash mode", m);
    if (c > 6) return reader.refuse("flash command cycle", c);
    // The longest operation the chip times is an erase of all eight sectors.
    if (length > kSectorEraseCycles * 8) return reader.refuse("flash operation's duration", length);
    mode = static_cast<Mode>(m);
    cycle = c;
    pendingSectors = sectors;
    polledData = polled;
    toggle = t;
    sectorToggle = t2;
    startedAt = start;
    duration = length;
    change = Change::None;
    return true;
}
