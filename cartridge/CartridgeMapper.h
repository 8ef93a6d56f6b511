#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "cartridge/CartridgeWiringMode.h"
#include "cartridge/ChipPacket.h"
#include "cartridge/MapperBuffers.h"
#include "cartridge/PacketLayout.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

class Cartridge;
class ExpansionPortBus;

// The banking logic of one kind of cartridge hardware. The Cartridge owns at most one mapper and
// forwards to it the accesses that Memory routes to the expansion port.
//
// The virtual operations are listed in the hardware's slot order. Plain flags spare the hot paths a
// virtual call: a subclass that overrides tick() sets `needsTick` in its constructor, one that
// overrides handlesAddress() keeps `claimsAddresses` set while it wants to be asked, and one that
// overrides handlesRomRead() lists its pages in `romReadPages`.
class CartridgeMapper {
public:
    // Memory regions of the three cartridge buffers.
    static constexpr int kRoml = MapperBuffers::kRoml;          // shown at $8000-$9FFF
    static constexpr int kRomh = MapperBuffers::kRomh;          // shown at $A000-$BFFF in 16K mode
    static constexpr int kUltimax = MapperBuffers::kUltimax;    // shown at $E000-$FFFF in Ultimax mode
    static constexpr size_t kBufferSize = MapperBuffers::kBufferSize;

    CartridgeMapper() : buffers(*this) {}
    virtual ~CartridgeMapper() = default;
    CartridgeMapper(const CartridgeMapper&) = delete;
    CartridgeMapper& operator=(const CartridgeMapper&) = delete;

    // Writes the mapper's own chunk inside "CART" (see saveChunk); a mapper without state writes nothing.
    virtual void saveState(StateWriter& /*writer*/) const {}
    // For the mapper's own tag: reads the chunk (entering and leaving it) and answers whether it read
    // completely. Any other tag: false without reading, and the cartridge skips the chunk.
    virtual bool loadState(const ChunkHeader& /*header*/, StateReader& /*reader*/) { return false; }
    // Re-applies lines, buffers and memory flags from the mapper's registers. Every real mapper
    // defines it and loadBank; the base answers false, so a missing one shows as a refused load.
    virtual bool reapply() { return false; }

    // I/O read of a C64 address: the byte 0-255, or -1 when the cartridge does not drive the bus.
    virtual int readIO(uint16_t address) = 0;
    virtual void writeIO(uint16_t address, uint8_t value) = 0;

    virtual void attachCartridge(Cartridge* owner) { cartridge = owner; }
    virtual void attachMemory(ExpansionPortBus* target) { memory = target; }

    // Fills Memory's cartridge buffers for the bank.
    virtual bool loadBank(uint8_t /*bank*/) { return false; }
    // The banks the hardware can select and the packets its bank load places, in the wiring the
    // image's header and chips give; an image with any other packet is refused before it is taken.
    // The base declares none, so a mapper that does not say takes no image.
    virtual PacketLayout packetLayout(CartridgeWiringMode /*wiring*/) const { return {}; }
    // Called on every cold reset with the cartridge plugged in; most hardware has nothing to do.
    virtual void powerOn() {}
    // The computer's reset line was pulled (a warm reset, or the cartridge's own Reset button): the
    // hardware whose registers sit on the line clears them here. Most keep everything.
    virtual void resetLine() {}
    // Called after every processor step with its cycles, only when `needsTick` is set.
    virtual void tick(uint32_t /*cycles*/) {}

    // The freeze moment. A freezer's button pulls NMI and sets a counter that the processor's write
    // cycles (R/W low) clock and a cycle without a write sets back: only the interrupt entry's three
    // stack pushes are three writes in a row (BA gives the processor three cycles before AEC, so
    // they are never split), and only then does the cartridge switch to its freeze configuration.
    // The pushes and everything before see the old map; the vector fetch that follows reads the
    // cartridge. A BA stall or a long instruction delays it as it delays the pushes.
    static constexpr uint8_t kInterruptPushes = 3;
    // Write cycles still to come before the switch; 0 while no freeze is pending.
    uint8_t freezeWritesLeft = 0;
    bool freezePending() const { return freezeWritesLeft != 0; }
    // One processor write cycle reached the bus while the port counts them; a write after a cycle
    // without one starts the count again.
    void countWriteCycle(bool continuesRun = true);
    // The reset line clears the counter: a pending freeze is dropped.
    void dropPendingFreeze();

    // Persistence file beside the image. savePersistentData writes a whole file at the path it is
    // given and answers false on any failed open, write or close.
    virtual bool hasPersistentData() const { return false; }
    virtual bool savePersistentData(const std::string& /*path*/) { return false; }
    virtual bool loadPersistentData(const std::string& /*path*/) { return false; }
    // The image file itself is the persistence file (a flash cartridge that keeps its image).
    virtual bool persistsInImage() const { return false; }

