/*
 * Routes the words after "cpu" to reports, switches and setters. execute first looks the word up
 * in a table of print functions and then tries the words that need handling of their own. The
 * reports and the stack listing take the processor pointer even when it is null, whereas jam and
 * setPC take the backend by reference and test its processor themselves. Changes to the JAM mode
 * and the program counter go through the backend; the two switches are written straight into the
 * processor.
 */
#include "monitor/CPUCommand.h"

#include <climits>
#include <iostream>
#include <map>

#include "cpu/CPU.h"
#include "monitor/CpuReports.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

namespace {

const char* kNotAttached = "CPU not attached\n";

// The report subcommands and their printers.
const std::map<std::string, std::string (*)(const CPU*)>& reports() {
    // Aliases are separate rows with the same function, and a new report needs only a row here.
    // Since execute searches this table first, a row named like one of its other subcommands, such
    // as "stack", would hide that subcommand.
    static const std::map<std::string, std::string (*)(const CPU*)> table = {
        {"addr", printLastAddressing},  {"address", printLastAddressing}, {"branch", printLastBranch},
        {"br", printLastBranch},        {"cycles", printCpuCycles},       {"intr", printLastInterrupt},
        {"interrupt", printLastInterrupt}, {"irq", printCpuIrqState},     {"jmp", printLastJMP},
        {"jsr", printLastJSR},          {"last", printLastInstruction},   {"pha", printLastPHA},
        {"php", printLastPHP},          {"pla", printLastPLA},            {"plp", printLastPLP},
        {"rti", printLastRTI},          {"rts", printLastRTS},
    };
    return table;
}

// PC, A, X, Y, SP and P from the packed register word; bits 7..0 of P after "NV-BDIZC=".
std::string registerLine(const CPU* cpu) {
    // PC fills bits 0 to 15 of the packed word, followed by one byte each for A, X, Y, SP and P
    // from bits 16, 24, 32, 40 and 48. With no processor the word is 0 and every register prints
    // as zero.
    const uint64_t packed = cpu != nullptr ? cpu->packedRegisters() : 0;
    const auto byteAt = [packed](int shift) { return uint8_t(packed >> shift); };
    const uint8_t sr = byteAt(48);
    std::string flags;
    for (int bit = 7; bit >= 0; --bit) flags += bit == 5 ? '-' : ((sr >> bit) & 1 ? '1' : '0');
    return "PC=$" + hexWordText(uint16_t(packed)) + "  A=$" + hexByteText(byteAt(16)) + "  X=$" +
           hexByteText(byteAt(24)) + "  Y=$" + hexByteText(byteAt(32)) + "  SP=$" + hexByteText(byteAt(40)) +
           "  P=$" + hexByteText(sr) + "  (NV-BDIZC=" + flags + ")\n";
}

}  // namespace

std::string CPUCommand::jamHelp() const {
    return
        "cpu jam [mode]\n"
        "\n"
        "Usage:\n"
        "    cpu jam           Show the current JAM handling mode\n"
        "    cpu jam freeze    Freeze PC when a JAM/KIL is encountered\n"
        "    cpu jam halt      Halt CPU execution on JAM/KIL\n"
        "    cpu jam nop       Treat JAM/KIL as a 2-byte NOP\n"
        "\n"
        "Description:\n"
        "    Controls how the emulator reacts when encountering\n"
        "    undocumented KIL/JAM opcodes. By default the processor\n"
        "    halts until a reset, as the chip does; freeze and nop\n"
        "    are for programs that relied on other handling.\n";
}

void CPUCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() < 2) {
        std::cout << help() << "\n";
        return;
    }
    const std::string& word = args[1];
    if (isHelpRequest(word)) {
        std::cout << "Usage:\n" << help() << "\n";
        return;
    }
    MLMonitorBackend* backend = monitor.backend;
    // Null if either the backend or its processor is absent, so the functions given cpu have one
    // case to test.
    CPU* cpu = backend != nullptr ? backend->cpu : nullptr;
    const auto report = reports().find(word);
    if (report != reports().end()) {
        std::cout << report->second(cpu);
    } else if (word == "regs") {
        std::cout << registerLine(cpu);
    } else if (word == "busarb") {
        switchFlag(cpu, args, &CPU::busStallChecks, "CPU BUS Arbitration ");
    } else if (word == "micro") {
        switchFlag(cpu, args, &CPU::microOpMode, "Micro Op ");
    } else if (word == "stack") {
        stack(cpu, args);
    } else if ((word == "jam" || word == "pc") && backend == nullptr) {
        // This has to be settled before the next two branches, which dereference backend.
        std::cout << kNotAttached;
    } else if (word == "jam") {
        jam(*backend, args);
    } else if (word == "pc") {
        setPC(*backend, args);
    } else {
        std::cout << "Unknown cpu subcommand: " << word << "\n" << help() << "\n";
    }
}

// "busarb" and "micro": status (also with no word), on or off; the micro status is the processor's
// own report.
void CPUCommand::switchFlag(CPU* cpu, const std::vector<std::string>& args, bool CPU::*flag,
                            const char* label) const {
    // The pointer to member lets one function serve both switches. The action is validated before
    // the processor is tested, so a mistyped word gets the help even when no processor is
    // attached.
    const std::string action = args.size() > 2 ? args[2] : "status";
    if (action != "status" && action != "on" && action != "off") {
        std::cout << help();
        return;
    }
    if (cpu == nullptr) {
        std::cout << kNotAttached;
        return;
    }
    // Only the micro-op status has a report of its own; "busarb status" goes on to the label line
    // below.
    if (action == "status" && flag == &CPU::microOpMode) {
        std::cout << cpu->engine.describe(*cpu);
        return;
    }
    // "status" leaves the flag alone, and the next line prints whatever value the flag then holds,
    // so a query and a change share one output.
    if (action != "status") cpu->*flag = action == "on";
    std::cout << label << (cpu->*flag ? "enabled\n" : "disabled\n");
}

void CPUCommand::jam(MLMonitorBackend& backend, const std::vector<std::string>& args) const {
    if (args.size() < 3) {
        if (backend.cpu == nullptr) {
            std::cout << kNotAttached;
        } else {
            std::cout << "The current Jam mode is: " << backend.jamModeName() << "\n";
        }
        return;
    }
    const std::string& mode = args[2];
    if (isHelpRequest(mode)) {
        std::cout << jamHelp();
        return;
    }
    // This table is also the list of accepted modes: a word missing here never reaches setJamMode.
    // A new mode needs a row here as well as support in the backend.
    static const std::map<std::string, const char*> confirmations = {
        {"freeze", "Updated Jam mode to FreezePC\n"},
        {"halt", "Updated Jam mode to Halt.\n"},
        {"nop", "Updated Jam mode to NopCompat\n"},
    };
    const auto found = confirmations.find(mode);
    if (found == confirmations.end()) {
        std::cout << "Invalid JAM mode: " << mode << "\n" << jamHelp();
        return;
    }
    if (backend.cpu == nullptr) {
        std::cout << kNotAttached;
        return;
    }
    backend.setJamMode(mode);
    std::cout << found->second;
}

void CPUCommand::setPC(MLMonitorBackend& backend, const std::vector<std::string>& args) const {
    if (args.size() < 3) {
        std::cout << "Usage: cpu pc <addr>\n";
        return;
    }
    uint32_t address = 0;
    try {
        address = parseAddress(args[2]);
    } catch (const std::exception&) {
        std::cout << "Bad address: " << args[2] << "\n";
        return;
    }
    if (backend.cpu == nullptr) {
        std::cout << kNotAttached;
        return;
    }
    backend.setPC(uint16_t(address));
    // Prints the program counter read back from the processor, not the typed address. The null
    // test above is what makes this access valid.
    std::cout << "PC set to $" << hexWordText(backend.cpu->pc) << "\n";
}

void CPUCommand::stack(const CPU* cpu, const std::vector<std::string>& args) const {
    // 16 applies only when no count is typed; a word that does not parse ends the command instead
    // of falling back to it.
    int32_t count = 16;
    if (args.size() > 2 && !readDecimalInt(args[2], count)) {
        std::cout << "Invalid count: " << args[2] << ". Usage: cpu stack [count]\n";
        return;
    }
    std::cout << printCpuStack(cpu, count);
}
