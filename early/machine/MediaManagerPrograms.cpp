#include "machine/MediaManager.h"

// Programs in the earlier revision: loading one always takes the cartridge out and cold-resets the
// machine (a keep-cartridge request is not honoured, so its bytes always go straight into RAM), and
// at start a cartridge named on the command line excludes a tape and a program.

bool MediaManager::loadProgram(bool) {
    lastMessage.clear();
    // The whole file is checked first: a refused one costs neither the cartridge nor a reset.
    if (!readProgramFile()) {
        programPending = false;
        return false;
    }
    keepCartridge = 0;
    programPending = false;
    programInjected = false;
    autoloadCountdown = 0;
    if (cartridgeAttached)
        detachCartridge();  // resets the machine itself
    else if (resetMachineCallback)
        resetMachineCallback();
    autoloadCountdown = kAutoloadPasses;
    programPending = true;
    return true;
}

void MediaManager::bootAttachedMedia() {
    if (cartridgeAttached && !cartridgePath.empty()) {
        attachCartridge();
        dropTapeNamedWithCartridge();
        dropProgramNamedWithCartridge("A program named together with a cartridge is not loaded");
        return;
    }
    if (tapeAttached && !tapePath.empty()) {
        bootTape();
        return;
    }
    if (programPending && !programPath.empty()) loadProgram(false);
}
