/*
 * Answers by kind alone: IDE64 gets a fixed 32768 bytes of RAM, other kinds what the kind table
 * lists.
 */
#include "cartridge/KindLoadRules.h"

#include "cartridge/CartridgeKinds.h"

uint32_t KindLoadRules::fixedRamSize(MapperKind kind) {
    return kind == MapperKind::IDE64 ? 32768 : CartridgeKinds::ramSizeOf(kind);
}

bool KindLoadRules::poweredAtLoad(MapperKind kind) {
    return kind == MapperKind::MagicDesk || kind == MapperKind::RetroReplay || kind == MapperKind::IDE64 ||
           kind == MapperKind::Pagefox;
}
