/*
 * Turns the processor's last-event records and its state views into text for the monitor. Each
 * function tests the processor pointer, then binds a record or copies a view, and chains labelled
 * lines onto a local Report whose text it returns. An empty record ends its report early with a
 * notice, except in the RTI report, which goes on to look at the interrupt record as well. Nothing
 * is kept here between calls, so the text shows what the processor holds at the moment of the
 * call.
 */
#include "monitor/CpuReports.h"

#include <cstdio>

#include "cpu/CPU.h"
#include "monitor/MonitorArguments.h"

namespace {

// Returned before anything is read through the pointer, so a caller may ask for a report while
// there is no processor. It ends in a line break, as the finished reports do.
const char* kNotAttached = "CPU not attached.\n";

// Builds one report: the title, a dash line as long as it, then labelled lines. A label carries its
// own blanks and "$".
class Report {
public:
    // The dash count comes from the title itself, so "Last JMP" gets eight dashes and a changed
    // title needs no other edit.
    explicit Report(const std::string& title) { text = title + "\n" + std::string(title.size(), '-') + "\n"; }
    // Returns the object so that calls can be chained. The value follows the label directly, so
    // the columns line up only while the labels of one report are padded to the same width.
    Report& line(const std::string& label, const std::string& value) {
        text += label + value + "\n";
        return *this;
    }
    Report& hex2(const std::string& label, uint8_t value) { return line(label, hexByteText(value)); }
    Report& hex4(const std::string& label, uint16_t value) { return line(label, hexWordText(value)); }
    // Taking long long lets a 32-bit unsigned count and a negative value both print unchanged.
    Report& number(const std::string& label, long long value) { return line(label, std::to_string(value)); }
    // Adds no line break of its own; the caller supplies it. Headings inside a report also use
    // this to put a blank line before themselves.
    Report& raw(const std::string& more) {
        text += more;
        return *this;
    }
    std::string text;
};

const char* yesNo(bool on) { return on ? "yes" : "no"; }
const char* setClear(bool on) { return on ? "set" : "clear"; }
const char* setNotSet(bool on) { return on ? "set" : "not set"; }
const char* oneZero(bool on) { return on ? "1" : "0"; }
const char* baText(bool high) { return high ? "high / released" : "low / CPU wait"; }
const char* aecText(bool high) { return high ? "high / CPU bus enabled" : "low / VIC owns bus"; }
// Writes the "$" of the second byte only, because the label already ends in the first one: 0x12
// and 0x34 after "Pushed high/low:$" give "$12 / $34".
std::string bytePair(uint8_t first, uint8_t second) { return hexByteText(first) + " / $" + hexByteText(second); }
std::string oldNewI(bool oldI, bool newI) { return std::string(oneZero(oldI)) + " -> " + oneZero(newI); }

// Bits 7..0 of the status register as N V - B D I Z C, "." for a clear bit.
std::string statusLetters(uint8_t sr) {
    // Indexed by 7 - bit, so the order must stay that of the register from bit 7 down.
    static const char kLetters[] = "NV-BDIZC";
    std::string out;
    for (int bit = 7; bit >= 0; --bit) {
        const char letter = kLetters[7 - bit];
        // Bit 5 has no flag behind it and shows "-" whether set or clear. For example $24 has bits
        // 5 and 2 set and gives "..-..I..".
        out += bit == 5 ? '-' : ((sr >> bit) & 1 ? letter : '.');
    }
    return out;
}

// The numbers must match those the processor stores in its indirect addressing record.
// printLastAddressing also tests for 3 directly, so renumbering has to reach that line too.
const char* addressingModeName(uint8_t mode) {
    switch (mode) {
        case 1: return "($nn,X)";
        case 2: return "($nn),Y";
        case 3: return "($nn),Y read";
        default: return "None";
    }
}

// Kind 0 means that no entry is recorded and falls to the default; printLastInterrupt and
// printLastRTI test for that 0 themselves.
const char* interruptKindName(uint8_t kind) {
    switch (kind) {
        case 1: return "IRQ";
        case 2: return "NMI";
        case 3: return "BRK";
        default: return "None";
    }
}

// Tells whether the recorded RTI can belong to the latest interrupt entry by comparing the cycle
// counts of the two: an RTI at 1000 with an entry at 1200 is stale, as that handler has not
// returned yet. The texts carry their own line break because the caller adds them through raw().
const char* rtiFreshness(uint32_t rtiCycles, uint32_t interruptCycles) {
    if (rtiCycles < interruptCycles) return "STALE - RTI occurred before last interrupt entry\n";
    if (rtiCycles == interruptCycles) return "same cycle as last interrupt entry\n";
    return "fresh - RTI occurred after last interrupt entry\n";
}

}  // namespace

