#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "conformance/ProgramRunner.h"
#include "conformance/RomSet.h"
#include "conformance/RunList.h"

// One machine per fitting (video standard, SID, REU, cartridge, drive and disk), powered on and booted to READY once, in the
// runner's own process before any worker is forked: each worker holds a copy of every one, and runs a
// program on the copy for its fitting, put back first to the state it saved at READY. So no run pays
// for a power-on and boot, and every run starts from the state they leave. A cartridge that runs alone
// has a machine of its own, saved at power-on.
class BootedMachines {
public:
    // Cartridges are looked up in `listFolder`, the folder of the program list.
    explicit BootedMachines(const RomSet& roms, std::string listFolder = {}) : roms(roms), listFolder(std::move(listFolder)) {}

    // Powers on and boots the machine for these settings unless that was done. A machine that cannot
    // be built or does not reach READY is remembered with the reason.
    void prepare(const RunSettings& settings);
    // The booted machine for these settings; null (and the reason in `error`) when there is none.
    ProgramRunner* find(const RunSettings& settings, std::string& error);

private:
    using Fitting = std::tuple<int, int, int, std::string, bool, bool, std::string>;
    static Fitting fittingOf(const RunSettings& settings);
    struct Machine {
        std::unique_ptr<ProgramRunner> runner;
        std::string error;
    };
    RomSet roms;
    std::string listFolder;
    std::map<Fitting, Machine> machines;
};
