/*
 * Carries out the monitor's operations on the machine's components, reached through pointers that
 * may be null. The raster run clocks the VIC, processor, CIAs and SID together, while the single
 * step and the run to an address tick the processor alone under a BusGrant. Those two share one
 * test for an instruction boundary and one way to complete a REU transfer. Disabling the interrupt
 * sources fills a snapshot of masks that restoring later reads. The rest passes resets, log
 * switches, jam modes and the cartridge flag to the components concerned.
 */
#include "monitor/MLMonitorBackend.h"

#include <iostream>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Cassette.h"
#include "board/Joystick.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "cartridge/REU.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "cartridge/ICartridgeHost.h"
#include "machine/MediaManager.h"
#include "monitor/IHostLogSwitches.h"
#include "monitor/MonitorController.h"
#include "sound/SID.h"
#include "video/Vic.h"

namespace {

// Raising and clearing must name the same source, or the forced request would stay on the line.
constexpr uint8_t kMonitorSource = static_cast<uint8_t>(IrqSource::Monitor);

// While the monitor steps the processor alone the VIC does not run, so its last BA and AEC levels
// would hold forever; the processor sees the bus granted, and the VIC's levels come back after.
class BusGrant {
public:
    // The initialisers copy both levels before the body overwrites them; the destructor then
    // restores them on whichever return path the caller takes.
    explicit BusGrant(CPU& processor) : cpu(processor), ba(processor.baHigh), aec(processor.aecHigh) {
        cpu.baHigh = true;
        cpu.aecHigh = true;
    }
    ~BusGrant() {
        cpu.baHigh = ba;
        cpu.aecHigh = aec;
        // Only the processor ran: the other chips must not be handed these cycles later.
        cpu.takeElapsedCycles();
    }

private:
    CPU& cpu;
    bool ba;
    bool aec;
};

}  // namespace

// Returns without a tick when the raster is already on the line. The bound is 2 * 312 * 65 = 40560
// cycles, two frames of 312 lines with 65 cycles each.
void MLMonitorBackend::runUntilRasterLine(uint8_t line) {
    if (vic == nullptr || cpu == nullptr) return;
    // Every line number below 256 comes round once a frame; the bound only guards a stopped VIC.
    for (int cycle = 0; cycle < 2 * 312 * 65 && vic->rasterLine != line; ++cycle) {
        vic->tick(1);
        // The REU takes the processor's place for this cycle, using the bus levels the VIC has
        // just set, so the VIC must tick first.
        if (reu != nullptr && reu->dmaActive) {
            reu->dmaCycle(vic->baOut, vic->aecHigh != 0);
        } else {
            cpu->tick();
        }
        if (cia1 != nullptr) cia1->tick(1);
        if (cia2 != nullptr) cia2->tick(1);
        if (sid != nullptr) sid->clock(1);
    }
    // The loop has already clocked the other chips for these cycles, so the processor's count is
    // drained and dropped.
    cpu->takeElapsedCycles();
}

void MLMonitorBackend::openMonitor() {
    if (window != nullptr) window->open();
}

void MLMonitorBackend::coldReset() {
    if (machine == nullptr) {
        std::cerr << "Error: No Computer attached, cannot perform reset!\n";
        return;
    }
    machine->coldReset();
}

void MLMonitorBackend::warmReset() {
    if (machine == nullptr) {
        std::cerr << "Error: No Computer attached, cannot perform reset!\n";
        return;
    }
    machine->warmReset();
}

void MLMonitorBackend::forceMonitorIrq() {
    if (irqLine != nullptr) irqLine->raise(kMonitorSource);
}

void MLMonitorBackend::releaseMonitorIrq() {
    if (irqLine != nullptr) irqLine->clear(kMonitorSource);
}

void MLMonitorBackend::clearPendingInterrupts() {
    if (vic == nullptr && cia1 == nullptr && cia2 == nullptr) return;
    releaseMonitorIrq();
    if (vic != nullptr) vic->acknowledgeInterrupts();
    // Full addresses: the chips decode their own base.
    if (cia1 != nullptr) cia1->readRegister(0xDC0D);
    if (cia2 != nullptr) cia2->readRegister(0xDD0D);
}

// The masks are saved before they are zeroed, and pending requests are cleared last, once no
// source is enabled to raise a new one. With all three chips absent it returns early and takes no
// snapshot.
void MLMonitorBackend::disableInterruptSources() {
    if (vic == nullptr && cia1 == nullptr && cia2 == nullptr) return;
    releaseMonitorIrq();
    maskSnapshotValid = true;
    savedVicMask = vic != nullptr ? vic->interrupts.enabled() & 0x0F : 0;
    savedCia1Mask = cia1 != nullptr ? cia1->interruptMask() & 0x1F : 0;
    savedCia2Mask = cia2 != nullptr ? cia2->interruptMask() & 0x1F : 0;
    if (vic != nullptr) vic->setInterruptEnable(0);
    if (cia1 != nullptr) cia1->setInterruptMask(0);
    if (cia2 != nullptr) cia2->setInterruptMask(0);
    clearPendingInterrupts();
}

