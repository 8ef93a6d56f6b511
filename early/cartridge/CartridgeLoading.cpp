// How this revision empties the port.

#include "cartridge/Cartridge.h"

// The persistence file is written before the mapper goes (nothing would write it later); the
// stored path keeps its text.
void Cartridge::unload() {
    savePersistentData();
    std::string keptPath = persistencePath;
    exchange_.emptyPort();
    persistencePath = std::move(keptPath);
}