    // Memory asks this for the writes the PLA selects ROML or ROMH for, $8000-$9FFF and $E000-$FFFF
    // in Ultimax mode; true sends the write to Cartridge::writeIO.
    virtual bool handlesRomWrite(uint16_t /*address*/) { return false; }
    // Memory asks this for reads in a cartridge ROM area, on the 4 KB pages `romReadPages` lists;
    // true takes the byte from Cartridge::readIO.
    virtual bool handlesRomRead(uint16_t /*address*/) { return false; }
    // Memory asks this before the PLA for every access above $0001 while `claimsAddresses` is set;
    // true routes the access to the cartridge's readIO/writeIO whatever the address.
    virtual bool handlesAddress(uint16_t /*address*/) { return false; }

    Cartridge* cartridge = nullptr;
    ExpansionPortBus* memory = nullptr;
    bool needsTick = false;
    bool claimsAddresses = false;
    // The cartridge decodes writes to its RAM window from the address bus itself, so its RAM takes
    // them in 8K and 16K modes too, where the PLA selects neither ROML nor ROMH for a write.
    bool decodesRamWrites = false;
    // Bit n set: reads of $n000-$nFFF in a cartridge ROM area are offered to handlesRomRead. Other
    // pages are read straight from the buffers, so a subclass that overrides handlesRomRead keeps
    // every page set whose reads can change its mapping or answer other than the buffer.
    uint16_t romReadPages = 0;
    // The four-character tag of the mapper's nested state chunk; null for a mapper without one. The
    // cartridge refuses a "CART" chunk whose nested chunk of this tag the mapper cannot read, and
    // skips chunks of other tags.
    const char* chunkTag = nullptr;

protected:
    // ---- Conventions shared by the mapper families ----

    bool attached() const { return cartridge != nullptr && memory != nullptr; }

    // The Freeze button of a counting freezer: NMI now, switchToFreeze after the interrupt's pushes.
    void awaitInterruptPushes();
    // The freeze configuration, switched to when the count runs out.
    virtual void switchToFreeze() {}

    // Freezer buttons of the kinds that keep their registers through both: Freeze pulls the lines
    // to 8K and asks for the NMI (then re-applies when asked, so the NMI is taken with the lines the
    // registers give); Reset re-applies and asks for a warm reset.
    void freezeInEightK(bool reapplyAfter);
    void reapplyAndWarmReset();

    // Copies the image's chips into the memory's cartridge buffers.
    MapperBuffers buffers;

    // The shape most freezers save: version 1, then plain byte and flag fields in a fixed order. The
    // save names the values, the load the same fields in the same order.
    struct ChunkValue {
        ChunkValue(uint8_t value) : byte(value) {}
        ChunkValue(bool value) : flag(value), isFlag(true) {}
        uint8_t byte = 0;
        bool flag = false;
        bool isFlag = false;
    };
    struct ChunkField {
        ChunkField(uint8_t* target) : byte(target) {}
        ChunkField(bool* target) : flag(target) {}
        uint8_t* byte = nullptr;
        bool* flag = nullptr;
    };
    void saveFieldChunk(StateWriter& writer, std::initializer_list<ChunkValue> values) const;
    // Reads every field before it sets any: false, with nothing set, for a foreign tag, another
    // version or a chunk cut short.
    bool loadFieldChunk(const ChunkHeader& header, StateReader& reader, std::initializer_list<ChunkField> fields) const;

    // The one-byte bank chunk most bank-switched kinds keep: version 1, then the bank.
    void saveBankChunk(StateWriter& writer, uint8_t bank) const;
    // Reads it into `bank`; false (bank unchanged) for a foreign tag, a short chunk or a bank with bits
    // outside `mask`, those the register keeps.
    bool loadBankChunk(const ChunkHeader& header, StateReader& reader, uint8_t& bank, uint8_t mask) const;
    // A bank field of the mapper's chunk beyond the banks its register selects (0 to `last`) refuses
    // the chunk, naming the field: it would be saved back as it came.
    static bool bankInRange(StateReader& reader, const char* field, uint8_t value, uint8_t last) {
        return value <= last || reader.refuse(field, value);
    }


    // The nested chunk frame under `chunkTag`: tag, 32-bit version, then what `writeFields` writes.
    template <typename WriteFields>
    void saveChunk(StateWriter& writer, uint32_t version, WriteFields&& writeFields) const {
        writer.beginChunk(chunkTag);
        writer.writeU32(version);
        writeFields();
        writer.endChunk();
    }
    // Reads a chunk written by saveChunk: false without reading for a foreign tag; otherwise enters
    // the chunk, checks the version against `versions`, runs `readFields(version)` (true when every
    // field read and checked) and leaves the chunk on every path. A mapper reads its fields into
    // locals and commits them only at the end of readFields, so a refused chunk changes nothing.
    template <typename ReadFields>
    bool loadChunk(const ChunkHeader& header, StateReader& reader, std::initializer_list<uint32_t> versions,
                   ReadFields&& readFields) const {
        if (chunkTag == nullptr || !header.tagIs(chunkTag)) return false;
        return reader.readChunk(header, [&] {
            uint32_t version = 0;
            if (!reader.readU32(version)) return false;
            bool known = false;
            for (uint32_t accepted : versions) known = known || accepted == version;
            return known && readFields(version);
        });
    }
};
