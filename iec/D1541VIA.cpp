/*
 * Gives a 6522's registers their effect outside the chip, as serial port or disk controller
 * according to role. The base class is offered each register access first; the ports, their
 * directions and the shift register are handled here. On the serial side, bus changes enter by
 * setBusInputs() and port writes leave by updateSerialOutputs(), and either can lead to the other.
 * On the disk side, the head delivers a byte through diskByteArrived(), a read of port A collects
 * it, and port B drives the mechanics.
 */
#include "iec/D1541VIA.h"

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/D1541.h"

void D1541VIA::onAttached() {
    owner = dynamic_cast<D1541*>(drive);
    if (role == 1) updateSerialOutputs();
    if (role == 2) updateWriteMode();
}

void D1541VIA::reset() {
    DriveVIA6522::reset();
    // Drops the DATA, CLK and ATN bits (0, 2 and 7). With linesSeen false as well, the next
    // setBusInputs() takes the levels as its starting point and flags no edge.
    portBPins &= 0x7A;
    readLatch = 0xFF;
    shiftBuffer = shiftCount = 0;
    shiftComplete = serialFlag = false;
    serialByte = 0;
    led = syncActive = byteReady = false;
    atnAckArmed = atnAckPull = atnaReleased = false;
    linesSeen = prevAtnLow = prevClkLow = prevDataLow = false;
    serialCounter = 0;
    ca1Level = ca2Level = cb1Level = cb2Level = false;
    if (role == 1) updateSerialOutputs();
}

void D1541VIA::clearPortBFlags() {
    // CB2 stays flagged when PCR makes it an independent interrupt input.
    clearInterrupt(uint8_t(kIfrCb1 | ((registers[PCR] & 0xA0) == 0x20 ? 0 : kIfrCb2)));
}

// CA2 stays flagged when PCR makes it an independent input: PCR $02 clears CA1 alone, while $0C
// clears both.
void D1541VIA::clearPortAFlags() {
    clearInterrupt(uint8_t(kIfrCa1 | ((registers[PCR] & 0x0A) == 0x02 ? 0 : kIfrCa2)));
}

uint8_t D1541VIA::readRegister(uint8_t reg) {
    reg &= 0x0F;
    uint8_t value = 0;
    if (readTimerRegister(reg, value) || readInterruptRegister(reg, value) || readControlRegister(reg, value))
        return value;
    switch (reg) {
    case ORB:
        clearPortBFlags();
        if (owner == nullptr) return withTimerOutput(portBRead(0, 0));
        if (role == 1) return withTimerOutput(portBRead(deviceJumpers(owner->deviceNumber), 0x60));
        // Both senses are active low: an unprotected disk outside a SYNC supplies $90, a protected
        // one within a SYNC supplies $00.
        return withTimerOutput(
            portBRead(uint8_t((owner->surface().writeProtect ? 0 : 0x10) | (syncActive ? 0 : 0x80)), 0x90));
    case ORA:
        if (owner != nullptr && role == 1) {
            uint8_t pins = portAPins;
            // Bit 0 reads 0 with the head at track index 0, and bit 7 reads 0 while the disk VIA
            // holds a byte not yet fetched.
            pins = uint8_t((pins & 0x7E) | (owner->surface().trackIndex == 0 ? 0 : 0x01) |
                           (owner->diskVia().byteReady ? 0 : 0x80));
            value = portAOutput(pins);
        } else if (owner != nullptr && role == 2) {
            value = portAOutput(readLatch);
            byteReady = false;
        } else {
            value = portAOutput(portAPins);
        }
        clearPortAFlags();
        return value;
    case DDRB: return registers[DDRB];
    case DDRA: return registers[DDRA];
    case SR:
        clearInterrupt(kIfrSr);
        return role == 2 ? readLatch : registers[SR];
    case ORA_NH: return portAOutput(portAPins);
    default: return 0xFF;
    }
}

// Bits set as inputs leave the motor and the LED as they were. On an ORB write one density bit set
// as output is enough for both to be taken: ORB $40 gives density 2.
void D1541VIA::applyDiskOutputs(uint8_t ddrb, uint8_t orb, uint8_t densityMask) {
    if (ddrb & 0x04) {
        if (orb & 0x04)
            owner->motorOn();
        else
            owner->motorOff();
    }
    if (ddrb & 0x08) led = (orb & 0x08) != 0;
    if ((ddrb & 0x60) & densityMask) owner->setDensity(uint8_t((orb >> 5) & 3));
}

