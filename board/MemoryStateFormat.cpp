/*
 * Turns the memory map's state into one tagged chunk and back. Both directions rely on the same
 * field order, so a field added to one belongs at the same place in the other, behind a new
 * version number. Loading first reads and checks everything into locals, then moves it into the
 * live map and refreshes what is derived from the port and the buffers.
 */
#include "board/MemoryStateFormat.h"

#include <array>
#include <vector>

#include "board/Memory.h"
#include "cpu/CPU.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

void MemoryStateFormat::save(const Memory& memory, StateWriter& writer) {
    writer.beginChunk("MEM0");
    writer.writeU32(kVersion);
    writer.writeByteVector(memory.ram);
    writer.writeByteVector(memory.colorRam);
    writer.writeU8(memory.port.direction);
    writer.writeU8(memory.port.latch);
    writer.writeU8(memory.lastBusValue);
    writer.writeBool(memory.cartridgeAttached);
    writer.writeByteVector(memory.cartLo);
    writer.writeByteVector(memory.cartHi);
    writer.writeByteVector(memory.cartHiE000);
    writer.writeU8(memory.port.chargeLevels);
    // Only the bits in floatingBits carry a charge, so the other entries of chargedAt are left out
    // and load as zero.
    for (int bit : {3, 6, 7}) writer.writeU32(memory.port.chargedAt[bit]);
    writer.endChunk();
}

bool MemoryStateFormat::load(Memory& memory, const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("MEM0")) {
        return false;
    }
    reader.enterChunk(header);
    uint32_t version = 0;
    std::vector<uint8_t> newRam, newColor, newLo, newHi, newHiE000;
    uint8_t direction = 0, latch = 0, busValue = 0;
    bool attached = false;
    uint8_t charge = 0;
    std::array<uint32_t, 8> chargedAt{};
    constexpr size_t window = Memory::cartWindowSize;
    // Each buffer keeps its fixed length: the bus indexes them without a bound of its own.
    const auto sized = [&reader](const std::vector<uint8_t>& buffer, size_t size, const char* field) {
        return buffer.size() == size || reader.refuse(field, int64_t(buffer.size()));
    };
    // The chain stops at the first failure, so no field is read from a misaligned position. The
    // version comes first because it decides where the chunk ends: for version 1 the last test is
    // true at once and the four charge fields are not read.
    const bool ok = reader.readU32(version) && (version == 1 || version == kVersion) &&
                    reader.readByteVector(newRam) && sized(newRam, Memory::ramSize, "ram size") &&
                    reader.readByteVector(newColor) && sized(newColor, Memory::colorRamSize, "colorRam size") &&
                    reader.readU8(direction) && reader.readU8(latch) && reader.readU8(busValue) &&
                    reader.readBool(attached) && reader.readByteVector(newLo) && sized(newLo, window, "cartLo size") &&
                    reader.readByteVector(newHi) && sized(newHi, window, "cartHi size") &&
                    reader.readByteVector(newHiE000) && sized(newHiE000, window, "cartHiE000 size") &&
                    (version < 2 || (reader.readU8(charge) && reader.readU32(chargedAt[3]) &&
                                     reader.readU32(chargedAt[6]) && reader.readU32(chargedAt[7])));
    if (ok) {
        memory.ram.swap(newRam);
        memory.colorRam.swap(newColor);
        ProcessorPort& port = memory.port;
        port.direction = direction;
        port.latch = latch;
        memory.lastBusValue = busValue;
        memory.setCartridgeAttached(attached);
        memory.cartLo.swap(newLo);
        memory.cartHi.swap(newHi);
        memory.cartHiE000.swap(newHiE000);
        if (version < 2) {
            // An older chunk has no remembered levels: the outputs' levels, charged now.
            port.chargeLevels = 0;
            port.chargedAt = {};
            // charge() copies levels from the latch, so both registers must be assigned before
            // this. With direction $2F and latch $37 only bit 3 is a driven floating bit; it gets
            // level 0 and the current cycle.
            port.charge(port.direction, memory.cpu != nullptr ? memory.cpu->totalCycles : 0);
        } else {
            port.chargeLevels = charge & ProcessorPort::floatingBits;
            port.chargedAt = chargedAt;
        }
        memory.writeProcessorPort(port.effective());
        // The buffers were swapped for the loaded ones.
        memory.invalidateFastPages();
    }
    // Runs after a failed read as well, to pair with enterChunk; a wrong tag returned before
    // entering.
    reader.leaveChunk(header);
    return ok;
}
