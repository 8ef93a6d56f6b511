/*
 * Prints the state of the serial bus as text, one section for each kind of information. execute
 * first makes sure that a backend and a bus are attached, then picks a section by the second word
 * and writes the string it builds; without a second word it joins the mode, line, driver, state
 * and device sections. The sections read the bus at the moment of the call and keep nothing
 * afterwards. romMode alone writes to the bus: it sets the ROM-controlled protocol flag, which
 * also decides whether the state and device texts carry their debug-only note.
 */
#include "monitor/IECCommand.h"

#include <algorithm>
#include <iostream>

#include "iec/IECBUS.h"
#include "iec/IECBusReport.h"
#include "iec/Peripheral.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

namespace {

// The argument is the level of the line itself, so true is high.
const char* level(bool released) { return released ? "H" : "L"; }
// The flag says that a side holds the line low, so true prints 0. The output is thus the level
// that side puts on the line, not the value of the flag.
const char* pulling(bool low) { return low ? "0" : "1"; }

// The switch has no default label, so a compiler can warn when a new state lacks its case. The
// return after it covers values outside the enumerators.
const char* stateName(IECBusState state) {
    switch (state) {
        case IECBusState::IDLE: return "IDLE";
        case IECBusState::ATTENTION: return "ATTENTION";
        case IECBusState::TALK: return "TALK";
        case IECBusState::LISTEN: return "LISTEN";
        case IECBusState::UNLISTEN: return "UNLISTEN";
        case IECBusState::UNTALK: return "UNTALK";
    }
    return "UNKNOWN";
}

}  // namespace

std::string IECCommand::help() const {
    return "iec  - Show IEC serial bus status\n"
           "\n"
           "Usage:\n"
           "  iec [subcmd]\n"
           "\n"
           "Subcommands:\n"
           "  (none), all   Show full IEC status:\n"
           "    - Bus line levels (ATN/CLK/DATA/SRQ)\n"
           "    - C64/peripheral drivers (who pulls low)\n"
           "    - Protocol state (IDLE/TALK/LISTEN/...)\n"
           "    - Current talker & listeners\n"
           "    - Registered devices\n"
           "\n"
           "  rom [on|off]  Show or set ROM-controlled IEC protocol mode\n"
           "\n"
           "  bus           Show bus line levels only:\n"
           "                ATN / CLK / DATA / SRQ as H (released/high)\n"
           "                or L (pulled low)\n"
           "\n"
           "  drivers       Show which side is pulling lines low:\n"
           "                C64 vs peripherals, 0 = pulling low, 1 = released\n"
           "\n"
           "  state         Show IEC protocol state plus current\n"
           "                talker/listeners only\n"
           "\n"
           "  devices       List attached IEC devices, e.g. #8 #9 #10\n"
           "\n"
           "  device <n>    Show detailed info for device number <n> (if attached)\n";
}

void IECCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (monitor.backend == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return;
    }
    if (monitor.backend->iecBus == nullptr) {
        std::cout << "Bus not attached!\n";
        return;
    }
    // Both pointers are known to be set from here on, so the sections take a plain reference and
    // need no null check of their own.
    IECBUS& bus = *monitor.backend->iecBus;
    // A bare "iec" and "iec all" take the same path.
    const std::string sub = args.size() > 1 ? args[1] : "all";
    if (sub == "all") {
        std::cout << modeSection(bus) << lineSection(bus) << driverSection(bus) << stateSection(bus)
                  << deviceSection(bus);
    } else if (isHelpRequest(sub)) {
        std::cout << help();
    } else if (sub == "bus") {
        std::cout << lineSection(bus);
    } else if (sub == "drivers") {
        std::cout << driverSection(bus);
    } else if (sub == "state") {
        std::cout << stateSection(bus);
    } else if (sub == "devices") {
        std::cout << deviceSection(bus);
    } else if (sub == "rom") {
        std::cout << romMode(bus, args);
    } else if (sub == "device") {
        std::cout << oneDevice(bus, args);
    } else {
        std::cout << "Unknown subcommand '" << sub << "'. Type 'iec ?' for help.\n";
    }
}

// Shown only as the head of the full listing; no subcommand prints it alone. The flag is the same
// one that romMode sets.
std::string IECCommand::modeSection(const IECBUS& bus) {
    return std::string("IEC protocol mode:\n  ROM-controlled protocol: ") + (bus.commands.romControlledProtocol ? "ON" : "OFF") +
           "\n\n" + IECBusReport::dumpPhysicalBus(bus) + "\n";
}

// Reports the level of each line without saying who causes it; driverSection answers that.
std::string IECCommand::lineSection(const IECBUS& bus) {
    return std::string("IEC bus:\n  Lines: ATN=") + level(bus.atnLevel) + "  CLK=" + level(bus.clkLevel) +
           "  DATA=" + level(bus.dataLevel) + "  SRQ=" + level(bus.srqLevel) +
           "\n         (H = released/high, L = pulled low)\n\n";
}