std::string printLastAddressing(const CPU* cpu) {
    if (cpu == nullptr) return kNotAttached;
    const auto& r = cpu->records.lastIndirect;
    Report report("Last Addressing Mode");
    // Without this test the zeros or leftovers of an unused record would read like a real access.
    if (!r.valid) return report.raw("No indirect addressing mode has been recorded yet.\n").text;
    report.line("Mode:           ", addressingModeName(r.mode))
        .hex4("Operand PC:     $", r.operandPC)
        .hex2("ZP operand:     $", r.zpOperand)
        .hex2("Index value:    $", r.indexValue)
        .hex2("Indexed ZP:     $", r.indexedZP)
        .line("Pointer low:    $", hexByteText(r.pointerLowAddress) + " -> $" + hexByteText(r.pointerLow))
        .line("Pointer high:   $", hexByteText(r.pointerHighAddress) + " -> $" + hexByteText(r.pointerHigh))
        .hex4("Base address:   $", r.baseAddress)
        .hex4("Effective addr: $", r.effectiveAddress)
        .line("Page crossed:   ", yesNo(r.pageCrossed));
    // The line is written in both cases, so the report keeps its shape and "none" is told apart
    // from a dummy read at $0000.
    if (r.dummyRead) {
        report.hex4("Dummy read:     $", r.dummyAddress);
    } else {
        report.raw("Dummy read:     none\n");
    }
    // A zero is printed only for mode 3; in the other modes a missing line means that the recorded
    // value is 0. Dropping the mode test would hide a genuine zero read by "($nn),Y read".
    if (r.valueRead != 0 || r.mode == 3) report.hex2("Value read:     $", r.valueRead);
    return report.number("Total cycles:   ", r.totalCycles).text;
}

std::string printLastBranch(const CPU* cpu) {
    if (cpu == nullptr) return kNotAttached;
    // This record comes from a call, unlike the others, which are plain members. Binding it to a
    // const reference works whether the call returns a reference or a temporary.
    const auto& r = cpu->records.lastBranch();
    Report report("Last Branch");
    if (!r.valid) return report.raw("No branch has been recorded yet.\n").text;
    // A null mnemonic is replaced by empty text further down the chain, since building a
    // std::string from a null pointer is undefined.
    report.hex4("Opcode PC:      $", r.opcodePC)
        .hex2("Opcode:         $", r.opcode)
        .line("Mnemonic:       ", r.mnemonic != nullptr ? r.mnemonic : "")
        .line("Condition:      ", r.condition ? "true" : "false")
        .line("Taken:          ", yesNo(r.taken))
        .number("Offset:         ", r.offset)
        .hex4("Operand PC:     $", r.operandPC)
        .hex4("Old PC:         $", r.oldPC)
        .hex4("New PC:         $", r.newPC)
        .line("Page crossed:   ", yesNo(r.pageCrossed));
    // On the 6502 a taken branch costs one cycle more than an untaken one, and the processor
    // spends it on a read whose result is dropped. That address has a meaning only when the branch
    // was taken.
    if (r.taken) {
        report.hex4("Taken dummy:    $", r.takenDummyAddress);
    } else {
        report.raw("Taken dummy:    none\n");
    }
    // Crossing a page costs a further cycle with a dropped read of its own, so this address is
    // shown under its own condition and not under the taken test.
    if (r.pageCrossed) {
        report.hex4("Page dummy:     $", r.pageDummyAddress);
    } else {
        report.raw("Page dummy:     none\n");
    }
    return report.number("Extra cycles:   ", r.extraCycles).number("Total cycles:   ", r.totalCycles).text;
}

std::string printLastInterrupt(const CPU* cpu) {
    if (cpu == nullptr) return kNotAttached;
    const auto& r = cpu->records.lastInterrupt;
    Report report("Last Interrupt Entry");
    // Written before the empty test, so a report without an entry still shows "Type: None" above
    // its notice.
    report.line("Type:          ", interruptKindName(r.kind));
    // This record is tested by its kind and not by a valid flag; 0 is the empty state.
    if (r.kind == 0) return report.raw("No interrupt entry has been recorded yet.\n").text;
    return report.hex4("Accepted PC:   $", r.acceptedPC)
        .hex4("Pushed return: $", r.pushedReturn)
        .hex2("Pushed SR:     $", r.pushedSR)
        .hex4("Vector addr:   $", r.vectorAddress)
        .hex4("Vector target: $", r.vectorTarget)
        .number("Total cycles:  ", r.totalCycles)
        .hex2("SP before:     $", r.spBefore)
        .hex2("SP after:      $", r.spAfter)
        .text;
}

