// The "CART" save-state chunk, read as a whole before the running cartridge is replaced.

#include <algorithm>
#include <iostream>

#include "cartridge/Cartridge.h"
#include "cartridge/ChipPacketCheck.h"
#include "cartridge/ExpansionPortBus.h"
#include "cartridge/FlashPersistence.h"
#include "cartridge/KindLoadRules.h"
#include "cartridge/MapperFactory.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/RefusalText.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

void Cartridge::saveState(StateWriter& writer) const {
    writer.beginChunk("CART");
    writer.writeU32(kStateVersion);
    writer.writeU8(currentBank);
    writer.writeU8(static_cast<uint8_t>(wiringMode));
    writer.writeU16(static_cast<uint16_t>(mapperKind));
    writer.writeByteVector(image);
    writer.writeBool(gameLine);
    writer.writeBool(exromLine);
    writer.writeBool(hasRam);
    if (hasRam) writer.writeByteVector(cartRam);
    writer.writeU8(mapper ? mapper->freezeWritesLeft : 0);
    writer.writeBool(linesFromHeader);
    if (mapper) mapper->saveState(writer);
    writer.endChunk();
}

bool Cartridge::loadState(const ChunkHeader& chunk, StateReader& reader) {
    if (!chunk.tagIs("CART")) return false;
    lastError_.clear();
    notice_.clear();
    return reader.readChunk(chunk, [&] {
        CartridgeContents fresh = CartridgeContents::empty();
        uint32_t version = 0;
        uint8_t wiring = 0;
        uint16_t kind = 0;
        bool game = true, exrom = true, ram = false, fromHeader = false;
        uint8_t pendingWrites = 0;
        if (!reader.readU32(version) || version < kOldestStateVersion || version > kStateVersion) {
            return refuse("CART: unsupported version");
        }
        if (!reader.readU8(fresh.currentBank) || !reader.readU8(wiring) || !reader.readU16(kind) ||
            !reader.readByteVector(fresh.image) || !reader.readBool(game) || !reader.readBool(exrom) ||
            !reader.readBool(ram) || (ram && !reader.readByteVector(fresh.cartRam)) ||
            (version >= 3 && !reader.readU8(pendingWrites)) || (version >= 4 && !reader.readBool(fromHeader))) {
            return refuse("CART: the chunk is cut short");
        }
        if (pendingWrites > CartridgeMapper::kInterruptPushes) {
            reader.refuse("freeze's pending write count", pendingWrites);
            return refuse("CART: bad pending freeze count");
        }
        if (wiring > static_cast<uint8_t>(CartridgeWiringMode::Ultimax)) {
            reader.refuse("wiring mode", wiring);
            return refuse("CART: unknown wiring mode");
        }
        fresh.wiringMode = static_cast<CartridgeWiringMode>(wiring);
        fresh.mapperKind = static_cast<MapperKind>(kind);
        fresh.exromLine = exrom;
        fresh.gameLine = game;

        // An empty image is an empty port: the rollback snapshot of a machine without a cartridge.
        if (fresh.image.empty() && ram) {
            reader.refuse("cartridge RAM", "is on an empty port");
            return refuse("CART: RAM without a cartridge");
        }
        if (fresh.image.empty() && fresh.currentBank != 0) {
            reader.refuse("bank", "holds " + std::to_string(fresh.currentBank) + " on an empty port");
            return refuse("CART: a bank on an empty port");
        }
        if (!fresh.image.empty()) {
            if (fresh.image.size() < kHeaderSize) {
                reader.refuse("cartridge image", "is shorter than its header");
                return refuse("CART: the image is shorter than its header");
            }
            // The kind is the one the image's hardware type names, as the image's load gave it.
            if (fresh.mapperKind != CartridgeKinds::ofHardwareType(CrtParser::hardwareType(fresh.image))) {
                reader.refuse("cartridge kind", "is not the one the image names");
                return refuse("CART: the kind is not the image's");
            }
            std::copy_n(fresh.image.begin(), kHeaderSize, fresh.header.begin());
            std::string error;
            std::vector<uint8_t> savedRam = std::move(fresh.cartRam);
            if (!CrtParser::parsePackets(fresh.image, fresh, error, nullptr)) {
                const std::string reason = RefusalText::reasonOf(error);
                reader.refuse("cartridge image", "cannot be read (" + reason + ")");
                return refuse("CART: " + reason);
            }
            // The RAM a cartridge has is its kind's, or else what its image's RAM packets give.
            const uint32_t fixedRam = KindLoadRules::fixedRamSize(fresh.mapperKind);
            const bool imageHasRam = fixedRam != 0 || fresh.hasRam;
            const size_t imageRam = fixedRam != 0 ? fixedRam : fresh.cartRam.size();
            if (ram != imageHasRam || (ram && savedRam.size() != imageRam)) {
                reader.refuse("cartridge RAM", "is not the size the image and kind give");
                return refuse("CART: the cartridge RAM does not match the kind");
            }
            fresh.cartRam = std::move(savedRam);
            // Made once: a mapper may hold megabytes of flash.
            fresh.mapper = MapperFactory::create(fresh.mapperKind);
            if (fresh.mapper == nullptr && !MapperFactory::supports(fresh.mapperKind)) {
                reader.refuse("cartridge kind", "is not supported");
                return refuse("CART: " + std::string(CartridgeKinds::nameOf(fresh.mapperKind)) +
                              " cartridges are not supported yet");
            }
            // The image must be one an insertion takes: the same check, in the wiring its load decides.
            const CartridgeWiringMode imageWiring =
                CrtParser::wiringFor(fresh.chips, fresh.header[0x18], fresh.header[0x19]);
            const PacketLayout layout = ChipPacketCheck::layoutOf(fresh.mapper.get(), imageWiring);
            const std::string why = ChipPacketCheck::refusal(CrtParser::hardwareType(fresh.image), fresh.chips, layout);
            if (!why.empty()) {
                reader.refuse("cartridge image", "is refused: " + why);
                return refuse("CART: " + why);
            }
            // The port's bank is the attachment's or one a bank switch took, so one a packet carries.
            if (!ChipPacketCheck::holdsBank(fresh.chips, layout, fresh.currentBank)) {
                const std::string bank = std::to_string(fresh.currentBank);
                reader.refuse("bank", "holds " + bank + ", a bank the image does not hold");
                return refuse("CART: bank " + bank + " is not one the image holds");
            }
        }
        fresh.hasRam = ram;
        const bool sameCartridge = fresh.mapperKind == mapperKind && fresh.image == image;
        if (sameCartridge) fresh.persistencePath = persistencePath;
        // A state of another image has no file of its own to write its flash, EEPROM or clock to.
        const bool unsaved = fresh.mapper && fresh.mapper->hasPersistentData() && fresh.persistencePath.empty();

        const CartridgeBufferView before = CartridgeBufferView::capture(memory);
        const bool placed = exchange_.commit(fresh, before, [&] {
            ChunkHeader nested;
            while (true) {
                const ChunkStatus status = reader.findNextChunk(nested);
                if (status == ChunkStatus::End) break;
                if (status == ChunkStatus::Truncated) return false;
                const bool own = mapper && mapper->chunkTag != nullptr && nested.tagIs(mapper->chunkTag);
                const bool read = mapper && mapper->loadState(nested, reader);
                if (own && !read) return false;
                reader.skipChunk(nested);
            }
            if (mapper) {
                // A version 2 chunk leaves what the mapper's own chunk says about a pending freeze.
                if (version >= 3) mapper->freezeWritesLeft = pendingWrites;
                lastWriteKnown = false;
                const bool applied = mapper->reapply();
                // The image header's lines hold from the insertion until the mapper first sets them
                // (its first write, or a reset it answers): until then its registers are not in force.
                if (fromHeader) {
                    setExromLine(exrom);
                    setGameLine(game);
                }
                linesFromHeader = fromHeader;
                syncWriteWatch();
                return applied || reader.refuse("mapper's registers", "name a bank the image does not hold");
            }
            linesFromHeader = fromHeader;
            if (chips.empty()) return true;
            return switchBank(currentBank) || reader.refuse("bank", "is not one the image holds");
        });
        if (!placed) return refuse("CART: the cartridge's state could not be applied");
        // The replaced cartridge's file is written now; a restore after a refused machine load brings
        // the same mapper back, so nothing is lost either way.
        if (fresh.mapper && fresh.mapper->hasPersistentData() && !fresh.persistencePath.empty()) {
            std::string error;
            if (!FlashPersistence::write(*fresh.mapper, fresh.persistencePath, error)) std::cerr << error << "\n";
        }
        exchange_.settleReplaced(fresh, before, true);
        if (unsaved) {
            notice_ = "Changes to this " + std::string(CartridgeKinds::nameOf(mapperKind)) +
                      " cartridge will not be saved: the state's image differs from the file on disk";
            std::cerr << "Warning: " << notice_ << "\n";
        }
        return true;
    });
}
