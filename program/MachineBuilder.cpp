/*
 * Joins the parts of one machine into a working whole. The chips must already exist in the
 * component set; assemble builds the managers around them, and wireChips gives the chips plain
 * pointers to each other while the set keeps ownership. Later user actions travel through
 * callbacks that call back into the Computer or look a manager up in the set. Both objects must
 * therefore stay at their addresses as long as those callbacks can run.
 */
#include "program/MachineBuilder.h"

#include "program/Computer.h"

namespace {

// Dereferences nearly every chip without a null test, so the set must be filled before the call.
// The trace manager and monitor come from the debug manager, which is why they are parameters and
// not read from the set.
void wireChips(Computer& computer, MachineComponents& c, TraceManager* traceManager, MLMonitor* monitor) {
    c.iecBus->cia2 = c.cia2.get();

    c.cartridge->cpu = c.cpu.get();
    c.cartridge->logger = c.logger.get();
    c.cartridge->memory = c.memory.get();
    c.cartridge->traceManager = traceManager;
    c.cartridge->vic = c.vic.get();
    c.cartridge->host = &computer;

    c.cassette->memory = c.memory.get();

    MachineBuilder::wireCias(c, traceManager);

    c.io->setSID(c.sid.get());

    c.keyboard->cpu = c.cpu.get();
    c.keyboard->logger = c.logger.get();

    c.memory->cpu = c.cpu.get();
    c.memory->vic = c.vic.get();
    c.memory->cia1 = c.cia1.get();
    c.memory->cia2 = c.cia2.get();
    c.memory->sid = c.sid.get();
    c.memory->cartridge = c.cartridge.get();
    c.memory->cassette = c.cassette.get();
    c.memory->pla = c.pla.get();
    c.memory->reu = c.reu.get();
    c.memory->monitor = monitor;
    c.memory->logger = c.logger.get();
    c.memory->traceManager = traceManager;

    c.pla->cartridge = c.cartridge.get();
    c.pla->cpu = c.cpu.get();
    c.pla->traceManager = traceManager;
    c.pla->vic = c.vic.get();

    c.reu->irqLine = c.irqLine.get();
    c.reu->memory = c.memory.get();
    // Points into the CPU object itself, so the REU sees the line's present level and not a copy
    // taken at wiring time.
    c.reu->baLine = &c.cpu->baHigh;

    c.cpu->irqLine = c.irqLine.get();
    c.cpu->logger = c.logger.get();
    c.cpu->bus = c.memory.get();
    c.cpu->traceManager = traceManager;
    c.cpu->vic = c.vic.get();
    // The ANE constant differs between C64s; $EF is one that loaders depending on ANE accept
    // (bit 0 and 1 set, high nybble $E), as found on measured machines.
    c.cpu->alu.aneConstant = 0xEF;
    MachineBuilder::chooseProcessorPaths(*c.cpu);

    c.sid->setCPU(c.cpu.get());
    c.sid->setTraceManager(traceManager);
    c.sid->setVic(c.vic.get());

    c.vic->bankSource = c.cia2.get();
    c.vic->cpu = c.cpu.get();
    c.vic->frameSink = c.io.get();
    c.vic->irqLine = c.irqLine.get();
    c.vic->logger = c.logger.get();
    c.vic->memory = &c.memory->vicView;
    c.vic->traceManager = traceManager;
}

// Why a state save or load the menu asked for failed; empty when it worked.
std::string stateFailure(bool ok, const MachineComponents* c, const char* verb, const std::string& path) {
    if (ok) return {};
    // The state manager's own message wins. The sentence below covers a missing manager or one
    // that left no text: with the verb "saved to" and the path "a.sav" it reads "The machine state
    // could not be saved to 'a.sav'."
    if (c->stateManager && !c->stateManager->lastError().empty()) return c->stateManager->lastError();
    return std::string("The machine state could not be ") + verb + " '" + path + "'.";
}

}  // namespace