std::string printLastJMP(const CPU* cpu) {
    if (cpu == nullptr) return kNotAttached;
    const auto& r = cpu->records.lastJmp;
    Report report("Last JMP");
    if (!r.valid) return report.raw("No JMP has been recorded yet.\n").text;
    report.hex4("JMP opcode PC:  $", r.opcodePC)
        .hex2("Opcode:         $", r.opcode)
        .line("Mode:           ", r.indirect ? "indirect" : "absolute")
        .hex4("Operand addr:   $", r.operandAddress);
    // An indirect jump fetches its target through a pointer, so both read addresses are shown. The
    // NMOS 6502 does not carry into the pointer's high byte: JMP ($12FF) takes the low byte from
    // $12FF and the high byte from $1200, which is what the page bug line is about. An absolute
    // jump has no pointer, so only its two target bytes are listed.
    if (r.indirect) {
        report.hex4("Pointer addr:   $", r.pointerAddress)
            .hex4("Low read addr:  $", r.lowReadAddress)
            .hex4("High read addr: $", r.highReadAddress)
            .line("Low/high bytes: $", bytePair(r.targetLow, r.targetHigh))
            .line("Page bug:       ", yesNo(r.pageBug));
    } else {
        report.line("Target low/high:$", bytePair(r.targetLow, r.targetHigh));
    }
    return report.hex4("Final PC:       $", r.finalPC).number("Total cycles:   ", r.totalCycles).text;
}

std::string printLastJSR(const CPU* cpu) {
    if (cpu == nullptr) return kNotAttached;
    const auto& r = cpu->records.lastJsr;
    Report report("Last JSR Stack Push");
    if (!r.valid) return report.raw("No JSR has been recorded yet.\n").text;
    // JSR pushes the address of its own last byte, high byte first: at $C000 it pushes $C002, and
    // SP drops by two. Hence the high/low order here against low/high in the RTS report.
    return report.hex4("JSR opcode PC:  $", r.opcodePC)
        .hex4("Target PC:      $", r.target)
        .hex4("Pushed return:  $", r.pushedReturn)
        .line("Pushed high/low:$", bytePair(r.pushedHigh, r.pushedLow))
        .hex2("SP before:      $", r.spBefore)
        .hex2("SP after:       $", r.spAfter)
        .number("Total cycles:   ", r.totalCycles)
        .text;
}

std::string printLastRTS(const CPU* cpu) {
    if (cpu == nullptr) return kNotAttached;
    const auto& r = cpu->records.lastRts;
    Report report("Last RTS Stack Pull");
    if (!r.valid) return report.raw("No RTS has been recorded yet.\n").text;
    // RTS pulls the low byte first and adds one to the result, so a pulled $C002 continues at
    // $C003. Both addresses are shown to make that step visible.
    return report.hex4("RTS opcode PC:  $", r.opcodePC)
        .hex4("Pulled return:  $", r.pulledReturn)
        .hex4("Final PC:       $", r.finalPC)
        .line("Pulled low/high:$", bytePair(r.pulledLow, r.pulledHigh))
        .hex2("SP before:      $", r.spBefore)
        .hex2("SP after:       $", r.spAfter)
        .number("Total cycles:   ", r.totalCycles)
        .text;
}

std::string printLastRTI(const CPU* cpu) {
    if (cpu == nullptr) return kNotAttached;
    const auto& r = cpu->records.lastRti;
    // The interrupt record is needed beside the RTI record for the comparison at the end of the
    // report.
    const auto& entry = cpu->records.lastInterrupt;
    Report report("Last RTI Return");
    // No early return here: the comparison below is still wanted when an interrupt was entered and
    // no RTI has followed.
    if (!r.valid) {
        report.raw("No RTI has been recorded yet.\n");
    } else {
        // Pulled and final SR are separate lines because bits 4 and 5 of the pulled byte are not
        // flags held in the 6502's status register.
        report.hex4("RTI opcode PC:  $", r.opcodePC)
            .hex2("Pulled SR:      $", r.pulledSR)
            .hex2("Final SR:       $", r.finalSR)
            .line("Pulled PCL/PCH: $", bytePair(r.pulledLow, r.pulledHigh))
            .hex4("Return PC:      $", r.returnPC)
            .hex2("SP before:      $", r.spBefore)
            .hex2("SP after:       $", r.spAfter)
            .line("I old/new:      ", oldNewI(r.oldI, r.newI))
            .line("IRQ suppress:   ", setNotSet(r.irqSuppress))
            .number("Total cycles:   ", r.totalCycles);
    }
    // With no interrupt entry recorded there is nothing to compare with, and the line is left out.
    // The validity test inside keeps the cycle count of an empty RTI record from being judged as
    // stale.
    if (entry.kind != 0) {
        report.raw(std::string("Compared to intr: ") +
                   (r.valid ? rtiFreshness(r.totalCycles, entry.totalCycles)
                            : "no RTI recorded after last interrupt entry\n"));
    }
    return report.text;
}

