/*
 * Owns the parts of one machine through a flat set of unique_ptr slots, so that components can
 * refer to each other by plain pointers while their lifetime is settled here. The full headers are
 * included because the struct's implicit destructor deletes the parts and needs complete types for
 * that.
 */
#pragma once

#include <array>
#include <memory>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Cassette.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "cartridge/REU.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "diagnostics/Logger.h"
#include "frontend/EmulatorUI.h"
#include "frontend/HostLogSwitches.h"
#include "frontend/IO.h"
#include "frontend/InputManager.h"
#include "frontend/InputRouter.h"
#include "frontend/Keyboard.h"
#include "frontend/UIBridge.h"
#include "iec/Drive.h"
#include "iec/IECBUS.h"
#include "machine/MediaManager.h"
#include "machine/ResetController.h"
#include "machine/StateManager.h"
#include "monitor/DebugManager.h"
#include "sound/SID.h"
#include "video/Vic.h"

// The component set of one machine. Slots are destroyed in the reverse of their declaration order
// (vic first, cartridge last), so a component never outlives what it was built on.
struct MachineComponents {
    // The array is indexed by device number without an offset, so device 8 sits at drives[8] and
    // the highest number that fits is 15.
    static constexpr int kDriveSlots = 16;

    // Declaring the copy constructor below suppresses the implicit default one, so it is asked for
    // here; every slot starts null.
    MachineComponents() = default;
    // With copying declared as deleted, no move is generated either, so a filled set stays at one
    // address.
    MachineComponents(const MachineComponents&) = delete;
    MachineComponents& operator=(const MachineComponents&) = delete;

    std::unique_ptr<Cartridge> cartridge;
    std::unique_ptr<Cassette> cassette;
    std::unique_ptr<CIA1> cia1;
    std::unique_ptr<CIA2> cia2;
    std::unique_ptr<CPU> cpu;
    std::unique_ptr<DebugManager> debugManager;
    std::array<std::unique_ptr<Drive>, kDriveSlots> drives;  // indexed by device number; 8-11 used
    std::unique_ptr<EmulatorUI> emulatorUI;
    std::unique_ptr<HostLogSwitches> hostLogSwitches;
    std::unique_ptr<IECBUS> iecBus;
    std::unique_ptr<InputManager> inputManager;
    std::unique_ptr<InputRouter> inputRouter;
    std::unique_ptr<IRQLine> irqLine;
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<MediaManager> mediaManager;
    std::unique_ptr<Memory> memory;
    std::unique_ptr<PLA> pla;
    std::unique_ptr<ResetController> resetController;
    std::unique_ptr<REU> reu;
    std::unique_ptr<SID> sid;
    std::unique_ptr<StateManager> stateManager;
    std::unique_ptr<IO> io;
    std::unique_ptr<UIBridge> uiBridge;
    std::unique_ptr<Vic> vic;
};
