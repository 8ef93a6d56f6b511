#include <stdexcept>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "cartridge/REU.h"
#include "cpu/CPU.h"
#include "frontend/InputManager.h"
#include "iec/IECBUS.h"
#include "machine/MediaManager.h"
#include "machine/ResetController.h"
#include "sound/SID.h"
#include "video/Vic.h"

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

void ResetController::resetChips() {
    if (iecBus) iecBus->reset();
    if (vic) vic->reset();
    if (cia1) cia1->reset();
    if (cia2) cia2->reset();
    if (sid) sid->reset();
    if (inputManager) inputManager->releaseAll();
    if (reu) reu->machineReset();
    if (cpu) cpu->reset();
}