std::string printLastPHA(const CPU* cpu) {
    if (cpu == nullptr) return kNotAttached;
    const auto& r = cpu->records.lastPha;
    Report report("Last PHA Stack Push");
    if (!r.valid) return report.raw("No PHA has been recorded yet.\n").text;
    // A push stores at the old SP and then counts down, so SP $FD before gives $FC after, with the
    // byte at $01FD.
    return report.hex4("PHA opcode PC:  $", r.opcodePC)
        .hex2("Pushed A:       $", r.pushedA)
        .hex2("SP before:      $", r.spBefore)
        .hex2("SP after:       $", r.spAfter)
        .number("Total cycles:   ", r.totalCycles)
        .text;
}

std::string printLastPHP(const CPU* cpu) {
    if (cpu == nullptr) return kNotAttached;
    const auto& r = cpu->records.lastPhp;
    Report report("Last PHP Status Push");
    if (!r.valid) return report.raw("No PHP has been recorded yet.\n").text;
    // PHP pushes the status with bits 4 and 5 set, so an internal $24 goes to the stack as $34;
    // the two lines show both sides of that.
    return report.hex4("PHP opcode PC:  $", r.opcodePC)
        .hex2("Internal SR:    $", r.internalSR)
        .hex2("Pushed SR:      $", r.pushedSR)
        .hex2("SP before:      $", r.spBefore)
        .hex2("SP after:       $", r.spAfter)
        .number("Total cycles:   ", r.totalCycles)
        .text;
}

std::string printLastPLA(const CPU* cpu) {
    if (cpu == nullptr) return kNotAttached;
    const auto& r = cpu->records.lastPla;
    Report report("Last PLA Stack Pull");
    if (!r.valid) return report.raw("No PLA has been recorded yet.\n").text;
    // PLA sets Z and N from the byte it loads, so the flags can be checked against the final A:
    // $00 goes with Z set, and $80 or above with N set.
    return report.hex4("PLA opcode PC:  $", r.opcodePC)
        .hex2("Pulled A:       $", r.pulledA)
        .hex2("Final A:        $", r.finalA)
        .line("Z flag:         ", setClear(r.zFlag))
        .line("N flag:         ", setClear(r.nFlag))
        .hex2("SP before:      $", r.spBefore)
        .hex2("SP after:       $", r.spAfter)
        .number("Total cycles:   ", r.totalCycles)
        .text;
}

std::string printLastPLP(const CPU* cpu) {
    if (cpu == nullptr) return kNotAttached;
    const auto& r = cpu->records.lastPlp;
    Report report("Last PLP Status Restore");
    if (!r.valid) return report.raw("No PLP has been recorded yet.\n").text;
    return report.hex4("PLP opcode PC:  $", r.opcodePC)
        .hex2("Pulled SR:      $", r.pulledSR)
        .hex2("Final SR:       $", r.finalSR)
        .hex2("SP before:      $", r.spBefore)
        .hex2("SP after:       $", r.spAfter)
        .line("I old/new:      ", oldNewI(r.oldI, r.newI))
        .line("IRQ suppress:   ", setNotSet(r.irqSuppress))
        .number("Total cycles:   ", r.totalCycles)
        .text;
}

