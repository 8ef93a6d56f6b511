// The IDE64 gets no cartridge RAM and is not powered on at insertion in this revision (its ROM
// comes only from a save state, so inserting its image is refused by the common loading, which
// leaves the running cartridge).

#include "cartridge/KindLoadRules.h"

#include "cartridge/CartridgeKinds.h"

uint32_t KindLoadRules::fixedRamSize(MapperKind kind) { return CartridgeKinds::ramSizeOf(kind); }

bool KindLoadRules::poweredAtLoad(MapperKind kind) {
    return kind == MapperKind::MagicDesk || kind == MapperKind::RetroReplay || kind == MapperKind::Pagefox;
}
