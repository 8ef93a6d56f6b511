#include "iec/DriveVIA6522.h"

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

void DriveVIA6522::attach(Peripheral* owner, int viaRole) {
    drive = owner;
    role = viaRole;
    onAttached();
}

ViaRegisterView DriveVIA6522::registerView() const {
    ViaRegisterView view;
    for (size_t i = 0; i < 16; ++i) view.registers[i] = &registers[i];
    return view;
}

ViaTimerView DriveVIA6522::timerView() const {
    return {t1Counter, t1Latch, t1Running, t1LoadDelay, t1ReloadPending, t1Fired, auxFlag,
            t2Counter, t2Latch, t2Running, t2LoadDelay, t2Fired, t2LatchLow};
}

void DriveVIA6522::reset() {
    portBPins = 0xFF;
    portAPins = 0xFF;
    t1Counter = t1Latch = 0;
    t1Running = t1LoadDelay = t1ReloadPending = t1Fired = false;
    auxFlag = true;
    t2Counter = t2Latch = 0;
    t2Running = t2LoadDelay = t2Fired = false;
    t2LatchLow = 0;
    t2CountsPulses = t2ModeSwitchDue = t2LowReloadPending = false;
    for (uint8_t& reg : registers) reg = 0;
}

// Timer 1 counts N, N-1, ..., 0, then shows $FFFF for a cycle, in which it times out, and takes the
// latch again: a period of N + 2 cycles, in one-shot mode as well (the counter is always reloaded;
// one-shot only keeps it from flagging again before the next T1C-H write). A time-out flips the PB7
// output while ACR7 gives PB7 to the timer.
void DriveVIA6522::stepTimer1() {
    if (t1ReloadPending) {
        t1Counter = t1Latch;
        copyTimer1();
        t1ReloadPending = false;
        return;
    }
    if (t1LoadDelay) {
        t1LoadDelay = false;
        return;
    }
    --t1Counter;
    copyTimer1();
    if (t1Counter != 0xFFFF) return;
    t1ReloadPending = true;
    if (t1Fired) return;
    raiseInterrupt(kIfrT1);
    if (registers[ACR] & 0x80) auxFlag = !auxFlag;
    if (!(registers[ACR] & 0x40)) t1Fired = true;
}

void DriveVIA6522::advanceTimer1(uint32_t cycles) {
    while (cycles != 0) {
        if (t1LoadDelay) {
            t1LoadDelay = false;
            --cycles;
            continue;
        }
        if (t1ReloadPending) {
            t1Counter = t1Latch;
            t1ReloadPending = false;
            --cycles;
            continue;
        }
        if (cycles <= t1Counter) {
            t1Counter = uint16_t(t1Counter - cycles);
            break;
        }
        // Past 0 to $FFFF, then whole periods of reload, N counts and the step past 0.
        cycles -= uint32_t(t1Counter) + 1;
        t1Counter = 0xFFFF;
        t1ReloadPending = true;
        cycles %= uint32_t(t1Latch) + 2;
    }
    copyTimer1();
}

// Timer 2 counts down through 0 to $FFFF and on, flagging the step past 0 once per T2C-H write. In
// pulse-counting mode it does not count (the pulses on PB6 are not modelled); the cycle that loads it
// from a T2C-H write passes in either mode. The cycle of an ACR write still counts as ACR5 stood
// before it. While it paces the shift register, its low byte takes the latch the cycle after each
// step past 0 (a period of N + 2), the high byte counting those steps: the flag then comes when the
// whole counter passes 0, at the time-out after the one that took the high byte to 0.
void DriveVIA6522::stepTimer2() {
    const bool countsPulses = t2CountsPulses;
    if (t2ModeSwitchDue) {
        t2CountsPulses = (registers[ACR] & 0x20) != 0;
        t2ModeSwitchDue = false;
    }
    if (t2LoadDelay) {
        t2LoadDelay = false;
        return;
    }
    if (countsPulses) return;
    if (t2LowReloadPending) {
        t2LowReloadPending = false;
        t2Counter = uint16_t((t2Counter & 0xFF00) | t2LatchLow);
        copyTimer2();
        return;
    }
    --t2Counter;
    copyTimer2();
    if ((t2Counter & 0xFF) == 0xFF && t2PacesShifts()) t2LowReloadPending = true;
    if (t2Counter == 0xFFFF && !t2Fired) {
        t2Fired = true;
        raiseInterrupt(kIfrT2);
    }
}