// The snapshot stays valid afterwards, so a second call writes the same masks again and also
// returns true.
bool MLMonitorBackend::restoreInterruptMasks() {
    releaseMonitorIrq();
    if (!maskSnapshotValid) return false;
    if (vic != nullptr) vic->setInterruptEnable(savedVicMask & 0x0F);
    if (cia1 != nullptr) cia1->setInterruptMask(savedCia1Mask & 0x1F);
    if (cia2 != nullptr) cia2->setInterruptMask(savedCia2Mask & 0x1F);
    return true;
}

// A type outside the enumeration matches no case and changes nothing.
void MLMonitorBackend::setComponentLogging(int type, bool on) {
    switch (static_cast<LogComponent>(type)) {
        case LogComponent::Cartridge:
            if (cartridge != nullptr) cartridge->loggingEnabled = on;
            break;
        case LogComponent::Cassette:
            if (cassette != nullptr) cassette->loggingEnabled = on;
            break;
        case LogComponent::CIA1:
        case LogComponent::CIA2:
            setCiaLogging(type, on);
            break;
        case LogComponent::CPU:
            if (cpu != nullptr) cpu->loggingEnabled = on;
            break;
        case LogComponent::IO:
            if (hostLogs != nullptr) hostLogs->setWindowLogging(on);
            break;
        case LogComponent::Joystick:
            if (hostLogs != nullptr) hostLogs->setJoystickLogging(on, logger);
            break;
        case LogComponent::Keyboard:
            if (hostLogs != nullptr) hostLogs->setKeyboardLogging(on);
            break;
        case LogComponent::Memory:
            if (memory != nullptr) memory->logEnabled = on;
            break;
        case LogComponent::PLA:
            if (pla != nullptr) pla->loggingEnabled = on;
            break;
        case LogComponent::VIC:
            if (vic != nullptr) vic->loggingEnabled = on;
            break;
    }
}

// Both kinds of progress are dropped, the active micro-operations and the remaining cycle count,
// so the new address holds in either processor mode.
void MLMonitorBackend::setPC(uint16_t address) {
    if (cpu == nullptr) return;
    if (cpu->engine.microOpActive) cpu->engine.clear();
    cpu->pc = address;
    cpu->cyclesLeft = 0;
}

// Dereferences the processor unchecked: callers must have tested it for null.
bool MLMonitorBackend::instructionUnfinished() const {
    return cpu->microOpMode ? cpu->engine.microOpActive : cpu->cyclesLeft != 0;
}

void MLMonitorBackend::stepInstruction() {
    if (cpu == nullptr) return;
    BusGrant grant(*cpu);
    // The first tick is unconditional because between instructions the loop's test is already
    // false and nothing would start.
    cpu->tick();
    for (int tick = 0; tick < 128 && instructionUnfinished(); ++tick) cpu->tick();
    finishTransfer();
}

// Only the processor steps here, so a transfer the instruction started moves at once when the
// instruction has ended; its write cycles after the start reached nothing.
void MLMonitorBackend::finishTransfer() {
    if (reu != nullptr && reu->dmaActive) reu->finishTransfer();
}

bool MLMonitorBackend::runProcessorTo(uint16_t address, uint32_t cycleLimit) {
    if (cpu == nullptr) return false;
    BusGrant grant(*cpu);
    for (uint32_t cycle = 0; cycle < cycleLimit; ++cycle) {
        // A matching program counter counts only at an instruction boundary. The test precedes the
        // tick, so a processor already there returns true with no tick spent.
        if (cpu->pc == address && !instructionUnfinished()) return true;
        cpu->tick();
        if (!instructionUnfinished()) finishTransfer();
    }
    // Catches an arrival on the very last tick; with a limit of 0 this is the only test made.
    return cpu->pc == address && !instructionUnfinished();
}

// An unknown word leaves the mode as it was. Matching is exact and lower case.
void MLMonitorBackend::setJamMode(const std::string& word) {
    if (cpu == nullptr) return;
    if (word == "halt") cpu->setJamMode(JamMode::Halt);
    if (word == "freeze") cpu->setJamMode(JamMode::FreezePC);
    if (word == "nop") cpu->setJamMode(JamMode::NopCompat);
}

std::string MLMonitorBackend::jamModeName() const {
    if (cpu == nullptr) return "Unknown";
    switch (cpu->jamMode()) {
        case JamMode::Halt: return "Halt";
        case JamMode::FreezePC: return "FreezePC";
        case JamMode::NopCompat: return "NopCompat";
    }
    return "Unknown";
}

bool MLMonitorBackend::cartridgeFlag() const {
    return mediaManager != nullptr && mediaManager->cartridgeAttached;
}

// Clears only the media manager's record; the cartridge pointer here is left alone.
void MLMonitorBackend::clearCartridgeFlag() {
    if (mediaManager != nullptr) mediaManager->cartridgeAttached = false;
}
