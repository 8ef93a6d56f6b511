/*
 * Turns register accesses of the 1571's two VIAs into drive actions, and bus or disk events into
 * pin levels and interrupts. The role chosen at attachment decides which half of the code acts:
 * role 1 drives the serial lines, side and clock speed, role 2 the head, motor and lamp. Writes
 * store the register first and then apply the outputs from the stored values, which also lets
 * reset, attachment and loading reapply everything through roleOutputs(). Until a D1571 is
 * attached, outputs go nowhere.
 */
#include "iec/D1571VIA.h"

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/D1571.h"

void D1571VIA::reset() {
    DriveVIA6522::reset();
    shiftInBuffer = shiftInCount = 0;
    shiftInEnabled = led = sync = byteReady = false;
    diskByte = 0xFF;
    atnIn = clkIn = false;
    // Bits 0, 2 and 7, the ones setBusInputs() fills for DATA, CLK and ATN, start clear; the other
    // five read 1.
    if (role == 1) portBPins = 0x7A;
    roleOutputs();
}

void D1571VIA::onAttached() {
    // The cast gives null for any other kind of drive, which is why the methods test owner before
    // using it.
    owner = dynamic_cast<D1571*>(drive);
    roleOutputs();
}

void D1571VIA::roleOutputs() {
    portAOutputs(registers[ORA]);
    if (role == 1) updateBusOutputs();
    if (role == 2) applyWriteMode();
}

uint8_t D1571VIA::readPortA(bool clearFlag) {
    const uint8_t ddra = registers[DDRA];
    uint8_t pins = portAPins;
    if (role == 2) {
        pins = diskByte;
        // Taking the byte through ORA ends byte ready; ORA_NH reads the same byte and leaves both
        // the flag and CA1 pending.
        if (clearFlag) byteReady = false;
    } else if (owner != nullptr) {
        // Bits 0 and 7 are active low: 0 means the head is at track index 0, or VIA 2 has a byte
        // ready. Bits 3 and 4 are forced to 1.
        pins = uint8_t((pins & 0x7E) | 0x18 | (owner->surface().trackIndex == 0 ? 0 : 0x01) |
                       (owner->diskVia().byteReady ? 0 : 0x80));
    }
    if (clearFlag) clearInterrupt(kIfrCa1);
    // Output bits read back the latch, input bits the pins: DDRA $0F, ORA $35 and pins $C2 give
    // $05 | $C0 = $C5.
    return uint8_t((registers[ORA] & ddra) | (pins & ~ddra));
}

uint8_t D1571VIA::readRegister(uint8_t reg) {
    reg &= 0x0F;
    uint8_t value = 0;
    if (readTimerRegister(reg, value) || readInterruptRegister(reg, value) || readControlRegister(reg, value))
        return value;
    switch (reg) {
    case ORB:
        if (owner == nullptr) return portBRead(0, 0);
        if (role == 1) return portBRead(deviceJumpers(owner->deviceNumber), 0x60);
        // Write protect (bit 4) and SYNC (bit 7) are active low, so a protected disk with SYNC
        // found gives 0 in both.
        return portBRead(uint8_t((owner->surface().writeProtect ? 0 : 0x10) | (sync ? 0 : 0x80)), 0x90);
    case ORA: return readPortA(true);
    case ORA_NH: return readPortA(false);
    case DDRB: return registers[DDRB];
    case DDRA: return registers[DDRA];
    case SR:
        clearInterrupt(kIfrSr);
        return role == 2 ? diskByte : registers[SR];
    default: return 0xFF;
    }
}

void D1571VIA::applyDiskOutputs(uint8_t outputs) {
    if (owner == nullptr) return;
    const uint8_t orb = registers[ORB];
    // Each function follows ORB only while its direction bit is an output; as an input it keeps
    // its last setting.
    if (outputs & 0x04) {
        if (orb & 0x04) owner->motorOn();
        else owner->motorOff();
    }
    if (outputs & 0x08) led = (orb & 0x08) != 0;
    // Bits 5 and 6 form the density, so ORB $40 selects 2.
    if (outputs & 0x60) owner->setDensity(uint8_t((orb >> 5) & 3));
}