std::string printCpuIrqState(const CPU* cpu) {
    if (cpu == nullptr) return kNotAttached;
    // A single copy of the registers feeds the whole report, so its lines belong to the same
    // moment.
    const CpuRegisterView v = cpu->registerView();
    // The chain runs on a temporary Report that lives until the end of the full expression; the
    // text is copied out before it goes. Keeping a reference to the chain's result would leave it
    // dangling.
    return Report("CPU IRQ/NMI State")
        .hex4("PC:              $", v.pc)
        .line("SR:              $", hexByteText(v.sr) + "  " + statusLetters(v.sr))
        .line("I flag:          ", setClear(v.iFlag))
        .line("IRQ line:        ", v.irqLineActive ? "active" : "inactive")
        .line("NMI line:        ", v.nmiLine ? "high" : "low")
        .line("NMI pending:     ", yesNo(v.nmiPending))
        .line("IRQ suppress:    ", yesNo(v.irqSuppress))
        .line("RDY/BA line:     ", baText(v.baHigh))
        .line("AEC line:        ", aecText(v.aecHigh))
        .line("SO level:        ", v.soLine ? "high" : "low")
        .number("Cycles left:     ", v.cyclesLeft)
        .number("Total cycles:    ", v.totalCycles)
        .raw("\nLast instruction:\n")
        .hex4("PC:              $", v.instructionPC)
        .hex2("Opcode:          $", v.opcode)
        .text;
}

std::string printCpuCycles(const CPU* cpu) {
    if (cpu == nullptr) return kNotAttached;
    const CpuTimingView v = cpu->timingView();
    // Takes long long so that one helper serves both the cycle counts and the raster position.
    const auto pair = [](long long a, long long b) { return std::to_string(a) + " / " + std::to_string(b); };
    // The mode line tests for PAL alone, so any other video mode value prints as NTSC.
    return Report("CPU Cycle State")
        .number("Total cycles:       ", v.totalCycles)
        .number("Cycles remaining:   ", v.cyclesLeft)
        .line("Between instr:      ", yesNo(v.atBoundary))
        .line("RDY/BA line:        ", baText(v.baHigh))
        .line("AEC line:           ", aecText(v.aecHigh))
        .line("Halted/JAM:         ", yesNo(v.halted))
        .raw("\nVideo timing:\n")
        .line("  Mode:             ", v.videoMode == VideoMode::PAL ? "PAL" : "NTSC")
        .line("  Frame cycles:     ", pair(v.cycleInFrame, v.cyclesPerFrame))
        .line("  Raster/Dot:       ", pair(int32_t(v.rasterLine), int32_t(v.rasterDot)))
        .raw("\nLast instruction:\n")
        .hex4("PC:                 $", v.instructionPC)
        .hex2("Opcode:             $", v.opcode)
        .raw("\nBus cycle:\n")
        .line("  Active:           ", yesNo(v.busActive))
        .line("  Type:             ", busAccessTypeName(v.busType))
        .hex4("  Address:          $", v.busAddress)
        .hex2("  Value:            $", v.busData)
        .text;
}

std::string printLastInstruction(const CPU* cpu) {
    if (cpu == nullptr) return kNotAttached;
    // Uses the same view as printCpuCycles, so the two reports agree when taken at the same
    // moment.
    const CpuTimingView v = cpu->timingView();
    return Report("Last CPU Instruction")
        .hex4("PC:          $", v.instructionPC)
        .hex2("Opcode:      $", v.opcode)
        .number("Cycles left: ", v.cyclesLeft)
        .line("Raster/Dot:  ", std::to_string(int32_t(v.rasterLine)) + " / " + std::to_string(int32_t(v.rasterDot)))
        .text;
}

std::string printCpuStack(const CPU* cpu, int count) {
    if (cpu == nullptr) return kNotAttached;
    // The upper limit is the size of the stack page; beyond 256 entries the addresses would only
    // repeat. So -1 shows 16 entries and 300 shows 256.
    const int shown = count <= 0 ? 16 : (count > 256 ? 256 : count);
    const uint8_t sp = cpu->sp;
    Report report("CPU Stack");
    // SP points at the next free byte, so the next pull comes from one above it. The mask keeps
    // the sum in page 1: SP $FF gives $0100, not $0200.
    report.hex2("SP:              $", sp)
        .hex4("Next pop addr:   $", uint16_t(0x0100 + ((sp + 1) & 0xFF)))
        .raw("Count:           " + std::to_string(shown) + "\n\n")
        .raw("Pop#  Addr   Value\n");
    // Entry 0 is the byte pulled next, and later entries lie deeper. The 6502 keeps no stack
    // depth, so the list runs on past what a program has pushed.
    for (int i = 0; i < shown; ++i) {
        // Wraps within the page as SP does: with SP $FB, entry 0 is $01FC, entry 3 is $01FF and
        // entry 4 is $0100.
        const auto address = uint16_t(0x0100 + ((sp + 1 + i) & 0xFF));
        char index[16];
        std::snprintf(index, sizeof index, "%4d", i);
        report.raw(std::string(index) + "  $" + hexWordText(address) + "  $" + hexByteText(cpu->readBus(address)) +
                   "\n");
    }
    return report.text;
}