void D1541VIA::writeRegister(uint8_t reg, uint8_t value) {
    reg &= 0x0F;
    if (writeTimerRegister(reg, value) || writeInterruptRegister(reg, value) || writeControlRegister(reg, value)) return;
    switch (reg) {
    case ORB: {
        // Kept because the stepper needs the phase it leaves as well as the one it enters: $00 to
        // $01 calls stepHead(0, 1), while a write that changes just the motor bit moves nothing.
        const uint8_t old = registers[ORB];
        registers[ORB] = value;
        if (owner != nullptr && role == 1) updateSerialOutputs();
        if (owner != nullptr && role == 2) {
            if ((old ^ value) & 0x03) owner->stepHead(uint8_t(old & 3), uint8_t(value & 3));
            applyDiskOutputs(registers[DDRB], value, 0x60);
        }
        clearPortBFlags();
        return;
    }
    case ORA:
    case ORA_NH:
        registers[ORA] = value;
        if (reg == ORA) clearPortAFlags();
        return;
    case DDRB:
        // A line turned into an output begins to show the ORB bit stored earlier, so the outputs
        // are worked out again.
        registers[DDRB] = value;
        if (owner != nullptr && role == 1) updateSerialOutputs();
        // Density follows a DDRB write only once both of its bits are outputs.
        if (owner != nullptr && role == 2) applyDiskOutputs(value, registers[ORB], (value & 0x60) == 0x60 ? 0x60 : 0);
        return;
    case DDRA:
        registers[DDRA] = value;
        if (role == 2) updateWriteMode();
        return;
    case SR:
        registers[SR] = value;
        clearInterrupt(kIfrSr);
        shiftBuffer = shiftCount = 0;
        shiftComplete = false;
        return;
    default: return;
    }
}

void D1541VIA::pcrChanged(uint8_t, uint8_t) {
    if (role == 2) updateWriteMode();
}

uint32_t D1541VIA::portView() const { return role == 2 ? diskPortView() : 0; }

bool D1541VIA::writeModeSelected() const { return writeModeRequested(); }

void D1541VIA::updateWriteMode() {
    if (owner != nullptr && role == 2) owner->setWriteMode(writeModeSelected());
}

void D1541VIA::updateSerialOutputs() {
    const uint8_t ddrb = registers[DDRB];
    const uint8_t orb = registers[ORB];
    const bool ackLow = atnaDrivenLow();
    if (!ackLow) {
        atnAckArmed = atnAckPull = false;
        atnaReleased = true;
    } else {
        atnaReleased = false;
    }
    // A port B line set as input floats high into its inverting driver, which pulls the bus line.
    const uint8_t pins = uint8_t(orb | ~ddrb);
    // With DDRB $00 the pins are $FF and both lines are pulled. With DDRB $1A and ORB $00 they are
    // $E5, so CLK is let go and DATA is held by the ATN acknowledge alone.
    const bool dataLow = (pins & 0x02) || (ackLow && atnAckPull);
    const bool clkLow = (pins & 0x08) != 0;
    if (owner == nullptr) return;
    owner->setData(dataLow);
    owner->setClk(clkLow);
}

void D1541VIA::setCa1Level(bool level) {
    if (level == ca1Level) return;
    const bool rising = level && !ca1Level;
    ca1Level = level;
    // PCR bit 0 chooses the edge. The level is true while ATN is low, so with the bit set the flag
    // is raised as ATN is pulled.
    if ((registers[PCR] & 0x01) ? rising : !rising) raiseInterrupt(kIfrCa1);
}

void D1541VIA::setBusInputs(bool atnLow, bool clkLow, bool dataLow) {
    auto setPins = [this]() {
        portBPins = uint8_t((portBPins & 0x7A) | (prevDataLow ? 0x01 : 0) | (prevClkLow ? 0x04 : 0) |
                            (prevAtnLow ? 0x80 : 0));
    };
    if (!linesSeen) {
        prevAtnLow = atnLow;
        prevClkLow = clkLow;
        prevDataLow = dataLow;
        ca1Level = atnLow;
        linesSeen = true;
        setPins();
        return;
    }
    const bool wasAtnLow = prevAtnLow;
    const bool clkReleaseEdge = prevClkLow && !clkLow;
    prevAtnLow = atnLow;
    prevClkLow = clkLow;
    prevDataLow = dataLow;
    setPins();
    const bool atnChanged = wasAtnLow != atnLow;
    if (atnChanged && atnLow) {
        // ATN going low pulls DATA at once if ATNA is driven low. atnAckArmed ends at a CLK
        // release, but atnAckPull stays until ATN or ATNA is released.
        atnAckArmed = atnAckPull = atnaDrivenLow();
        if (atnAckArmed && clkReleaseEdge) atnAckArmed = false;
    } else if (atnChanged) {
        atnAckArmed = atnAckPull = false;
    } else if (atnLow && clkReleaseEdge && atnAckArmed && atnaDrivenLow()) {
        atnAckArmed = false;
    }
    // The outputs may re-enter this function through the bus; the stored levels stay the newest.
    if (atnChanged || clkReleaseEdge) updateSerialOutputs();
    setCa1Level(prevAtnLow);
    setPins();
    const uint8_t shiftMode = uint8_t((registers[ACR] >> 2) & 7);
    if (clkReleaseEdge && shiftMode >= 1 && shiftMode <= 3) {
        // DATA low counts as 0 and the first bit lands in bit 0: released once, then low seven
        // times, gives $01. The eighth bit moves the byte to SR and empties the buffer for the
        // next one.
        shiftBuffer = uint8_t(shiftBuffer | ((prevDataLow ? 0 : 1) << shiftCount));
        if (++shiftCount == 8) {
            registers[SR] = shiftBuffer;
            shiftBuffer = shiftCount = 0;
            raiseInterrupt(kIfrSr);
        }
    }
}