void MachineBuilder::assemble(Computer& computer, MachineComponents& c, MachineRuntimeState& runtimeState,
                              MachineRomConfig& romConfig) {
    // Must exist before attachComponents, which is handed its pointer.
    c.hostLogSwitches = std::make_unique<HostLogSwitches>(c.io.get(), c.inputManager.get(), c.keyboard.get());
    c.debugManager = std::make_unique<DebugManager>(runtimeState.paused);
    DebugManager* debug = c.debugManager.get();
    debug->attachComponents(&computer, c.cartridge.get(), c.cassette.get(), c.cia1.get(), c.cia2.get(), c.cpu.get(),
                            c.iecBus.get(), c.hostLogSwitches.get(), c.irqLine.get(), c.logger.get(),
                            c.memory.get(), c.pla.get(), c.reu.get(), c.sid.get(), c.vic.get());
    debug->attachTraceCpu(c.cpu.get());
    // The debug manager is built first because the chip wiring and the media manager below both
    // need this pointer.
    TraceManager* traceManager = debug->traceManager();

    MachineComponents* set = &c;
    auto consoleOpenQuery = [set]() {
        // Looked up at each call, so the query answers false while there is no debug manager or no
        // console.
        if (!set->debugManager) return false;
        MonitorConsole* console = set->debugManager->controller()->console();
        return console != nullptr && console->isOpen();
    };

    wireChips(computer, c, traceManager, debug->monitor());
    c.io->consoleOpen = consoleOpenQuery;

    c.inputManager->cia1 = c.cia1.get();
    c.inputManager->keyboard = c.keyboard.get();
    c.inputManager->monitorController = debug->controller();

    uint8_t* pending = runtimeState.iecResetPending;
    uint8_t* done = runtimeState.iecResetDone;
    auto requestBusReset = [pending, done]() {
        // Both flags are read through pointers when the request comes: with done at 0 pending
        // becomes 1, with done nonzero pending stays as it was.
        if (*done == 0) *pending = 1;
    };
    Computer* host = &computer;
    // Takes the addresses of the set's cartridge and drives members, whereas the other parts go in
    // as the pointers they hold now.
    c.mediaManager = std::make_unique<MediaManager>(
        &c.cartridge, &c.drives, host, c.iecBus.get(), c.memory.get(), c.pla.get(), c.reu.get(), c.cpu.get(), c.vic.get(),
        traceManager, c.cassette.get(), c.logger.get(), romConfig.drive1541LoRom, romConfig.drive1541HiRom,
        romConfig.drive1571Rom, romConfig.drive1581Rom, requestBusReset, [host]() { host->coldReset(); });
    // Copies the present value; the reset controller and the state manager are given the pointer
    // instead.
    c.mediaManager->videoMode = *runtimeState.videoMode;
    // The debug backend was built before the media manager, so it gets the pointer only here.
    debug->backend()->mediaManager = c.mediaManager.get();

    c.inputRouter = std::make_unique<InputRouter>(
        runtimeState.paused, debug->controller(), c.inputManager.get(), c.mediaManager.get(),
        [host]() { host->warmReset(); }, [host]() { host->coldReset(); },
        [set]() {
            // The bridge is created further down, so it is looked up when the toggle happens;
            // until it exists the toggle does nothing.
            if (set->uiBridge) set->uiBridge->togglePause();
        });
    c.inputRouter->overlay = c.emulatorUI.get();

    c.resetController = std::make_unique<ResetController>(
        c.cpu.get(), c.memory.get(), c.pla.get(), c.cia1.get(), c.cia2.get(), c.vic.get(), c.sid.get(),
        c.iecBus.get(), c.inputManager.get(), c.cartridge.get(), c.mediaManager.get(), romConfig.basicRom,
        romConfig.kernalRom, romConfig.charRom, runtimeState.videoMode, runtimeState.sidModel, runtimeState.timing);
    c.resetController->reu = c.reu.get();

    // Copied into locals so that the bridge's queries capture the pointers by value and read the
    // current mode and SID model on each call.
    VideoMode* videoMode = runtimeState.videoMode;
    SidModel* sidModel = runtimeState.sidModel;
    c.uiBridge = std::make_unique<UIBridge>(
        c.emulatorUI.get(), c.mediaManager.get(), c.inputManager.get(), runtimeState.paused, runtimeState.running,
        [host, set](const std::string& path) { return stateFailure(host->saveState(path), set, "saved to", path); },
        [host, set](const std::string& path) { return stateFailure(host->loadState(path), set, "loaded from", path); },
        [host]() { host->warmReset(); },
        [host]() { host->coldReset(); }, [host](const std::string& text) { host->setSidModel(text); },
        [host](const std::string& text) { host->setVideoMode(text); }, [host]() { host->openMonitor(); },
        [videoMode]() { return *videoMode == VideoMode::PAL; },
        [sidModel]() { return *sidModel == SidModel::MOS8580; }, consoleOpenQuery);

    // Built after the bridge, whose save and load callbacks reach it through the set only when
    // they run.
    c.stateManager = std::make_unique<StateManager>(
        c.cartridge.get(), c.cassette.get(), c.cia1.get(), c.cia2.get(), c.cpu.get(), c.iecBus.get(),
        c.inputManager.get(), c.logger.get(), c.mediaManager.get(), c.memory.get(), c.pla.get(), c.reu.get(),
        c.sid.get(), c.vic.get(), runtimeState.paused, runtimeState.videoMode, runtimeState.sidModel,
        runtimeState.timing, runtimeState.iecResetPending, runtimeState.iecResetDone, &c.drives);
    // The window's requests are this machine's only state loads and saves: the bridge hands their
    // failures to the terminal and the window, once.
    c.stateManager->errorStream = nullptr;
}
