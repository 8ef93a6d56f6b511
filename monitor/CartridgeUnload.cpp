#include "monitor/CartridgeCommand.h"

#include <iostream>

#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "monitor/MLMonitorBackend.h"

// "cart unload" is the same in every build.
void CartridgeCommand::unload(MLMonitorBackend& backend, Cartridge& cartridge) const {
    cartridge.clearRegion(0);
    cartridge.clearRegion(1);
    cartridge.setExromLine(true);
    cartridge.setGameLine(true);
    // The port's flag and the memory's and PLA's copies go together, as a detach from the menu does:
    // otherwise the unloaded mapper would still see I/O1/I/O2 and could switch its lines back on.
    backend.clearCartridgeFlag();
    if (backend.memory != nullptr) backend.memory->setCartridgeAttached(false);
    if (backend.pla != nullptr) backend.pla->cartridgeAttached = false;
    std::cout << "Cartridge unloaded.\n";
    backend.warmReset();
}
