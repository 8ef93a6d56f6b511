/*
 * Places 16 KB banks of the IDE64 ROM into the cartridge's regions and routes I/O1 accesses to the
 * ATA controller, the latches or the kill switch. The control record decides the mapping:
 * power-on, writes to the mapper's own registers and a state load change it and then call
 * reapply(), which has loadBank() rebuild the regions from it. A state is read into a separate
 * Contents and swapped in, so the same swap can undo it when the banks cannot be placed.
 */
#include "cartridge/IDE64Mapper.h"

#include "cartridge/Cartridge.h"

namespace {
constexpr size_t kBankSize = 16384;
constexpr uint8_t kChunkVersion = 1;
}  // namespace

void IDE64Mapper::powerOn() {
    ata.reset();
    clockPort.reset();
    control.value = control.copy = kPowerOnControl;
    control.de33.fill(0);
    control.defc.fill(0);
    control.modeBits = kPowerOnControl & 0x1F;
    // Power-on lifts a kill, which no register write can do; the ROM and the image vectors are
    // left alone.
    control.killed = false;
    reapply();
}

// Power-on selects mode bit 1, so the button leaves the ROM areas empty until a $DE32 write.
void IDE64Mapper::pressButton(int index) {
    if (index == 0) powerOn();
}

// The bank argument is ignored, since the bank comes from control.modeBits. The regions are
// cleared first, so a killed cartridge or one with mode bit 1 set succeeds with nothing mapped.
// The empty ROM test comes after the kill test, so a killed cartridge needs no ROM to succeed.
bool IDE64Mapper::loadBank(uint8_t /*bank*/) {
    if (!attached()) return false;
    for (int region : {kRoml, kRomh, kUltimax}) cartridge->clearRegion(region);
    if (control.killed) return true;
    if (rom.empty()) return false;
    const uint8_t bits = control.modeBits;
    if ((bits & 0x02) != 0) return true;
    // Mode bit 3 adds 32 KB and bit 2 adds 16 KB: $08 starts at 32768 and $0C at 49152, the last
    // bank of a 64 KB image.
    const size_t offset = ((bits >> 3) & 1) * 2 * kBankSize + ((bits >> 2) & 1) * kBankSize;
    // Bytes past the image's end stay $FF from the clearing above.
    buffers.copyIntoRegion(rom, offset, kBufferSize, kRoml, 0);
    // Mode bit 0 picks where the upper half goes; the region not chosen stays cleared.
    buffers.copyIntoRegion(rom, offset + kBufferSize, kBufferSize, (bits & 0x01) != 0 ? kUltimax : kRomh, 0);
    return true;
}

// Four 16 KB banks at $8000; a bank's upper half shows at $A000 in 16K mode and at $E000 in Ultimax.
PacketLayout IDE64Mapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    return L::of(4, {L::upTo(0x8000, 2 * L::k8, L::kRoml | L::kRomh)});
}

int IDE64Mapper::readIO(uint16_t address) {
    if (address >= 0xDE20 && address <= 0xDE31) return ata.readRegister(address);
    // Gives back the whole byte written, including the bits above the five that modeBits keeps.
    if (address == 0xDE32) return control.value;
    if (address >= 0xDE33 && address <= 0xDE35) return control.de33[address - 0xDE33u];
    if (address >= 0xDEFC && address <= 0xDEFF) return control.defc[address - 0xDEFCu];
    return -1;  // $DE5F included: this revision has no clock
}

void IDE64Mapper::writeIO(uint16_t address, uint8_t value) {
    if (address >= 0xDE20 && address <= 0xDE31) {
        ata.writeRegister(address, value);
        // Task file writes cannot change the mapping, so they leave before reapply().
        return;
    }
    if (address == 0xDE32) {
        control.value = control.copy = value;
        control.modeBits = value & 0x1F;
    } else if (address >= 0xDE33 && address <= 0xDE35) {
        control.de33[address - 0xDE33u] = value;
    } else if (address >= 0xDEFC && address <= 0xDEFF) {
        control.defc[address - 0xDEFCu] = value;
    } else if (address == 0xDEFB) {
        clockPort.reset();
        // The kill outlasts later $DE32 writes: they still update modeBits, but loadBank() stops
        // at the killed test.
        control.killed = true;
    } else {
        return;
    }
    reapply();
}

// ---- State ----

void IDE64Mapper::saveState(StateWriter& writer) const {
    // The order here is the chunk's format and must match readContents(). modeBits is not written
    // because it follows from control.value.
    saveChunk(writer, kChunkVersion, [&] {
        ata.saveState(writer);
        writer.writeBytes(clockPort.registers.data(), clockPort.registers.size());
        writer.writeU16(clockPort.word);
        writer.writeU8(clockPort.byte);
        writer.writeBool(clockPort.flagA);
        writer.writeBool(clockPort.flagB);
        writer.writeU8(control.value);
        writer.writeU8(control.copy);
        writer.writeBytes(control.de33.data(), control.de33.size());
        writer.writeBytes(control.defc.data(), control.defc.size());
        writer.writeBool(control.killed);
        writer.writeByteVector(imageA);
        writer.writeByteVector(rom);
        writer.writeByteVector(imageB);
    });
}

bool IDE64Mapper::readContents(StateReader& reader, Contents& into) const {
    IDE64ClockPortState& port = into.clockPort;
    Control& c = into.control;
    const bool read = into.ata.loadState(reader) && reader.readBytes(port.registers.data(), port.registers.size()) &&
                      reader.readU16(port.word) && reader.readU8(port.byte) && reader.readBool(port.flagA) &&
                      reader.readBool(port.flagB) && reader.readU8(c.value) && reader.readU8(c.copy) &&
                      reader.readBytes(c.de33.data(), c.de33.size()) &&
                      reader.readBytes(c.defc.data(), c.defc.size()) && reader.readBool(c.killed) &&
                      reader.readByteVector(into.imageA) && reader.readByteVector(into.rom) &&
                      reader.readByteVector(into.imageB);
    c.modeBits = c.value & 0x1F;
    if (!read) return false;
    // A shorter image passes, even an empty one, but an empty ROM then fails in reapply() unless
    // the state is killed.
    if (into.rom.size() > kRomSize) return reader.refuse("IDE64 ROM size", int64_t(into.rom.size()));
    // This revision has no image slots: a state holds them empty.
    if (!into.imageA.empty() || !into.imageB.empty()) return reader.refuse("IDE64 image slots", "are not empty");
    return true;
}

void IDE64Mapper::swapContents(Contents& other) {
    std::swap(ata, other.ata);
    std::swap(clockPort, other.clockPort);
    std::swap(control, other.control);
    rom.swap(other.rom);
    imageA.swap(other.imageA);
    imageB.swap(other.imageB);
}

// Read whole, then taken; a chunk whose banks cannot be placed puts everything back.
bool IDE64Mapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {kChunkVersion}, [&](uint32_t) {
        // Starts from a copy of the present controller, so members its loadState() does not read
        // keep their values.
        Contents fresh{ata, {}, {}, {}, {}, {}};
        if (!readContents(reader, fresh)) return false;
        swapContents(fresh);
        if (reapply()) return true;
        // After the first swap fresh holds the former contents, so a second one restores them. The
        // failed attempt may already have cleared the regions, hence the second reapply().
        swapContents(fresh);
        reapply();
        return false;
    });
}
