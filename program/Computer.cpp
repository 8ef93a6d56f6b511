/*
 * Creates the machine's chips and host parts, has MachineBuilder wire them, and then mostly
 * forwards requests to the component that handles them. Run flags and the video and SID settings
 * live in this object and are shared through the pointers in `runtimeState`. The main loop belongs
 * to an EmulationSession that borrows all this while `boot` runs. On destruction the host side is
 * shut down before any component is released.
 */
#include "program/Computer.h"

#include "program/EmulationSession.h"
#include "program/MachineBuilder.h"

Computer::Computer() { build(false); }

Computer::Computer(Headless) { build(true); }

void Computer::build(bool headless) {
    // These point at this object's own members, so a video mode written through the struct is the
    // one `videoMode` holds. They have to be set before assembly, which is given the struct.
    runtimeState = MachineRuntimeState{&running, &paused, &videoMode, &sidModel, &timing, &iecResetPending,
                                       &iecResetDone};
    MachineComponents& c = components;
    c.cartridge = std::make_unique<Cartridge>();
    c.cassette = std::make_unique<Cassette>();
    c.cia1 = std::make_unique<CIA1>();
    c.cia2 = std::make_unique<CIA2>();
    c.cpu = std::make_unique<CPU>();
    c.emulatorUI = std::make_unique<EmulatorUI>();
    c.iecBus = std::make_unique<IECBUS>();
    c.inputManager = std::make_unique<InputManager>();
    c.irqLine = std::make_unique<IRQLine>();
    c.keyboard = std::make_unique<Keyboard>();
    c.logger = std::make_unique<Logger>("debug.txt", 65536, 262144);
    c.memory = std::make_unique<Memory>();
    c.pla = std::make_unique<PLA>();
    c.reu = std::make_unique<REU>();
    c.sid = std::make_unique<SID>(44100.0);
    c.io = headless ? std::make_unique<IO>(IO::Headless{}) : std::make_unique<IO>();
    c.vic = std::make_unique<Vic>(VideoMode::NTSC);
    MachineBuilder::assemble(*this, components, runtimeState, romConfig);
}

// A constructor that throws never reaches here; the member destructors release what was built.
Computer::~Computer() {
    shutDownHost();
    if (components.logger) components.logger->flush();
    // The slots die in reverse order, Memory before the datasette, whose destructor releases the
    // sense line it drives in Memory: cut that link first.
    if (components.cassette) components.cassette->memory = nullptr;
}

void Computer::shutDownHost() noexcept {
    if (!components.io) return;
    // The destructor calls this and it is noexcept, so an exception getting out would terminate
    // the program; it is swallowed instead.
    try {
        if (components.debugManager) components.debugManager->closeMonitor();
        running.exchange(0);
        // The session's draw callback captures the session, which is gone once `boot` is left, so
        // IO must not keep it.
        components.io->overlayDraw = nullptr;
        components.io->eventHook = nullptr;
        components.io->closeAudio();
    } catch (...) {
    }
}

void Computer::warmReset() {
    if (components.resetController) components.resetController->warmReset();
}

void Computer::coldReset() {
    if (components.resetController) components.resetController->coldReset();
}

void Computer::pulseNMI() {
    if (components.cpu) components.cpu->pulseNMI();
}

bool Computer::saveState(const std::string& path) {
    return components.stateManager ? components.stateManager->save(path) : false;
}

bool Computer::loadState(const std::string& path) {
    return components.stateManager ? components.stateManager->load(path) : false;
}

void Computer::set1541LoRom(const std::string& path) {
    // The path is kept twice, here for the configuration and in the media manager's own field;
    // setting only the first would leave the manager with the old path. The other drive ROM
    // setters follow the same pattern.
    romConfig.drive1541LoRom = path;
    if (components.mediaManager) components.mediaManager->drive1541LoRom = path;
}

void Computer::set1541HiRom(const std::string& path) {
    romConfig.drive1541HiRom = path;
    if (components.mediaManager) components.mediaManager->drive1541HiRom = path;
}

void Computer::set1571Rom(const std::string& path) {
    romConfig.drive1571Rom = path;
    if (components.mediaManager) components.mediaManager->drive1571Rom = path;
}

void Computer::set1581Rom(const std::string& path) {
    romConfig.drive1581Rom = path;
    if (components.mediaManager) components.mediaManager->drive1581Rom = path;
}

void Computer::setJoystickConfig(int port, const JoystickBinding& binding) {
    if (components.inputManager) components.inputManager->setBindingsForPort(port, binding);
}

void Computer::setVideoMode(const std::string& text) {
    // A running session notices a new standard by comparing the shared `videoMode` and `timing`
    // with the values it last applied, and then restarts its pacing.
    if (components.resetController) components.resetController->setVideoMode(text);
}

void Computer::setSidModel(const std::string& text) {
    if (components.resetController) components.resetController->setSidModel(text);
}

void Computer::openMonitor() {
    if (components.debugManager) components.debugManager->openMonitor();
}

bool Computer::boot() {
    // The session copies the raw component pointers when it is constructed, so no slot it uses may
    // be refilled while it runs. Exceptions, such as the one for ROMs that do not load, pass on to
    // the caller.
    EmulationSession session(&components, &runtimeState, &romConfig, &quitRequested);
    return session.run();
}
