// The mapper classes of this build, by kind. A kind without a line here is refused by name when an
// image or a save state asks for it; adding a mapper class is one include and one case.

#include "cartridge/Cartridge.h"
#include "cartridge/GenericMapper.h"

std::unique_ptr<CartridgeMapper> Cartridge::createMapper(MapperKind kind) {
    switch (kind) {
    case MapperKind::Generic: return std::make_unique<GenericMapper>();
    default: return nullptr;
    }
}