bool DriveVIA6522::readTimerRegister(uint8_t reg, uint8_t& out) {
    switch (reg & 0x0F) {
    case 4: clearInterrupt(kIfrT1); out = uint8_t(t1Counter & 0xFF); return true;
    case 5: out = uint8_t(t1Counter >> 8); return true;
    case 6: out = registers[6]; return true;
    case 7: out = registers[7]; return true;
    case 8: clearInterrupt(kIfrT2); out = uint8_t(t2Counter & 0xFF); return true;
    case 9: out = uint8_t(t2Counter >> 8); return true;
    default: return false;
    }
}

bool DriveVIA6522::writeTimerRegister(uint8_t reg, uint8_t value) {
    switch (reg & 0x0F) {
    case 4:
    case 6:
        registers[6] = value;
        t1Latch = uint16_t((t1Latch & 0xFF00) | value);
        return true;
    case 5:
        registers[7] = value;
        t1Latch = uint16_t(value << 8 | registers[6]);
        t1Counter = t1Latch;
        copyTimer1();
        t1Running = t1LoadDelay = true;
        t1ReloadPending = t1Fired = false;
        // The write starts the one pulse (or the first half wave) of PB7, low.
        if (registers[ACR] & 0x80) auxFlag = false;
        clearInterrupt(kIfrT1);
        return true;
    case 7:
        registers[7] = value;
        t1Latch = uint16_t(value << 8 | registers[6]);
        clearInterrupt(kIfrT1);
        return true;
    case 8: t2LatchLow = value; return true;
    case 9:
        t2Counter = t2Latch = uint16_t(value << 8 | t2LatchLow);
        registers[8] = t2LatchLow;
        registers[9] = value;
        t2Running = t2LoadDelay = true;
        t2Fired = t2LowReloadPending = false;
        clearInterrupt(kIfrT2);
        return true;
    default: return false;
    }
}

bool DriveVIA6522::readInterruptRegister(uint8_t reg, uint8_t& out) {
    switch (reg & 0x0F) {
    case IFR: refreshInterruptFlag(); out = registers[IFR]; return true;
    case IER: out = uint8_t(registers[IER] | 0x80); return true;
    default: return false;
    }
}

bool DriveVIA6522::writeInterruptRegister(uint8_t reg, uint8_t value) {
    switch (reg & 0x0F) {
    case IFR: clearInterrupt(uint8_t(value & 0x7F)); return true;
    case IER:
        if (value & 0x80)
            registers[IER] = uint8_t((registers[IER] | value) & 0x7F);
        else
            registers[IER] = uint8_t(registers[IER] & ~value & 0x7F);
        refreshInterruptFlag();
        return true;
    default: return false;
    }
}

bool DriveVIA6522::readControlRegister(uint8_t reg, uint8_t& out) const {
    switch (reg & 0x0F) {
    case ACR: out = registers[ACR]; return true;
    case PCR: out = registers[PCR]; return true;
    default: return false;
    }
}

bool DriveVIA6522::writeControlRegister(uint8_t reg, uint8_t value) {
    switch (reg & 0x0F) {
    case ACR: {
        // Timer 2 counts cycles or pulses as ACR5 said a cycle earlier.
        if ((registers[ACR] ^ value) & 0x20) t2ModeSwitchDue = true;
        registers[ACR] = value;
        // While ACR7 leaves PB7 to the port the timer's output stands high; it starts from there.
        if (!(value & 0x80)) auxFlag = true;
        return true;
    }
    case PCR: {
        const uint8_t old = registers[PCR];
        registers[PCR] = value;
        pcrChanged(old, value);
        return true;
    }
    default: return false;
    }
}

