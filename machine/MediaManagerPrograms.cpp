#include "machine/MediaManager.h"

bool MediaManager::loadProgram(bool keep) {
    lastMessage.clear();
    // The whole file is checked first: a refused one must not cost the user a reset or a cartridge.
    if (!readProgramFile()) {
        programPending = false;
        return false;
    }
    keepCartridge = keep ? 1 : 0;
    programPending = false;
    programInjected = false;
    autoloadCountdown = 0;
    if (!cartridgeAttached) {
        if (resetMachineCallback) resetMachineCallback();
    } else if (keepCartridge == 0) {
        detachCartridge();  // resets the machine itself
    }
    autoloadCountdown = kAutoloadPasses;
    programPending = true;
    return true;
}

void MediaManager::bootAttachedMedia() {
    bool keep = false;
    if (cartridgeAttached && !cartridgePath.empty()) {
        attachCartridge();
        dropTapeNamedWithCartridge();
        if (!cartridgeAttached) {
            dropProgramNamedWithCartridge("A program named together with a refused cartridge is not loaded");
            return;
        }
        keep = true;
    } else if (tapeAttached && !tapePath.empty()) {
        bootTape();
        return;
    }
    if (programPending && !programPath.empty()) loadProgram(keep);
}
