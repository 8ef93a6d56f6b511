/*
 * Builds a text report of a CIA's state as labelled lines with aligned values. One entry point
 * brings the chip up to date, then lets each selected section append to a shared string, in a
 * fixed order when all are wanted. The sections read the chip's fields directly instead of going
 * through its register reads, so printing the interrupt flags does not clear them.
 */
#include "board/CIARegisterReport.h"

#include <cstdio>

#include "board/CIA6526.h"
#include "board/CIATimerText.h"

namespace {

const char* yesNo(bool condition) { return condition ? "Yes" : "No"; }

}  // namespace

std::string CIARegisterReport::hexByte(uint8_t value) {
    // Two digits and the terminating NUL fit, since a uint8_t never needs more than two.
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string CIARegisterReport::hexWord(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// Section names must match exactly, case included; an unknown one yields an empty string.
std::string CIARegisterReport::describe(const std::string& section) const {
    // Must come before any section: a quiet chip's counters can lag behind the run loop's clock.
    chip.settleForReading();
    std::string out;
    const bool all = section == "all";
    if (all || section == "port") ports(out);
    if (all || section == "timer") timers(out);
    if (all || section == "tod") timeOfDay(out);
    if (all || section == "icr") interrupts(out);
    if (all || section == "serial") serial(out);
    if (all || section == "mode") mode(out);
    return out;
}

void CIARegisterReport::ports(std::string& out) const {
    out += "\nPort Registers\n\n";
    out += "PORT A (latch)             = $" + hexByte(chip.pra) + "\n";
    out += "PORT A DDR                 = $" + hexByte(chip.ddra) + "\n";
    // Input bits (DDR 0) show as 1 whatever the latch holds: latch $05 with DDR $0F gives $F5. The
    // cast drops the high bits that ~ sets after promotion to int.
    out += "PORT A (effective)         = $" + hexByte(static_cast<uint8_t>(chip.pra | ~chip.ddra)) + "\n";
    out += "PORT B (latch)             = $" + hexByte(chip.prb) + "\n";
    out += "PORT B DDR                 = $" + hexByte(chip.ddrb) + "\n";
    out += "PORT B (effective)         = $" + hexByte(static_cast<uint8_t>(chip.prb | ~chip.ddrb)) + "\n";
}

void CIARegisterReport::timers(std::string& out) const {
    static const char* const kTimerBClock[] = {"PHI2", "CNT", "TimerA", "TimerA+CNT"};
    const CIATimer& a = chip.timerA;
    const CIATimer& b = chip.timerB;
    // Control bits 5 and 6 index timer B's clock name, so $41 gives 2, TimerA. Timer A's source
    // depends on bit 5 alone.
    const CiaTimerView views[] = {
        {"Timer A", a.latch, a.snapshotValid, a.snapshot, a.counter, a.control, (a.control & 0x20) ? "CNT" : "PHI2",
         false},
        {"Timer B", b.latch, b.snapshotValid, b.snapshot, b.counter, b.control, kTimerBClock[(b.control >> 5) & 3],
         false},
    };
    out += "\nTimer Registers\n\n";
    for (const CiaTimerView& t : views) out += ciaTimerLines(t);
}

void CIARegisterReport::timeOfDay(std::string& out) const {
    // Bytes print as stored, without decimal conversion: $59 shows as 59, and tenths take two
    // digits too.
    auto timeHex = [](const TodTime& t) {
        return hexByte(t.hours) + ":" + hexByte(t.minutes) + ":" + hexByte(t.seconds) + "." + hexByte(t.tenths);
    };
    const CIATimeOfDay& tod = chip.timeOfDay;
    out += "\nTOD Registers\n\n";
    out += "Current TOD                = " + timeHex(tod.time) + "\n";
    out += "TOD Alarm                  = " + timeHex(tod.alarm) + "\n";
    out += "TOD Latch                  = " + timeHex(tod.latch) + "\n";
    out += std::string("TOD Alarm Set Mode         = ") + yesNo(tod.alarmWriteSelect) + "\n";
}

void CIARegisterReport::interrupts(std::string& out) const {
    static const char* const kFlagNames[] = {" TA", " TB", " TOD", " SR", " FLAG"};
    const uint8_t flags = chip.interrupts.flags;
    out += "\nInterrupt Registers\n\n";
    out += "Interrupt Status (IFR)     = $" + hexByte(flags) + "  [";
    // Only bits 0-4 have names; the IR latch in bit 7 shows in the hex value alone, so $81 prints
    // as $81 [ TA ].
    for (int bit = 0; bit < 5; ++bit) {
        if (flags & (1u << bit)) out += kFlagNames[bit];
    }
    out += std::string(" ]  Master Pending: ") + yesNo(chip.interruptPending()) + "\n";
    out += "Interrupt Enable (IER)     = $" + hexByte(chip.interrupts.mask) + "\n";
}

void CIARegisterReport::serial(std::string& out) const {
    out += "\nSerial Register\n\n";
    // In input mode shiftIn replaces this byte only on the eighth bit, so a partly received byte
    // does not appear.
    out += "Serial Data Register       = $" + hexByte(chip.serial.sdr) + "\n";
}

void CIARegisterReport::mode(std::string& out) const {
    static const char* const kTimerBSource[] = {"PHI2", "CNT", "Timer A", "Timer A + CNT"};
    out += "\nControl / Clock Sources\n\n";
    out += std::string("Timer A Clock Source       = ") + ((chip.timerA.control & 0x20) ? "CNT" : "PHI2") + "\n";
    out += std::string("Timer B Clock Source       = ") + kTimerBSource[(chip.timerB.control >> 5) & 3] + "\n";
    // This is the input level alone, whereas cntHigh() also counts the chip's own output.
    out += std::string("CNT Line Level             = ") + (chip.serial.cntLevel ? "High" : "Low") + "\n";
}