void DriveVIA6522::raiseInterrupt(uint8_t bits) {
    registers[IFR] = uint8_t(registers[IFR] | bits);
    refreshInterruptFlag();
}

void DriveVIA6522::clearInterrupt(uint8_t bits) {
    registers[IFR] = uint8_t(registers[IFR] & ~bits);
    refreshInterruptFlag();
}

void DriveVIA6522::refreshInterruptFlag() {
    const bool active = (registers[IFR] & registers[IER] & 0x7F) != 0;
    registers[IFR] = uint8_t((registers[IFR] & 0x7F) | (active ? 0x80 : 0));
}

void DriveVIA6522::saveCore(StateWriter& writer) const {
    writer.writeU8(uint8_t(role));
    writer.writeU8(portBPins);
    writer.writeU8(portAPins);
    for (int reg : {0, 1, 3, 2}) writer.writeU8(registers[reg]);
    for (int reg = 4; reg <= 15; ++reg) writer.writeU8(registers[reg]);
    writer.writeU16(t1Counter);
    writer.writeU16(t1Latch);
    for (bool flag : {t1Running, t1LoadDelay, t1ReloadPending, t1Fired, auxFlag}) writer.writeBool(flag);
    writer.writeU16(t2Counter);
    writer.writeU16(t2Latch);
    for (bool flag : {t2Running, t2LoadDelay, t2Fired}) writer.writeBool(flag);
    writer.writeU8(t2LatchLow);
    for (bool flag : {t2CountsPulses, t2ModeSwitchDue, t2LowReloadPending}) writer.writeBool(flag);
}

bool DriveVIA6522::loadCore(StateReader& reader, bool withTimer2Mode) {
    uint8_t savedRole = 0;
    if (!reader.readU8(savedRole) || !reader.readU8(portBPins) || !reader.readU8(portAPins)) return false;
    role = savedRole;
    for (int reg : {0, 1, 3, 2}) {
        if (!reader.readU8(registers[reg])) return false;
    }
    for (int reg = 4; reg <= 15; ++reg) {
        if (!reader.readU8(registers[reg])) return false;
    }
    if (!reader.readU16(t1Counter) || !reader.readU16(t1Latch)) return false;
    for (bool* flag : {&t1Running, &t1LoadDelay, &t1ReloadPending, &t1Fired, &auxFlag}) {
        if (!reader.readBool(*flag)) return false;
    }
    if (!reader.readU16(t2Counter) || !reader.readU16(t2Latch)) return false;
    for (bool* flag : {&t2Running, &t2LoadDelay, &t2Fired}) {
        if (!reader.readBool(*flag)) return false;
    }
    if (!reader.readU8(t2LatchLow)) return false;
    // An older payload was saved where ACR5 counted at once and no shift mode paced timer 2.
    t2CountsPulses = (registers[ACR] & 0x20) != 0;
    t2ModeSwitchDue = t2LowReloadPending = false;
    if (withTimer2Mode) {
        for (bool* flag : {&t2CountsPulses, &t2ModeSwitchDue, &t2LowReloadPending}) {
            if (!reader.readBool(*flag)) return false;
        }
    }
    refreshInterruptFlag();
    return true;
}

uint32_t DriveVIA6522::diskPortView() const {
    const uint8_t ddrb = registers[DDRB];
    const uint8_t orb = registers[ORB];
    const uint32_t motor = (ddrb & 0x04) ? (orb >> 2) & 1 : 0;
    const uint32_t lamp = (ddrb & 0x08) ? (orb >> 3) & 1 : 0;
    uint32_t density = 0;
    if (ddrb & 0x20) density |= (orb >> 5) & 1;
    if (ddrb & 0x40) density |= ((orb >> 6) & 1) << 1;
    return 1u | motor << 8 | lamp << 16 | density << 24;
}
