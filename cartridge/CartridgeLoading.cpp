// What this build gives an inserted image by its kind, and how the port is emptied. The rest of the
// loading (the whole-image check and the all-or-nothing switch) is common to every build.

#include "cartridge/Cartridge.h"

bool Cartridge::loadCartridge(const std::string& path) {
    Contents fresh;
    return prepareImage(path, fresh) && replaceWith(fresh);
}

uint32_t Cartridge::fixedRamSize(MapperKind kind) {
    switch (kind) {
    case MapperKind::ActionReplay:
    case MapperKind::Expert:
    case MapperKind::AtomicPower:
    case MapperKind::ActionReplay4:
    case MapperKind::SuperSnapshotV4: return 8192;
    case MapperKind::KCSPower: return 128;
    case MapperKind::SuperSnapshotV5:
    case MapperKind::RetroReplay:
    case MapperKind::IDE64: return 32768;
    default: return 0;
    }
}

bool Cartridge::poweredAtLoad(MapperKind kind) {
    return kind == MapperKind::MagicDesk || kind == MapperKind::RetroReplay || kind == MapperKind::IDE64;
}

void Cartridge::unload() {
    savePersistentData();
    emptyPort();
}
