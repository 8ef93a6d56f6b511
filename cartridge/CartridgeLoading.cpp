// How this build empties the port: the persistence file is written before the mapper goes.

#include "cartridge/Cartridge.h"

void Cartridge::unload() {
    savePersistentData();
    exchange_.emptyPort();
}
