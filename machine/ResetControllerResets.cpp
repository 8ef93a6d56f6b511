/*
 * Performs the cold reset, which unlike a warm one reloads the ROMs, resets the PLA as a whole and
 * powers the cartridge on.
 */
#include <stdexcept>

#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "machine/MediaManager.h"
#include "machine/ResetController.h"

void ResetController::coldReset() {
    if (mediaManager) mediaManager->tapeStop();
    const std::string romProblem = reloadRoms();
    if (pla) pla->reset();
    const bool cartridgeIn = cartridgePluggedIn();
    // Memory and PLA keep separate flags, so both are set before the cartridge powers on.
    if (memory) memory->setCartridgeAttached(cartridgeIn);
    if (pla) pla->cartridgeAttached = cartridgeIn;
    if (cartridgeIn) {
        if (cartridge) cartridge->powerOn();
    } else {
        releaseCartridgeLines();
    }
    resetChips();
    if (!romProblem.empty()) throw std::runtime_error(romProblem);
}