void D1541VIA::resetShiftIn() {
    shiftBuffer = shiftCount = 0;
    shiftComplete = false;
}

void D1541VIA::resetSerialState() {
    shiftBuffer = shiftCount = 0;
    shiftComplete = serialFlag = false;
    serialByte = 0;
    atnAckArmed = atnAckPull = atnaReleased = false;
    updateSerialOutputs();
}

// A byte not fetched in time is replaced by the next. CA1 is flagged without a look at its edge
// setting in PCR; the SO pulse, which sets the processor's V flag, also needs soEnabled().
void D1541VIA::diskByteArrived(uint8_t value) {
    readLatch = value;
    byteReady = true;
    raiseInterrupt(kIfrCa1);
    if (owner != nullptr && soEnabled()) owner->processor().pulseSO();
}

// Signals as an arriving byte does, but leaves readLatch and byteReady alone.
void D1541VIA::signalWriteReady() {
    raiseInterrupt(kIfrCa1);
    if (owner != nullptr && soEnabled()) owner->processor().pulseSO();
}

void D1541VIA::clearByteReady() {
    byteReady = false;
    clearInterrupt(kIfrCa1);
}

uint8_t D1541VIA::writeData() const { return portAOutput(portAPins); }

void D1541VIA::resetDiskLatch() {
    readLatch = 0xFF;
    byteReady = false;
}

void D1541VIA::saveState(StateWriter& writer) const {
    writer.writeU32(3);
    saveCore(writer);
    for (bool flag : {linesSeen, prevAtnLow, prevClkLow, prevDataLow, atnAckArmed, atnAckPull, atnaReleased, serialFlag})
        writer.writeBool(flag);
    writer.writeU8(serialByte);
    writer.writeU8(shiftBuffer);
    writer.writeU8(shiftCount);
    writer.writeI32(serialCounter);
    for (bool flag : {shiftComplete, led, syncActive}) writer.writeBool(flag);
    writer.writeU8(readLatch);
    for (bool flag : {byteReady, ca1Level, ca2Level, cb1Level, cb2Level}) writer.writeBool(flag);
}

bool D1541VIA::loadState(StateReader& reader) {
    uint32_t version = 0;
    // loadCore() can overwrite role, so the wired one is kept for comparison: a serial VIA's
    // payload is refused by the disk VIA.
    const int32_t wiredRole = role;
    if (!reader.readU32(version) || (version != 2 && version != 3) || !loadCore(reader, version == 3)) return false;
    if (role != wiredRole) return reader.refuse("VIA's role", "is the other VIA's");
    for (bool* flag : {&linesSeen, &prevAtnLow, &prevClkLow, &prevDataLow, &atnAckArmed, &atnAckPull, &atnaReleased,
                       &serialFlag}) {
        if (!reader.readBool(*flag)) return false;
    }
    if (!reader.readU8(serialByte) || !reader.readU8(shiftBuffer) || !reader.readU8(shiftCount) ||
        !reader.readI32(serialCounter))
        return false;
    for (bool* flag : {&shiftComplete, &led, &syncActive}) {
        if (!reader.readBool(*flag)) return false;
    }
    if (!reader.readU8(readLatch)) return false;
    for (bool* flag : {&byteReady, &ca1Level, &ca2Level, &cb1Level, &cb2Level}) {
        if (!reader.readBool(*flag)) return false;
    }
    // setBusInputs() empties the buffer when the count reaches 8, so it leaves 0 to 7; a larger
    // count would step past that test.
    if (shiftCount > 7) return reader.refuse("serial VIA's shift count", shiftCount);
    if (role == 1) updateSerialOutputs();
    if (role == 2) updateWriteMode();
    refreshInterruptFlag();
    return true;
}
