/*
 * Keeps one runner per distinct fitting, or the reason it has none. prepare() has to run before
 * find() can return a machine, and both build their key with fittingOf(), so settings that differ
 * only outside that key share a machine.
 */
#include "conformance/BootedMachines.h"

#include <exception>

BootedMachines::Fitting BootedMachines::fittingOf(const RunSettings& settings) {
    return {static_cast<int>(settings.video), settings.sid ? static_cast<int>(*settings.sid) : -1,
            settings.reuCode, settings.cartridge, settings.fromPowerOn, settings.drive, settings.disk};
}

void BootedMachines::prepare(const RunSettings& settings) {
    const Fitting fitting = fittingOf(settings);
    if (machines.contains(fitting)) return;
    // The entry exists before the boot is tried, so a failure stays as a null runner with its
    // error and is not tried again.
    Machine& machine = machines[fitting];
    try {
        auto runner = std::make_unique<ProgramRunner>(roms, settings, listFolder);
        if (runner->boot()) {
            machine.runner = std::move(runner);
        } else {
            machine.error = "the machine did not reach READY";
        }
    } catch (const std::exception& error) {
        machine.error = error.what();
    }
}

ProgramRunner* BootedMachines::find(const RunSettings& settings, std::string& error) {
    const auto found = machines.find(fittingOf(settings));
    if (found == machines.end()) {
        error = "no machine was booted for this run";
        return nullptr;
    }
    error = found->second.error;
    return found->second.runner.get();
}
