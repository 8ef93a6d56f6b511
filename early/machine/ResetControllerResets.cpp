#include <stdexcept>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "cartridge/REU.h"
#include "cpu/CPU.h"
#include "iec/IECBUS.h"
#include "machine/MediaManager.h"
#include "machine/ResetController.h"
#include "sound/SID.h"
#include "video/Vic.h"

// Resets of the earlier revision: held keys and joystick directions stay held, and a cold reset
// leaves a plugged-in cartridge as it was (its mapper keeps its bank); without one, GAME and EXROM
// are released before the ROMs are reloaded.

void ResetController::coldReset() {
    if (mediaManager) mediaManager->tapeStop();
    const bool cartridgeIn = cartridgePluggedIn();
    if (!cartridgeIn) releaseCartridgeLines();
    if (memory && !memory->loadRoms(basicRom, kernalRom, charRom))
        throw std::runtime_error("Error: Problem encountered initializing memory!");
    if (pla) pla->reset();
    if (memory) memory->setCartridgeAttached(cartridgeIn);
    if (pla) pla->cartridgeAttached = cartridgeIn;
    resetChips();
}

void ResetController::resetChips() {
    if (iecBus) iecBus->reset();
    if (vic) vic->reset();
    if (cia1) cia1->reset();
    if (cia2) cia2->reset();
    if (sid) sid->reset();
    // A transfer waiting for $FF00 does not survive the processor's reset.
    if (reu) reu->machineReset();
    if (cpu) cpu->reset();
}
