/*
 * Switches the machine's video standard and SID model, performs the warm reset and holds the
 * helpers a cold reset shares with it. The components and settings belong to others and are
 * reached through pointers, and a null one is skipped. A warm reset stops the tape, settles the
 * cartridge lines and the PLA latch, then hands over to resetChips(); the ROMs are not read again.
 */
#include "machine/ResetController.h"

#include <stdexcept>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "cartridge/REU.h"
#include "cpu/CPU.h"
#include "iec/IECBUS.h"
#include "machine/IHostInputState.h"
#include "machine/MediaManager.h"
#include "sound/SID.h"
#include "video/Vic.h"

// The three ROM strings are kept as references: they must outlive this object, and a change to
// them takes effect at the next reloadRoms().
ResetController::ResetController(CPU* cpuIn, Memory* memoryIn, PLA* plaIn, CIA1* cia1In, CIA2* cia2In, Vic* vicIn,
                                 SID* sidIn, IECBUS* iecBusIn, IHostInputState* inputManagerIn, Cartridge* cartridgeIn,
                                 MediaManager* mediaManagerIn, const std::string& basic, const std::string& kernal,
                                 const std::string& chars, VideoMode* videoModeIn, SidModel* sidModelIn,
                                 const MachineTiming** timingIn)
    : cpu(cpuIn),
      memory(memoryIn),
      pla(plaIn),
      cia1(cia1In),
      cia2(cia2In),
      vic(vicIn),
      sid(sidIn),
      iecBus(iecBusIn),
      inputManager(inputManagerIn),
      cartridge(cartridgeIn),
      mediaManager(mediaManagerIn),
      basicRom(basic),
      kernalRom(kernal),
      charRom(chars),
      videoMode(videoModeIn),
      sidModel(sidModelIn),
      timing(timingIn) {}

void ResetController::setVideoMode(const std::string& text) {
    const VideoMode mode = videoModeFromText(text);
    if (videoMode) *videoMode = mode;
    // The pointer itself is shared, so whoever reads through it sees the new timing at once.
    if (timing) *timing = &MachineTiming::forMode(mode);
    if (cpu) cpu->setVideoMode(mode);
    if (vic) vic->setVideoMode(mode);
    if (sid) sid->setVideoMode(mode);
    if (cia1) cia1->setVideoMode(mode);
    if (cia2) cia2->setVideoMode(mode);
    if (mediaManager) mediaManager->videoMode = mode;
}

void ResetController::setSidModel(const std::string& text) {
    const SidModel model = sidModelFromText(text);
    if (sidModel) *sidModel = model;
    if (sid) sid->setModel(model);
}

void ResetController::warmReset() {
    if (mediaManager) mediaManager->tapeStop();
    // A plugged-in cartridge keeps driving its lines through a warm reset; the reset line clears the
    // registers its hardware puts on it.
    if (cartridgePluggedIn()) {
        if (cartridge) cartridge->resetLine();
    } else {
        releaseCartridgeLines();
    }
    if (pla) pla->setLatch(0x37);
    resetChips();
}

// The processor goes last, so that it restarts with the bus, the chips and the processor port
// already in their reset state.
void ResetController::resetChips() {
    if (iecBus) iecBus->reset();
    if (vic) vic->reset();
    if (cia1) cia1->reset();
    if (cia2) cia2->reset();
    if (sid) sid->reset();
    // A key the user still holds does not reach the restarted KERNAL (C= and Shift held through a
    // reset would come up in the other character set); its key-up is then ignored.
    if (inputManager) inputManager->releaseAll();
    if (reu) reu->machineReset();
    if (memory) memory->resetProcessorPort();
    if (cpu) cpu->reset();
}

std::string ResetController::reloadRoms() {
    // Without a memory there is nothing to load, which counts as success. A failure is returned as
    // text, not thrown, so the caller can finish its reset first.
    if (memory == nullptr || memory->loadRoms(basicRom, kernalRom, charRom)) return {};
    return "Error: Problem encountered initializing memory! " + memory->romProblem() +
           "; the machine was reset with the ROMs it had.";
}

bool ResetController::cartridgePluggedIn() const {
    return mediaManager != nullptr && mediaManager->cartridgeAttached;
}

void ResetController::releaseCartridgeLines() {
    if (cartridge == nullptr) return;
    // True leaves a line released, as with an empty port.
    cartridge->setGameLine(true);
    cartridge->setExromLine(true);
}
