// The mapper classes of this build, by kind. A kind without a line here is refused by name when an
// image or a save state asks for it; adding a mapper class is one include and one case.

#include "cartridge/MapperFactory.h"

#include "cartridge/C64GameSystemMapper.h"
#include "cartridge/Comal80Mapper.h"
#include "cartridge/DinamicMapper.h"
#include "cartridge/EasyFlashMapper.h"
#include "cartridge/EpyxFastloadMapper.h"
#include "cartridge/FunPlayMapper.h"
#include "cartridge/GMod2Mapper.h"
#include "cartridge/GenericMapper.h"
#include "cartridge/IDE64Mapper.h"
#include "cartridge/MagicDeskMapper.h"
#include "cartridge/MagicFormelMapper.h"
#include "cartridge/MikroAssemblerMapper.h"
#include "cartridge/OceanMapper.h"
#include "cartridge/PagefoxMapper.h"
#include "cartridge/RexUtilityMapper.h"
#include "cartridge/RossMapper.h"
#include "cartridge/SimonsBasicMapper.h"
#include "cartridge/StructuredBasicMapper.h"
#include "cartridge/SuperGamesMapper.h"
#include "cartridge/SuperZaxxonMapper.h"
#include "cartridge/WarpSpeedMapper.h"
#include "cartridge/WestermannMapper.h"
#include "cartridge/ActionReplayMapper.h"
#include "cartridge/ActionReplay2Mapper.h"
#include "cartridge/ActionReplay3Mapper.h"
#include "cartridge/ActionReplay4Mapper.h"
#include "cartridge/AtomicPowerMapper.h"
#include "cartridge/RetroReplayMapper.h"
#include "cartridge/SuperSnapshotV4Mapper.h"
#include "cartridge/SuperSnapshotV5Mapper.h"
#include "cartridge/FreezeFrameMapper.h"
#include "cartridge/FreezeFrameMK2Mapper.h"
#include "cartridge/ExpertMapper.h"
#include "cartridge/FinalCartridgeIIIMapper.h"
#include "cartridge/FinalCartridgeMapper.h"
#include "cartridge/FinalCartridgePlusMapper.h"
#include "cartridge/KCSPowerMapper.h"

// Each call builds a new mapper and hands its ownership to the caller through a base-class
// pointer, so deletion goes through CartridgeMapper. make_unique needs the complete class, hence
// one include per case. Every class here converts to the same return type, so a case that builds
// the wrong class still compiles; check the pair by eye when adding one.
std::unique_ptr<CartridgeMapper> MapperFactory::create(MapperKind kind) {
    switch (kind) {
    case MapperKind::Generic: return std::make_unique<GenericMapper>();
    case MapperKind::MagicDesk: return std::make_unique<MagicDeskMapper>();
    // The new object only has its chunk tag and bank 0; the buffers hold none of its chips until
    // loadBank runs with a cartridge and memory attached.
    case MapperKind::Ocean: return std::make_unique<OceanMapper>();
    case MapperKind::FunPlay: return std::make_unique<FunPlayMapper>();
    case MapperKind::SuperGames: return std::make_unique<SuperGamesMapper>();
    case MapperKind::Dinamic: return std::make_unique<DinamicMapper>();
    case MapperKind::C64GameSystem: return std::make_unique<C64GameSystemMapper>();
    case MapperKind::Comal80: return std::make_unique<Comal80Mapper>();
    case MapperKind::SimonsBasic: return std::make_unique<SimonsBasicMapper>();
    case MapperKind::StructuredBasic: return std::make_unique<StructuredBasicMapper>();
    // Its field initialisers start it visible and on bank 0.
    case MapperKind::MagicFormel: return std::make_unique<MagicFormelMapper>();
    case MapperKind::Westermann: return std::make_unique<WestermannMapper>();
    case MapperKind::RexUtility: return std::make_unique<RexUtilityMapper>();
    case MapperKind::Ross: return std::make_unique<RossMapper>();
    case MapperKind::SuperZaxxon: return std::make_unique<SuperZaxxonMapper>();
    // It has no bank field: its loadBank ignores the number it is given, so any bank loads the
    // same chip.
    case MapperKind::MikroAssembler: return std::make_unique<MikroAssemblerMapper>();
    case MapperKind::EpyxFastload: return std::make_unique<EpyxFastloadMapper>();
    case MapperKind::WarpSpeed: return std::make_unique<WarpSpeedMapper>();
    case MapperKind::EasyFlash: return std::make_unique<EasyFlashMapper>();
    case MapperKind::GMod2: return std::make_unique<GMod2Mapper>();
    case MapperKind::IDE64: return std::make_unique<IDE64Mapper>();
    // The numbered Action Replay kinds are separate classes, not one class with a parameter, so a
    // change to one kind's case leaves the others alone.
    case MapperKind::ActionReplay: return std::make_unique<ActionReplayMapper>();
    case MapperKind::ActionReplay2: return std::make_unique<ActionReplay2Mapper>();
    case MapperKind::ActionReplay3: return std::make_unique<ActionReplay3Mapper>();
    case MapperKind::ActionReplay4: return std::make_unique<ActionReplay4Mapper>();
    case MapperKind::AtomicPower: return std::make_unique<AtomicPowerMapper>();
    case MapperKind::RetroReplay: return std::make_unique<RetroReplayMapper>();
    case MapperKind::SuperSnapshotV4: return std::make_unique<SuperSnapshotV4Mapper>();
    case MapperKind::SuperSnapshotV5: return std::make_unique<SuperSnapshotV5Mapper>();
    case MapperKind::FreezeFrame: return std::make_unique<FreezeFrameMapper>();
    case MapperKind::FreezeFrameMK2: return std::make_unique<FreezeFrameMK2Mapper>();
    case MapperKind::Expert: return std::make_unique<ExpertMapper>();
    // Three kinds share this name's beginning; each must keep its own class, as the compiler would
    // accept any of them here.
    case MapperKind::FinalCartridgeIII: return std::make_unique<FinalCartridgeIIIMapper>();
    case MapperKind::FinalCartridge: return std::make_unique<FinalCartridgeMapper>();
    case MapperKind::FinalCartridgePlus: return std::make_unique<FinalCartridgePlusMapper>();
    case MapperKind::KCSPower: return std::make_unique<KCSPowerMapper>();
    case MapperKind::Pagefox: return std::make_unique<PagefoxMapper>();
    // Kinds without a case, None among them, end here as null. Because a default exists, the usual
    // compiler warning for an unhandled enumerator stays quiet, so a forgotten case shows only at
    // run time.
    default: return nullptr;
    }
}

// Kinds from None upward count as supported without a class, so a true answer does not promise
// that create returns an object: for None it is still null. Below None the test builds a mapper
// and drops it at once, which keeps the answer in step with the switch without a second list.
// Mapper constructors should therefore stay cheap and free of lasting effects.
bool MapperFactory::supports(MapperKind kind) {
    return static_cast<uint16_t>(kind) >= static_cast<uint16_t>(MapperKind::None) || create(kind) != nullptr;
}