void D1571VIA::writeRegister(uint8_t reg, uint8_t value) {
    reg &= 0x0F;
    if (writeTimerRegister(reg, value) || writeInterruptRegister(reg, value) || writeControlRegister(reg, value)) return;
    switch (reg) {
    case ORB: {
        const uint8_t old = registers[ORB];
        registers[ORB] = value;
        if (role == 1) {
            updateBusOutputs();
        } else if (owner != nullptr) {
            // The head steps only when the two phase bits change, so switching the motor or lamp
            // does not move it. Going from $01 to $02 passes phases 1 and 2.
            if ((old ^ value) & 0x03) owner->stepHead(uint8_t(old & 3), uint8_t(value & 3));
            applyDiskOutputs(registers[DDRB]);
        }
        return;
    }
    case ORA:
    case ORA_NH:
        registers[ORA] = value;
        registers[ORA_NH] = value;
        portAOutputs(value);
        return;
    case DDRB:
        registers[DDRB] = value;
        if (role == 1) updateBusOutputs();
        else applyDiskOutputs(value);
        return;
    case DDRA:
        registers[DDRA] = value;
        // A bit that has just become an output must take effect with the level already latched in
        // ORA.
        portAOutputs(registers[ORA]);
        if (role == 2) applyWriteMode();
        return;
    case SR:
        registers[SR] = value;
        clearInterrupt(kIfrSr);
        return;
    default: return;
    }
}

void D1571VIA::portAOutputs(uint8_t value) {
    if (owner == nullptr) return;
    const uint8_t ddra = registers[DDRA];
    // The disk side's port A reaches the head when the write logic takes its next byte.
    if (role == 2) return;
    if (ddra & 0x02) {
        owner->fastSerialOut = (value & 0x02) != 0;
        updateBusOutputs();
    }
    if (ddra & 0x04) owner->setSide((value & 0x04) != 0);
    if (ddra & 0x20) owner->twoMhz = (value & 0x20) != 0;
}

void D1571VIA::pcrChanged(uint8_t, uint8_t) {
    if (role == 2) applyWriteMode();
}

void D1571VIA::applyWriteMode() {
    if (owner != nullptr && role == 2) owner->setWriteMode(writeModeRequested());
}

// The processor holds DATA low by PB1, and the drive acknowledges ATN by itself while PB4 is an
// output driven low.
void D1571VIA::updateBusOutputs() {
    if (role != 1) return;
    const uint8_t ddrb = registers[DDRB];
    const uint8_t orb = registers[ORB];
    bool dataLow = (ddrb & 0x02) && (orb & 0x02);
    const bool clkLow = (ddrb & 0x08) && (orb & 0x08);
    atnAckDisabled = (orb & 0x10) || !(ddrb & 0x10);
    if (atnAckDisabled) {
        // Dropping both flags means that enabling the acknowledge again during the same ATN does
        // not resume the pull; it takes a new ATN edge.
        atnAckArmed = atnAckPulling = false;
    } else if (atnAckPulling) {
        // The acknowledge adds to PB1, so DATA stays low even if the processor releases its own
        // bit.
        dataLow = true;
    }
    if (owner == nullptr) return;
    owner->setData(dataLow);
    owner->setClk(clkLow);
}

void D1571VIA::setBusInputs(bool atn, bool clk, bool data) {
    // Asserted lines read as 1: with ATN and CLK asserted and DATA released, $7A becomes $FE.
    portBPins = uint8_t((portBPins & 0x7A) | (data ? 0x01 : 0) | (clk ? 0x04 : 0) | (atn ? 0x80 : 0));
    // Edges are found against the previous levels, so these two must be computed before atnIn and
    // clkIn are overwritten.
    const bool wasAtn = atnIn;
    const bool clkReleased = clkIn && !clk;
    atnIn = atn;
    clkIn = clk;
    if (role != 1) return;
    const bool ackDriven = (registers[DDRB] & 0x10) && !(registers[ORB] & 0x10);
    if (atn && !wasAtn) {
        // A new ATN pulls DATA at once, but only if PB4 is already an output driven low.
        atnAckArmed = atnAckPulling = ackDriven;
        if (clkReleased && atnAckArmed && ackDriven) atnAckArmed = false;
        updateBusOutputs();
    } else if (atn) {
        if (!clkReleased) return;
        // The first CLK release under ATN disarms the acknowledge but leaves it pulling; DATA is
        // let go when ATN ends or PB4 disables it.
        if (atnAckArmed && ackDriven) atnAckArmed = false;
        updateBusOutputs();
    } else if (wasAtn) {
        atnAckArmed = atnAckPulling = false;
        updateBusOutputs();
    } else if (clkReleased) {
        updateBusOutputs();
    }
}

