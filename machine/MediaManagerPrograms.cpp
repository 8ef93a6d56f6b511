#include "board/Memory.h"
#include "board/PLA.h"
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
        cartridgeAttached = false;
        cartridgePath.clear();
        if (memory) memory->setCartridgeAttached(false);
        if (pla) pla->cartridgeAttached = false;
        rewireCartridge();
        if (resetMachineCallback) resetMachineCallback();
    }
    autoloadCountdown = kAutoloadPasses;
    programPending = true;
    return true;
}

bool MediaManager::loadProgramImage() {
    // The file was checked when it was read; an image from a save state was not.
    ProgramLayout layout;
    std::string problem;
    if (!programLayout(programImage, layout, problem)) {
        report(problem + " (" + programPath + ")");
        return false;
    }
    if (memory == nullptr) return false;
    for (size_t i = 0; i < layout.length; ++i) {
        const uint16_t address = static_cast<uint16_t>(layout.loadAddress + i);
        const uint8_t value = programImage[layout.offset + i];
        // Kept cartridges see the program through the processor's view, where their banking decides.
        if (keepCartridge == 1)
            memory->write(address, value);
        else
            memory->pokeRam(address, value);
    }
    if (layout.loadAddress == 0x0801) startBasicProgram();
    return true;
}

void MediaManager::bootAttachedMedia() {
    bool keep = false;
    if (cartridgeAttached && !cartridgePath.empty()) {
        attachCartridge();
        if (!cartridgeAttached) return;
        keep = true;
    } else if (tapeAttached && !tapePath.empty()) {
        const bool programNamed = programPending && !programPath.empty();
        const std::string program = programPath;
        programPending = false;
        if (lowerExtension(tapePath) == ".t64")
            scheduleT64Program();
        else
            insertTape();
        if (programNamed) report("A program named together with a tape is not loaded (" + program + ")");
        return;
    }
    if (programPending && !programPath.empty()) loadProgram(keep);
}