// Reads the per-side flags in bus.lines, not the levels that lineSection prints. With c64ClkLow
// true and anyDeviceClkLow false, CLK reads 0 in the C64 row and 1 in the peripherals row. SRQ
// appears in neither row.
std::string IECCommand::driverSection(const IECBUS& bus) {
    return std::string("Drivers (0 = pulling low, 1 = released):\n  C64:         ATN=") + pulling(bus.lines.c64AtnLow) +
           "  CLK=" + pulling(bus.lines.c64ClkLow) + "  DATA=" + pulling(bus.lines.c64DataLow) +
           "\n  Peripherals: ATN=" + pulling(bus.lines.anyDeviceAtnLow) + "  CLK=" + pulling(bus.lines.anyDeviceClkLow) +
           "  DATA=" + pulling(bus.lines.anyDeviceDataLow) + "\n\n";
}

// Built from the command-level record in bus.commands, not from the lines. The talker may be null,
// which prints as (none).
std::string IECCommand::stateSection(const IECBUS& bus) {
    std::string text = std::string("Legacy/software IEC decode:\n  Mode: ") + stateName(bus.commands.busState) + "\n";
    if (bus.commands.romControlledProtocol)
        text += "  Note: ROM-controlled IEC is enabled; legacy talk/listen fields are debug-only.\n";
    text += "\nLegacy talker / listeners:\n";
    text += "  Current talker:    " +
            (bus.commands.talker != nullptr ? "#" + std::to_string(bus.commands.talker->deviceNumber) : std::string("(none)")) + "\n";
    text += "  Current listeners: ";
    if (bus.commands.listeners.empty()) {
        text += "(none)";
    } else {
        // Collected apart from the main text so that an empty list tells the first entry from
        // later ones: listeners 8 and 9 become "#8 #9". Null entries are skipped and leave no gap.
        std::string list;
        for (const Peripheral* listener : bus.commands.listeners)
            if (listener != nullptr) list += (list.empty() ? "#" : " #") + std::to_string(listener->deviceNumber);
        text += list;
    }
    return text + "\n\n";
}

std::string IECCommand::deviceSection(const IECBUS& bus) {
    std::string text = "Devices:\n";
    if (bus.devices.empty()) return text + "  (none)\n";
    // The number printed is the one the peripheral reports, not the key it is stored under;
    // entries without a peripheral are passed over.
    for (const auto& [number, peripheral] : bus.devices)
        if (peripheral != nullptr) text += "  #" + std::to_string(peripheral->deviceNumber) + "\n";
    return text;
}

// Without a third word it only reports the mode. Any word other than exactly "on" or "off" returns
// the usage text and leaves the flag unchanged.
std::string IECCommand::romMode(IECBUS& bus, const std::vector<std::string>& args) {
    if (args.size() > 2) {
        if (args[2] == "on")
            bus.commands.romControlledProtocol = true;
        else if (args[2] == "off")
            bus.commands.romControlledProtocol = false;
        else
            return "Usage: iec rom on|off\n";
    }
    return std::string("IEC mode: ROM-controlled protocol ") + (bus.commands.romControlledProtocol ? "enabled" : "disabled") +
           "\n";
}

std::string IECCommand::oneDevice(const IECBUS& bus, const std::vector<std::string>& args) {
    if (args.size() < 3) return "Usage: iec device <n>\n";
    // "#8" and "8" mean the same device. rfind with start position 0 can match only at the front,
    // so a # further in stays and is left to the number parser.
    const std::string word = args[2].rfind('#', 0) == 0 ? args[2].substr(1) : args[2];
    int32_t number = 0;
    if (!readDecimalInt(word, number)) return "Invalid device number: " + word + "\n";
    // Device numbers are bytes: outside them no device answers (not the one of the low bits).
    const Peripheral* device = number >= 0 && number <= 255 ? bus.devices.find(uint8_t(number)) : nullptr;
    // Also reached by numbers outside a byte: 300 is reported as not attached, whereas the cast
    // alone would have turned it into 44 and looked up that device.
    if (device == nullptr) return "Device #" + std::to_string(number) + " is not attached to the IEC bus.\n";
    // Talker and listeners are matched by pointer, so the answer concerns this very object and not
    // another with an equal number.
    const bool listening = std::find(bus.commands.listeners.begin(), bus.commands.listeners.end(), device) != bus.commands.listeners.end();
    std::string text = "IEC device #" + std::to_string(number) + ":\n";
    text += "  Attached:          yes\n";
    text += std::string("  Legacy/software state: ") + stateName(bus.commands.busState) + "\n";
    text += std::string("  Legacy talking:        ") + (bus.commands.talker == device ? "yes" : "no") + "\n";
    text += std::string("  Legacy listening:      ") + (listening ? "yes" : "no") + "\n";
    if (bus.commands.romControlledProtocol) text += "  Note: ROM-controlled IEC is enabled; legacy fields are debug-only.\n";
    return text + "\n";
}
