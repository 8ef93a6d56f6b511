#include "monitor/IRQCommand.h"

#include <iostream>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"
#include "video/Vic.h"

namespace {

// Bit 2 of the 6502 status register; while it is set, maskable interrupts are ignored, but NMI is
// not.
constexpr uint8_t kIFlag = 0x04;

// Cuts both registers to the chip's source bits, then calls the output asserted only if one source
// is both enabled and pending. Enable $01 with flags $02 gives "clear", since the two share no
// bit; enable $03 with flags $02 gives "asserted".
std::string sourceLine(const char* label, uint8_t enable, uint8_t flags, uint8_t bits, const char* output) {
    enable &= bits;
    flags &= bits;
    return std::string(label) + "IER=$" + hexByteText(enable) + " IFR=$" + hexByteText(flags) + " " + output + "=" +
           ((enable & flags) != 0 ? "asserted" : "clear") + "\n";
}

// Each CIA class is reached by its own name (the chips share no interface in every build).
template <class Chip>
std::string ciaLine(const char* label, const Chip* cia, const char* output) {
    // A chip that is not attached reads as zero in both registers and so prints as clear. 0x1F
    // keeps the five interrupt sources of a CIA and drops the upper bits.
    return sourceLine(label, cia != nullptr ? cia->interruptMask() : 0, cia != nullptr ? cia->interruptFlags() : 0, 0x1F, output);
}

// Answers true even without a chip: the request was understood, so the status block still follows
// the message. A mask of $FF is cut to $1F before it is set and echoed.
template <class Chip>
bool setCiaMask(const char* chipName, Chip* cia, unsigned mask) {
    if (cia == nullptr) {
        std::cout << chipName << " not attached\n";
        return true;
    }
    cia->setInterruptMask(uint8_t(mask & 0x1F));
    std::cout << chipName << " IER <= $" << hexByteText(uint8_t(mask & 0x1F)) << "\n";
    return true;
}

}  // namespace

std::string IRQCommand::help() const {
    return
        "irq status     - Display current status of IRQ/NMI sources.\n"
        "irq on|force   - Force a monitor-generated IRQ source active until clear/restore.\n"
        "irq off        - Disable interrupt sources and clear pending interrupts.\n"
        "irq clear      - Acknowledge/clear pending interrupts without changing masks.\n"
        "irq restore    - Restore IRQ enables from snapshot and clear monitor-forced IRQ.\n"
        "irq vic <m>    - Set VIC $D01A to mask m. Bits: 0=raster,1=spr-bg,2=spr-spr,3=lightpen.\n"
        "irq cia1 <m>   - Enable CIA1 IER bits m (0..31). Monitor remembers what it sets.\n"
        "irq cia2 <m>   - Enable CIA2 IER bits m (0..31). CIA2 drives NMI.\n"
        "irq sei        - Set CPU I flag immediately.\n"
        "irq cli        - Clear CPU I flag immediately.\n";
}

// Each pointer is checked separately, because a backend can be present while a chip is not. A null
// backend yields zeros and an inactive line instead of an error.
std::string IRQCommand::interruptStatus(const MLMonitorBackend* backend) {
    const Vic* vic = backend != nullptr ? backend->vic : nullptr;
    const CPU* cpu = backend != nullptr ? backend->cpu : nullptr;
    const IRQLine* line = backend != nullptr ? backend->irqLine : nullptr;
    std::string text = sourceLine("VIC : ", vic != nullptr ? vic->interrupts.enabled() : 0,
                                  vic != nullptr ? vic->interrupts.pending() : 0, 0x0F, "IRQ");
    text += ciaLine("CIA1: ", backend != nullptr ? backend->cia1 : nullptr, "IRQ");
    text += ciaLine("CIA2: ", backend != nullptr ? backend->cia2 : nullptr, "NMI");
    text += std::string("IRQ : line=") + (line != nullptr && line->active ? "active" : "inactive") + "\n";
    // Without a processor there is no status register to decode, so the block ends with this line
    // instead.
    if (cpu == nullptr) return text + "CPU : not attached\n";
    const bool disabled = (cpu->sr & kIFlag) != 0;
    return text + "CPU : SR=$" + hexByteText(cpu->sr) + " I=" + (disabled ? "1" : "0") + " (" +
           (disabled ? "disabled" : "enabled") + ")\n";
}

void IRQCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    MLMonitorBackend* backend = monitor.backend;
    if (args.size() < 2) {
        std::cout << interruptStatus(backend) << summary() << "\n";
        return;
    }
    const std::string& word = args[1];
    if (isHelpRequest(word)) {
        std::cout << help();
        return;
    }
    // These words are taken before the null check on the backend, because setMask accepts a null
    // backend and names the missing chip. "status" has an empty branch for the same reason: it
    // needs only the block printed at the end.
    if (word == "vic" || word == "cia1" || word == "cia2") {
        if (!setMask(backend, args)) return;
    } else if (word == "status") {
    } else if (backend == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return;
    } else if (word == "on" || word == "force") {
        backend->forceMonitorIrq();
        std::cout << "Monitor IRQ source forced active.\n"
                     "WARNING: This will cause an IRQ storm if you resume execution.\n"
                     "Use 'irq clear' or 'irq restore' before returning to BASIC.\n";
    } else if (word == "off") {
        backend->disableInterruptSources();
        std::cout << "Interrupt sources disabled and pending cleared.\n";
    } else if (word == "clear") {
        backend->clearPendingInterrupts();
        std::cout << "Pending interrupts cleared.\n";
    } else if (word == "restore") {
        // Without an earlier "irq off" there is nothing to put back; the forced source is still released.
        std::cout << (backend->restoreInterruptMasks()
                          ? "IRQ masks restored from snapshot.\n"
                          : "No IRQ mask snapshot to restore (use 'irq off' first); monitor IRQ source released.\n");
    } else if ((word == "sei" || word == "cli") && backend->cpu == nullptr) {
        std::cout << "CPU not attached\n";
    } else if (word == "sei") {
        // The processor is known to be present here: the branch before this one takes both "sei"
        // and "cli" when it is null.
        backend->cpu->setFlagTo(kIFlag, true);
        std::cout << "CPU: SEI (I=1). Maskable IRQs disabled.\n";
    } else if (word == "cli") {
        backend->cpu->setFlagTo(kIFlag, false);
        backend->cpu->irqSuppress = true;  // as a real CLI: the next interrupt check is skipped once
        std::cout << "CPU: CLI (I=0). Maskable IRQs enabled.\n";
    } else {
        // An unknown word gets the help text and returns, so no status block follows it.
        std::cout << help() << "\n";
        return;
    }
    std::cout << interruptStatus(backend);
}

bool IRQCommand::setMask(MLMonitorBackend* backend, const std::vector<std::string>& args) const {
    if (args.size() < 3) {
        std::cout << "Missing <mask>. Usage: " << summary() << "\n";
        return false;
    }
    uint32_t mask = 0;
    try {
        // The mask is parsed before any chip is looked up, so a malformed number is reported even
        // when the chip is missing.
        mask = parseAddress(args[2]);
    } catch (const std::exception&) {
        std::cout << "Bad mask: " << args[2] << "\n";
        return false;
    }
    const std::string& word = args[1];
    if (word == "vic") {
        Vic* vic = backend != nullptr ? backend->vic : nullptr;
        if (vic == nullptr) {
            std::cout << "VIC not attached\n";
            return true;
        }
        // The VIC has four interrupt sources, so $1F is stored and echoed as $0F.
        vic->setInterruptEnable(mask & 0x0F);
        std::cout << "VIC  IER <= $" << hexByteText(uint8_t(mask & 0x0F)) << "\n";
        return true;
    }
    if (word == "cia1") return setCiaMask("CIA1", backend != nullptr ? backend->cia1 : nullptr, mask);
    // Needs no test of its own, since execute passes on only "vic", "cia1" and "cia2".
    return setCiaMask("CIA2", backend != nullptr ? backend->cia2 : nullptr, mask);
}
