/*
 * Describes the attached cartridge as text and carries out the two subcommands that change it.
 * execute settles help, then the backend, then the cartridge, so the functions it calls receive
 * references and need no null checks for them. bankList, memoryMap and info only read the
 * cartridge and return strings for execute to print, while switchBank and unload act on it and
 * print their own outcome.
 */
#include "monitor/CartridgeCommand.h"

#include <iostream>
#include <sstream>

#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

namespace {

// Prints one line per chip packet, not per bank: a bank made of two packets appears twice, and
// both lines carry the active mark when it is the current one.
std::string bankList(const Cartridge& cartridge) {
    if (cartridge.chips.empty()) return "No banks available.\n";
    std::ostringstream out;
    out << "Banks found: " << cartridge.countBanks() << "\n";
    for (const ChipPacket& chip : cartridge.chips) {
        // The int conversion keeps a byte-sized bank number from being streamed as a character.
        // The size is a whole-number division, so 8192 bytes show as 8 KB and anything under 1024
        // as 0.
        out << "  Bank " << int(chip.bank) << " | LoadAddr=$" << hexWordText(chip.loadAddress)
            << " | Size=" << chip.data.size() / 1024 << " KB";
        if (chip.bank == cartridge.currentBank) out << "  <-- Active";
        out << "\n";
    }
    return out.str();
}

// The map follows from the wiring mode and current bank alone; the PLA is not consulted, so ranges
// that depend on it are only worded that way. The HI half sits at $A000 in 16K mode but at $E000
// in Ultimax mode, and 8K mode has none.
std::string memoryMap(const Cartridge& cartridge) {
    const std::string bank = std::to_string(cartridge.currentBank);
    const std::string lo = "  $8000-$9FFF -> Cartridge LO";
    const std::string kernal = "  $E000-$FFFF -> KERNAL/ROM/RAM depending on PLA state\n";
    std::string text = "Cartridge memory map:\n";
    switch (cartridge.wiringMode) {
        case CartridgeWiringMode::SixteenK:
            return text + lo + " (bank " + bank + ")\n" + "  $A000-$BFFF -> Cartridge HI (bank " + bank + ")\n" +
                   kernal;
        case CartridgeWiringMode::Ultimax:
            return text + lo + " (Ultimax bank " + bank + ")\n" +
                   "  $A000-$BFFF -> Open/RAM depending on your PLA implementation\n" +
                   "  $E000-$FFFF -> Cartridge HI (Ultimax bank " + bank + ")\n";
        case CartridgeWiringMode::EightK:
            return text + lo + " (bank " + bank + ")\n" + "  $A000-$BFFF -> RAM/BASIC depending on PLA state\n" +
                   kernal;
        // Any mode without a case above counts as no mapping; wiringName likewise falls back to
        // "None".
        default:
            return text + "  No cartridge mapping active.\n";
    }
}

const char* wiringName(CartridgeWiringMode mode) {
    switch (mode) {
        case CartridgeWiringMode::SixteenK: return "16K";
        case CartridgeWiringMode::Ultimax: return "Ultimax";
        case CartridgeWiringMode::EightK: return "8K";
        default: return "None";
    }
}

// GAME and EXROM are printed as stored, as numbers; unload sets both to true, which then reads as
// 1.
std::string info(const Cartridge& cartridge) {
    std::ostringstream out;
    out << "Cartridge: " << cartridge.mapperName() << " (" << cartridge.romSize / 1024 << " KB)\n"
        << "Wiring mode: " << wiringName(cartridge.wiringMode) << "\n"
        << "GAME=" << int(cartridge.gameLine) << "\n"
        << "EXROM=" << int(cartridge.exromLine) << "\n"
        << "Current bank=" << int(cartridge.currentBank) << "\n";
    return out.str();
}

}  // namespace

std::string CartridgeCommand::summary() const {
    return "cart      - Cartridge commands (info, banks, map, switch, unload)";
}

std::string CartridgeCommand::help() const {
    return
        "cart - Inspect and control the attached cartridge\n"
        "\n"
        "Usage:\n"
        "    cart <subcommand> [args]\n"
        "\n"
        "Subcommands:\n"
        "    info              Show cartridge type, size, wiring mode, GAME/EXROM lines,\n"
        "                      and current bank.\n"
        "    banks             List available CHIP banks and indicate the active one.\n"
        "    map               Show the current cartridge memory mapping.\n"
        "    switch <bank>     Force switch to the given bank number.\n"
        "    unload            Detach the cartridge, reset cartridge lines, and warm reset.\n"
        "    help              Show this help text.\n"
        "\n"
        "Examples:\n"
        "    cart info         Display cartridge type and wiring mode\n"
        "    cart banks        Show all banks and the current active bank\n"
        "    cart map          Show current cartridge memory map\n"
        "    cart switch 3     Switch to bank 3\n"
        "    cart unload       Remove the cartridge and warm reset\n"
        "\n"
        "Notes:\n"
        "    - Most subcommands require a cartridge to be loaded.\n"
        "    - Bank switching only works for cartridge types that support banking.\n";
}

void CartridgeCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // Help comes before the backend test, so it works with nothing attached.
    if (args.size() < 2 || isHelpRequest(args[1])) {
        std::cout << help() << "\n";
        return;
    }
    MLMonitorBackend* backend = monitor.backend;
    if (backend == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return;
    }
    // The flag decides whether a cartridge counts as present, not the pointer alone. unload clears
    // that flag, so later subcommands must see no cartridge even if the pointer is still set.
    Cartridge* cartridge = backend->cartridgeFlag() ? backend->cartridge : nullptr;
    const std::string& word = args[1];
    // Handled ahead of the general test for a missing cartridge so that it can give its own
    // message.
    if (word == "unload") {
        if (cartridge == nullptr) {
            std::cout << "No cartridge to unload.\n";
        } else {
            unload(*backend, *cartridge);
        }
    } else if (cartridge == nullptr) {
        // Comes before the remaining words are compared, so without a cartridge even an unknown
        // word gets this answer.
        std::cout << "Error: No cartridge loaded.\n";
    } else if (word == "switch") {
        switchBank(*cartridge, args);
    } else if (word == "banks") {
        std::cout << bankList(*cartridge);
    } else if (word == "map") {
        std::cout << memoryMap(*cartridge);
    } else if (word == "info") {
        std::cout << info(*cartridge);
    } else {
        std::cout << "Unknown cartridge subcommand: " << word << "\nTry: cart help\n";
    }
}

void CartridgeCommand::switchBank(Cartridge& cartridge, const std::vector<std::string>& args) const {
    if (args.size() < 3) {
        std::cout << "Usage: cart switch <bank>\n";
        return;
    }
    int32_t bank = 0;
    // Text that is not a number is reported here, apart from a number that names no usable bank,
    // which is answered below.
    if (!readDecimalInt(args[2], bank)) {
        std::cout << "Error: invalid bank number '" << args[2] << "'.\n";
        return;
    }
    // The range is tested on the 32-bit value before narrowing: 256 would otherwise become bank 0.
    // The && keeps switchBank from being called with a number outside 0 to 255, and a refusal by
    // the cartridge itself ends in the same "Invalid bank" message.
    if (bank >= 0 && bank <= 255 && cartridge.switchBank(uint8_t(bank))) {
        std::cout << "Switched to bank " << bank << ".\n";
    } else {
        std::cout << "Invalid bank: " << bank << ".\n";
    }
}
