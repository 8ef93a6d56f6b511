/*
 * Shows and changes the attached cartridge from the monitor. The execute method first makes sure a
 * cartridge is present, then picks the action by the second word. The three reports are built as
 * text by local helpers that take the cartridge as const, so they cannot alter it through that
 * reference, while switch and unload are given it writable. Output goes to the console.
 */
#include "monitor/CartridgeCommand.h"

#include <iostream>
#include <sstream>

#include "cartridge/Cartridge.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

namespace {

// Lists the chip packets in stored order. The heading comes from countBanks while the rows come
// from the packets, so two packets with the same bank number give two rows.
std::string bankList(const Cartridge& cartridge) {
    if (cartridge.chips.empty()) return "No banks available.\n";
    std::ostringstream out;
    out << "Banks found: " << cartridge.countBanks() << "\n";
    for (const ChipPacket& chip : cartridge.chips) {
        // The stream goes back to decimal right after the load address, or the size and the next
        // bank number would print in hexadecimal. The size is a whole-number division: 8192 bytes
        // show as 8 KB, and less than 1024 as 0 KB.
        out << "  Bank " << int(chip.bank) << " | LoadAddr=$" << std::hex << chip.loadAddress << std::dec
            << " | Size=" << chip.data.size() / 1024 << " KB";
        // Each packet of the current bank gets the mark, not just the first.
        if (chip.bank == cartridge.currentBank) out << "  <-- Active";
        out << "\n";
    }
    return out.str();
}

// The map is worded from the wiring mode and the current bank alone; memory itself is not read. In
// the 16K mode both halves carry the same bank number.
std::string memoryMap(const Cartridge& cartridge) {
    const std::string bank = std::to_string(cartridge.currentBank);
    const std::string text = "Cartridge memory map:\n";
    switch (cartridge.wiringMode) {
        case CartridgeWiringMode::EightK:
            return text + "  $8000-$9FFF -> Cartridge LO (bank " + bank + ")\n  $A000-$BFFF -> RAM\n";
        case CartridgeWiringMode::SixteenK:
            return text + "  $8000-$9FFF -> Cartridge LO (bank " + bank + ")\n  $A000-$BFFF -> Cartridge HI (bank " +
                   bank + ")\n";
        // Ultimax puts the high ROM at $E000 instead of $A000, which is why $A000-$BFFF is listed
        // as RAM here.
        case CartridgeWiringMode::Ultimax:
            return text + "  $8000-$9FFF -> Cartridge LO (Ultimax bank " + bank +
                   ")\n  $E000-$FFFF -> Cartridge HI (Ultimax bank " + bank + ")\n  $A000-$BFFF -> RAM\n";
        // Any other mode ends here, so the function returns text for every value.
        default:
            return text + "  No cartridge mapping active.\n";
    }
}

// The wiring mode's own line follows "Wiring mode: " on the same line.
const char* wiringLine(CartridgeWiringMode mode) {
    switch (mode) {
        case CartridgeWiringMode::EightK: return "  Cartridge wiring mode: 8K\n";
        case CartridgeWiringMode::SixteenK: return "  Cartridge wiring mode: 16K\n";
        case CartridgeWiringMode::Ultimax: return "  Cartridge wiring mode: Ultimax\n";
        default: return "  Cartridge wiring mode: None\n";
    }
}

// The casts to int make the line states and the bank print as numbers even where the field is a
// bool or a byte. The ROM size is cut to whole kilobytes, so 16384 gives 16 KB.
std::string info(const Cartridge& cartridge) {
    std::ostringstream out;
    out << "Cartridge: " << cartridge.mapperName() << " (" << cartridge.romSize / 1024 << " KB)\n"
        << "Wiring mode: " << wiringLine(cartridge.wiringMode) << "GAME=" << int(cartridge.gameLine)
        << " EXROM=" << int(cartridge.exromLine) << " Current bank=" << int(cartridge.currentBank) << "\n";
    return out.str();
}

}  // namespace

std::string CartridgeCommand::summary() const { return "cart      - Cartridge commands (info, banks, map, switch)"; }

std::string CartridgeCommand::help() const {
    return "cart <subcommand> [args]\n"
           "    Inspect and control the attached cartridge.\n"
           "\n"
           "Subcommands:\n"
           "    info              Show cartridge type, wiring mode, GAME/EXROM lines.\n"
           "    banks             List available banks and indicate the active one.\n"
           "    map               Show current $8000-$BFFF/$E000-$FFFF mapping.\n"
           "    switch <bank>     Force switch to the given bank number.\n"
           "    unload            Detach the cartridge from memory.\n"
           "\n"
           "Examples:\n"
           "    cart info         Display cartridge type and wiring mode.\n"
           "    cart banks        Show all banks and the current active bank.\n"
           "    cart switch 3     Switch to bank 3.\n"
           "    cart unload       Remove the cartridge.\n";
}

// A word that names no subcommand prints nothing.
void CartridgeCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // Help is answered before the cartridge is looked for, so it works with none attached.
    if (args.size() < 2 || isHelpRequest(args[1])) {
        std::cout << help() << std::endl;
        return;
    }
    MLMonitorBackend* backend = monitor.backend;
    // The pointer counts only while the back end's cartridge flag is set; with the flag clear, a
    // pointer that is still there is treated as no cartridge. Later branches may use backend
    // without a check, because a null one ends at the error below.
    Cartridge* cartridge = backend != nullptr && backend->cartridgeFlag() ? backend->cartridge : nullptr;
    if (cartridge == nullptr) {
        std::cout << "Error: No cartridge loaded.\n";
        return;
    }
    const std::string& word = args[1];
    if (word == "info") {
        std::cout << info(*cartridge);
    } else if (word == "banks") {
        std::cout << bankList(*cartridge);
    } else if (word == "map") {
        std::cout << memoryMap(*cartridge);
    } else if (word == "switch") {
        // The whole word list is passed on, since the bank number is the third word and may be
        // absent.
        switchBank(*cartridge, args);
    } else if (word == "unload") {
        unload(*backend, *cartridge);
    }
}

// The bank is the number's low byte; the message repeats the number as read.
void CartridgeCommand::switchBank(Cartridge& cartridge, const std::vector<std::string>& args) const {
    if (args.size() < 3) {
        std::cout << "Usage: cart switch <bank>\n";
        return;
    }
    try {
        // A word that does not parse throws here, before the cartridge is touched. A number such
        // as 257 parses, and the cast below then asks for bank 1.
        const int32_t bank = parseDecimal(args[2]);
        if (cartridge.switchBank(uint8_t(bank)))
            std::cout << "Switched to bank " << bank << ".\n";
        else
            std::cout << "Invalid bank: " << bank << ".\n";
    } catch (const std::exception&) {
        std::cout << "Error: invalid bank number '" << args[2] << "'.\n";
    }
}
