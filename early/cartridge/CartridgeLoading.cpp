// What this revision gives an inserted image by its kind, and how it empties the port. The IDE64
// gets no cartridge RAM and is not powered on at insertion (its ROM comes only from a save state,
// so inserting its image is refused by the common loading, which leaves the running cartridge).

#include "cartridge/Cartridge.h"

bool Cartridge::loadCartridge(const std::string& path) {
    Contents fresh;
    return prepareImage(path, fresh) && replaceWith(fresh);
}

uint32_t Cartridge::fixedRamSize(MapperKind kind) { return CartridgeKinds::ramSizeOf(kind); }

bool Cartridge::poweredAtLoad(MapperKind kind) {
    return kind == MapperKind::MagicDesk || kind == MapperKind::RetroReplay || kind == MapperKind::Pagefox;
}

// The persistence file is written before the mapper goes (nothing would write it later); the
// stored path keeps its text.
void Cartridge::unload() {
    savePersistentData();
    std::string keptPath = persistencePath;
    emptyPort();
    persistencePath = std::move(keptPath);
}