void D1571VIA::atnEdge(bool rising, bool falling) {
    // PCR bit 0 picks the CA1 edge: 1 interrupts when ATN is asserted, 0 when it is released.
    if ((registers[PCR] & 0x01) ? rising : falling) raiseInterrupt(kIfrCa1);
}

void D1571VIA::clockEdge(bool released) {
    if (role != 1) return;
    shiftInEnabled = (registers[ACR] & 0x0C) == 0x04;
    if (!shiftInEnabled || !released || owner == nullptr) return;
    const bool dataReleased = !owner->dataLow();
    shiftInBuffer = uint8_t(shiftInBuffer | ((dataReleased ? 1 : 0) << shiftInCount));
    // SR keeps the previous byte until the eighth bit; then the new one is published and the count
    // restarts, so it rests between 0 and 7.
    if (++shiftInCount == 8) {
        registers[SR] = shiftInBuffer;
        shiftInBuffer = shiftInCount = 0;
        raiseInterrupt(kIfrSr);
    }
}

void D1571VIA::diskByteArrived(uint8_t value) {
    diskByte = value;
    byteReady = true;
    raiseInterrupt(kIfrCa1);
    // The SO pulse sets the processor's overflow flag, so drive code can wait for a byte by
    // testing V without reading the VIA.
    if (owner != nullptr) owner->processor().pulseSO();
}

// Gives the same signals as an arriving byte but leaves diskByte alone, since the head is asking
// for data here.
void D1571VIA::signalWriteReady() {
    byteReady = true;
    raiseInterrupt(kIfrCa1);
    if (owner != nullptr) owner->processor().pulseSO();
}

void D1571VIA::clearByteReady() {
    byteReady = false;
    clearInterrupt(kIfrCa1);
}

void D1571VIA::saveState(StateWriter& writer) const {
    writer.writeU32(kPayloadVersion);
    saveCore(writer);
    writer.writeU8(shiftInBuffer);
    writer.writeU8(shiftInCount);
    for (bool flag : {shiftInEnabled, led, sync}) writer.writeBool(flag);
    writer.writeU8(diskByte);
    for (bool flag : {byteReady, atnAckArmed, atnAckPulling, atnAckDisabled}) writer.writeBool(flag);
}

bool D1571VIA::loadState(StateReader& reader) {
    uint32_t version = 0;
    // loadCore() may replace the role, so the wired one is kept to refuse a payload that belongs
    // to the other VIA.
    const int32_t wiredRole = role;
    if (!reader.readU32(version) || version < 1 || version > kPayloadVersion || !loadCore(reader, version == 2))
        return false;
    if (role != wiredRole) return reader.refuse("VIA's role", "is the other VIA's");
    if (!reader.readU8(shiftInBuffer) || !reader.readU8(shiftInCount)) return false;
    for (bool* flag : {&shiftInEnabled, &led, &sync}) {
        if (!reader.readBool(*flag)) return false;
    }
    if (!reader.readU8(diskByte)) return false;
    for (bool* flag : {&byteReady, &atnAckArmed, &atnAckPulling, &atnAckDisabled}) {
        if (!reader.readBool(*flag)) return false;
    }
    // Eight or more would make clockEdge() shift bits beyond the byte and miss its test for a full
    // one.
    if (shiftInCount > 7) return reader.refuse("VIA's shift count", shiftInCount);
    // This has to follow the flags above, because updateBusOutputs() uses atnAckPulling to decide
    // whether DATA is held.
    roleOutputs();
    refreshInterruptFlag();
    return true;
}
