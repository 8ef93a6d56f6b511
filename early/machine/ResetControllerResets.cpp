#include <stdexcept>

#include "board/Memory.h"
#include "board/PLA.h"
#include "machine/MediaManager.h"
#include "machine/ResetController.h"

// The cold reset of the earlier revision: it leaves a plugged-in cartridge as it was (its mapper
// keeps its bank); without one, GAME and EXROM are released before the ROMs are reloaded.

void ResetController::coldReset() {
    if (mediaManager) mediaManager->tapeStop();
    const bool cartridgeIn = cartridgePluggedIn();
    if (!cartridgeIn) releaseCartridgeLines();
    const std::string romProblem = reloadRoms();
    if (pla) pla->reset();
    if (memory) memory->setCartridgeAttached(cartridgeIn);
    if (pla) pla->cartridgeAttached = cartridgeIn;
    resetChips();
    if (!romProblem.empty()) throw std::runtime_error(romProblem);
}
