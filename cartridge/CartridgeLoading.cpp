// What this build gives an inserted image by its kind, and how the port is emptied. The rest of the
// loading (the whole-image check and the all-or-nothing switch) is common to every build.

#include "cartridge/Cartridge.h"

bool Cartridge::loadCartridge(const std::string& path) {
    Contents fresh;
    return prepareImage(path, fresh) && replaceWith(fresh);
}

uint32_t Cartridge::fixedRamSize(MapperKind kind) {
    return kind == MapperKind::IDE64 ? 32768 : CartridgeKinds::ramSizeOf(kind);
}

bool Cartridge::poweredAtLoad(MapperKind kind) {
    return kind == MapperKind::MagicDesk || kind == MapperKind::RetroReplay || kind == MapperKind::IDE64 ||
           kind == MapperKind::Pagefox;
}

void Cartridge::unload() {
    savePersistentData();
    emptyPort();
}
