#include <stdexcept>

#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "frontend/InputManager.h"
#include "machine/MediaManager.h"
#include "machine/ResetController.h"

void ResetController::coldReset() {
    if (mediaManager) mediaManager->tapeStop();
    if (memory && !memory->loadRoms(basicRom, kernalRom, charRom))
        throw std::runtime_error("Error: Problem encountered initializing memory!");
    if (pla) pla->reset();
    const bool cartridgeIn = cartridgePluggedIn();
    if (memory) memory->setCartridgeAttached(cartridgeIn);
    if (pla) pla->cartridgeAttached = cartridgeIn;
    if (cartridgeIn) {
        if (cartridge) cartridge->powerOn();
    } else {
        releaseCartridgeLines();
    }
    resetChips();
}

void ResetController::releaseHeldInputs() {
    if (inputManager) inputManager->releaseAll();
}
