/*
 * Emulates a 6522 VIA in one of the two places a 1541 has it: role 1 serves the serial bus, role 2
 * the head, motor and disk bytes. Register writes are stored first and then pushed to the owning
 * drive according to the role. In the other direction, setBusInputs() brings in bus levels and
 * onDiskByte() brings in disk bytes, and both update latches and interrupt flags that the drive's
 * program sees through readRegister(). Driving the bus can lead back into setBusInputs(), so new
 * levels are stored before outputs are updated.
 */
#include "iec/D1541VIA.h"

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/D1541.h"

D1541VIA::D1541VIA() { reset(); }

void D1541VIA::attach(Drive* owningDrive, int32_t viaRole) {
    drive = owningDrive;
    // For a drive that is not a D1541 the cast gives null, and the code that acts on the mechanics
    // or the bus then does nothing.
    owner = dynamic_cast<D1541*>(owningDrive);
    role = viaRole;
    if (role == 1) updateSerialOutputs();
}

void D1541VIA::reset() {
    shiftBuffer = shiftCount = 0;
    shiftSpare = serialSpare = false;
    serialSpareByte = 0;
    // Bits 0, 2 and 7 are the DATA, CLK and ATN inputs; $7A has them clear, meaning all three
    // lines are released.
    portBPins = 0x7A;
    portAPins = 0xFF;
    for (uint8_t& reg : registers) reg = 0;
    led = syncSeen = byteReady = false;
    diskLatch = 0xFF;
    atnAckPending = atnAckPull = ackDisabled = false;
    t1Counter = t1Latch = t2Counter = t2Latch = 0;
    t1Running = t2Running = false;
    t1WriteDelay = t1ReloadPending = t1OneShot = t2WriteDelay = t2Fired = false;
    t2LatchLow = 0;
    busSpare = true;
    // With inputsSeen false, the next setBusInputs() records the levels without treating them as
    // edges.
    inputsSeen = lastAtn = lastClk = lastData = false;
    spareValue = 0;
    controlLines.reset();
    // Runs after the registers and the ATN acknowledge are cleared, so it releases both DATA and
    // CLK.
    if (role == 1) updateSerialOutputs();
}

uint32_t D1541VIA::portView() const { return role == 2 ? mechanicsView(registers[DDRB], registers[ORB]) : 0; }

// CB2 and CA2 keep their flags while PCR makes them independent interrupt inputs.
void D1541VIA::clearPortBFlags() {
    // The mask looks at PCR bits 7 and 5: $20 and $60 keep the CB2 flag, while $00 clears it along
    // with CB1.
    clearIfr(uint8_t(kIfrCb1 | ((registers[PCR] & 0xA0) == 0x20 ? 0 : kIfrCb2)));
}

void D1541VIA::clearPortAFlags() {
    clearIfr(uint8_t(kIfrCa1 | ((registers[PCR] & 0x0A) == 0x02 ? 0 : kIfrCa2)));
}

// ---- Timers ----

void D1541VIA::stepTimer1() {
    // A reload takes a step of its own, so the counter stays at 0 for one step before the latch
    // value appears.
    if (t1ReloadPending) {
        t1Counter = t1Latch;
        showTimer1();
        t1ReloadPending = t1WriteDelay = false;
        return;
    }
    // The step after a T1CH write does not count. With 3 written, the steps leave 3, 2, 1 and 0,
    // and the flag rises on the fourth.
    if (t1WriteDelay) {
        t1WriteDelay = false;
        return;
    }
    --t1Counter;
    showTimer1();
    if (t1Counter != 0) return;
    raiseIfr(kIfrT1);
    if (registers[ACR] & 0x40) t1ReloadPending = true;
}

void D1541VIA::stepTimer2() {
    if (t2WriteDelay) {
        t2WriteDelay = false;
        return;
    }
    --t2Counter;
    showTimer2();
    // The counter runs on through $FFFF after reaching zero; t2Fired limits it to one interrupt
    // for each T2CH write.
    if (t2Counter == 0 && !t2Fired) {
        t2Fired = true;
        raiseIfr(kIfrT2);
    }
}

// ---- Registers ----

uint8_t D1541VIA::readRegister(uint8_t reg) {
    // Reads have side effects: the port, timer low byte and shift register cases acknowledge
    // interrupt flags, so a monitor or debugger cannot use this as a passive peek.
    switch (reg) {
    case ORB: {
        const uint8_t ddrb = registers[DDRB];
        uint8_t pins = portBPins;
        if (owner != nullptr && role == 1) {
            pins = withJumpers(pins, owner->deviceNumber);
        } else if (owner != nullptr && role == 2) {
            pins = withDiskSense(pins, owner->surface().writeProtect, syncSeen);
        }
        clearPortBFlags();
        return portValue(registers[ORB], ddrb, pins);
    }
    case ORA: {
        const uint8_t ddra = registers[DDRA];
        uint8_t pins = portAPins;
        if (owner != nullptr && role == 1) {
            // Bit 0 is low only at track index 0, and bit 7 is low while the disk VIA has a byte
            // ready. With pins at $FF, index 0 and no byte waiting, this gives $FE.
            pins = uint8_t((pins & 0x7E) | (owner->surface().trackIndex == 0 ? 0 : 0x01) |
                           (owner->diskVia().byteReady ? 0 : 0x80));
        } else if (owner != nullptr && role == 2) {
            pins = diskLatch;
            // Taking the byte clears byteReady, so noteByteRead() hears of each disk byte at most
            // once, however often the port is read.
            if (byteReady) {
                owner->noteByteRead(diskLatch);
                byteReady = false;
            }
        }
        clearPortAFlags();
        return portValue(registers[ORA], ddra, pins);
    }
    case T1CL: clearIfr(kIfrT1); return registers[T1CL];
    case T2CL: clearIfr(kIfrT2); return registers[T2CL];
    case SR: {
        const uint8_t value = role == 2 ? diskLatch : registers[SR];
        clearIfr(kIfrSr);
        return value;
    }
    case IFR: refreshIfr(); return registers[IFR];
    // Unlike an ORA read, this leaves the port A flags and byteReady untouched.
    case REG15: return portValue(registers[ORA], registers[DDRA], portAPins);
    default: return reg < 16 ? registers[reg] : 0xFF;
    }
}

void D1541VIA::writeRegister(uint8_t reg, uint8_t value) {
    switch (reg) {
    case ORB: {
        const uint8_t old = registers[ORB];
        // The register is stored before any effect because updateSerialOutputs() reads
        // registers[], not value.
        registers[ORB] = value;
        if (role == 1) {
            updateSerialOutputs();
        } else if (role == 2 && owner != nullptr) {
            const uint8_t ddrb = registers[DDRB];
            // Only a change of the two phase bits moves the head: going from 1 to 2 calls
            // stepHead(1, 2), while rewriting the same phase does nothing.
            if ((old ^ value) & 0x03) owner->stepHead(uint8_t(old & 3), uint8_t(value & 3));
            // Motor, LED and density follow ORB only where DDRB makes their bits outputs.
            if (ddrb & 0x04) {
                if (value & 0x04)
                    owner->motorOn();
                else
                    owner->motorOff();
            }
            if (ddrb & 0x08) led = (value & 0x08) != 0;
            // One output bit of the two is enough here; a value of $40 selects density 2.
            if (ddrb & 0x60) owner->setDensity(uint8_t((value >> 5) & 3));
        }
        clearPortBFlags();
        return;
    }
    case ORA:
    case REG15:
        registers[ORA] = value;
        clearPortAFlags();
        return;
    case DDRB:
        registers[DDRB] = value;
        if (role == 1) {
            updateSerialOutputs();
        } else if (role == 2 && owner != nullptr) {
            // A program may load ORB before enabling the outputs, so a DDRB write applies the
            // stored bits. Turning a bit back into an input leaves the motor and LED as they were.
            const uint8_t orb = registers[ORB];
            if (value & 0x04) {
                if (orb & 0x04)
                    owner->motorOn();
                else
                    owner->motorOff();
            }
            if (value & 0x08) led = (orb & 0x08) != 0;
            // The zone follows a DDRB write only once both of its bits are outputs.
            if (((value >> 5) & 3) == 3) owner->setDensity(uint8_t((orb >> 5) & 3));
        }
        return;
    case DDRA:
        registers[DDRA] = value;
        reapplyWriteMode();
        return;
    case T1CL:
    case T1LL:
        // Only the latch changes; the running counter takes the value at the next reload or T1CH
        // write.
        registers[T1LL] = value;
        t1Latch = uint16_t((t1Latch & 0xFF00) | value);
        return;
    case T1CH:
        registers[T1LH] = value;
        // Joins the high byte to the low byte stored earlier: $02 after $10 gives $0210, or 528.
        // This write also starts the timer and drops a reload still pending.
        t1Latch = uint16_t(value << 8 | registers[T1LL]);
        t1Counter = t1Latch;
        showTimer1();
        t1Running = t1WriteDelay = true;
        t1ReloadPending = t1OneShot = false;
        clearIfr(kIfrT1);
        return;
    case T1LH:
        registers[T1LH] = value;
        // Changes the latch without restarting the count, so a free-running timer finishes its
        // present period first.
        t1Latch = uint16_t(value << 8 | registers[T1LL]);
        clearIfr(kIfrT1);
        return;
    // Held aside until a T2CH write completes the 16-bit value, so the count in progress is not
    // disturbed.
    case T2CL: t2LatchLow = value; return;
    case T2CH:
        t2Counter = t2Latch = uint16_t(value << 8 | t2LatchLow);
        showTimer2();
        t2Running = t2WriteDelay = true;
        t2Fired = false;
        clearIfr(kIfrT2);
        return;
    case SR:
        registers[SR] = value;
        // Writing SR drops a partly received byte, so the next bit shifted in becomes bit 0.
        shiftBuffer = shiftCount = 0;
        shiftSpare = false;
        clearIfr(kIfrSr);
        return;
    case ACR: registers[ACR] = value; return;
    case PCR:
        registers[PCR] = value;
        reapplyWriteMode();
        return;
    case IFR: acknowledgeIfr(value); return;
    case IER:
        storeIer(value);
        // Changing the enables can alter the interrupt summary even though no flag has changed.
        refreshIfr();
        return;
    default: return;
    }
}

// Write mode: port A all outputs, CA2 output high and CB2 output low.
void D1541VIA::reapplyWriteMode() {
    // Called after DDRA and PCR writes, since either register can switch between reading and
    // writing the disk.
    if (role != 2 || owner == nullptr) return;
    owner->setWriteMode(writeModeSelected(registers[DDRA], registers[PCR]));
}

// ---- Serial side ----

void D1541VIA::updateSerialOutputs() {
    if (role != 1 || owner == nullptr) return;
    const uint8_t ddrb = registers[DDRB];
    const uint8_t orb = registers[ORB];
    // An output bit of 1 pulls its line low, and only if DDRB makes it an output. With DDRB $1A
    // and ORB $02, DATA is pulled and CLK released.
    bool dataLow = (ddrb & orb & 0x02) != 0;
    const bool clkLow = (ddrb & orb & 0x08) != 0;
    if (atnAckDisabled()) {
        // The acknowledge is dropped, not just masked: enabling it again during the same ATN does
        // not bring the pull back.
        atnAckPending = atnAckPull = false;
        ackDisabled = true;
    } else {
        dataLow = dataLow || atnAckPull;
        ackDisabled = false;
    }
    owner->setData(dataLow);
    owner->setClk(clkLow);
}

void D1541VIA::setBusPins() {
    // A line that is low reads as 1. With ATN and CLK low and DATA released, $7A becomes $FE.
    portBPins = uint8_t((portBPins & 0x7A) | (lastData ? 0x01 : 0) | (lastClk ? 0x04 : 0) | (lastAtn ? 0x80 : 0));
}

void D1541VIA::setBusInputs(bool atn, bool clk, bool data) {
    // The arguments are true for a line pulled low, so clkReleased below marks CLK going from low
    // to high.
    if (role != 1) return;
    if (!inputsSeen) {
        lastAtn = atn;
        lastClk = clk;
        lastData = data;
        // Sets CA1 directly instead of through setCA1(), so the first levels after a reset raise
        // no interrupt.
        controlLines.ca1 = atn;
        inputsSeen = true;
        setBusPins();
        return;
    }
    const bool wasAtn = lastAtn;
    const bool clkReleased = lastClk && !clk;
    // Stored before updateSerialOutputs() runs, so a nested call through the bus compares against
    // the new levels and does not see the same edge twice.
    lastAtn = atn;
    lastClk = clk;
    lastData = data;
    const bool atnChanged = wasAtn != atn;
    if (atnChanged && atn) {
        // When ATN goes low the drive answers by pulling DATA. A CLK release ends only the pending
        // state; the pull itself lasts until ATN is released or the acknowledge is disabled.
        atnAckPending = atnAckPull = atnAckDriven();
        if (clkReleased) atnAckPending = false;
    } else if (atnChanged) {
        atnAckPending = atnAckPull = false;
    } else if (atn && clkReleased && atnAckPending && atnAckDriven()) {
        atnAckPending = false;
    }
    if (atnChanged || clkReleased) updateSerialOutputs();
    // The outputs may have come back here through the bus: the newest levels are the stored ones.
    controlLines.setCA1(lastAtn, *this);
    setBusPins();
    // Must follow setBusPins(), because shiftInBit() samples DATA from bit 0 of portBPins.
    if (clkReleased) shiftInBit(true);
}

void D1541VIA::shiftInBit(bool edge) {
    // ACR bits 2 to 4 hold the shift mode, and only modes 1 to 3 shift in; ACR $0C gives mode 3.
    const uint8_t mode = uint8_t((registers[ACR] >> 2) & 7);
    if (role != 1 || !edge || mode < 1 || mode > 3) return;
    // A released DATA line is a 1, and the first bit lands in bit 0: if only the third bit is a 1,
    // the byte is $04. SR changes only once all eight have arrived.
    shiftBuffer = uint8_t(shiftBuffer | ((portBPins & 0x01) ? 0 : 1) << shiftCount);
    if (++shiftCount == 8) {
        registers[SR] = shiftBuffer;
        shiftBuffer = shiftCount = 0;
        raiseIfr(kIfrSr);
    }
}

void D1541VIA::resetShiftIn() {
    shiftBuffer = shiftCount = 0;
    shiftSpare = false;
}

void D1541VIA::resetSerialState() {
    shiftBuffer = shiftCount = 0;
    shiftSpare = serialSpare = false;
    serialSpareByte = 0;
    // Unlike resetShiftIn(), this also forgets the ATN acknowledge, so DATA then follows ORB and
    // DDRB alone until ATN next goes low.
    atnAckPending = atnAckPull = ackDisabled = false;
    updateSerialOutputs();
}

// ---- Disk side ----

void D1541VIA::onDiskByte(uint8_t value, bool syncByte) {
    if (role != 2) return;
    syncSeen = syncByte;
    // Sync withdraws a byte not yet read but leaves diskLatch as it was.
    if (syncByte) {
        byteReady = false;
        clearIfr(kIfrCa1);
        return;
    }
    // The latch is filled before the SO pulse, so drive code waiting on the overflow flag finds
    // the byte already in place. An unread byte is overwritten.
    diskLatch = value;
    byteReady = true;
    raiseIfr(kIfrCa1);
    if (owner != nullptr) owner->processor().pulseSO();
}

void D1541VIA::signalByteReady() {
    if (role != 2) return;
    // Signals the processor without touching diskLatch or byteReady, so there is no new byte to
    // collect.
    raiseIfr(kIfrCa1);
    if (owner != nullptr) owner->processor().pulseSO();
}

void D1541VIA::clearByteReady() {
    byteReady = false;
    clearIfr(kIfrCa1);
}

void D1541VIA::resetDiskLatch() {
    // Leaves the CA1 flag alone, unlike clearByteReady().
    diskLatch = 0xFF;
    byteReady = false;
}

// ---- State ----

void D1541VIA::saveState(StateWriter& writer) const {
    // The order of these writes is the format, and readPayload() must follow it field by field.
    // The ports and their direction registers come first, not in index order.
    writer.writeU32(kPayloadVersion);
    writer.writeU8(uint8_t(role));
    for (uint8_t value : {portBPins, registers[ORB], registers[ORA], registers[DDRA], registers[DDRB]})
        writer.writeU8(value);
    for (int reg = T1CL; reg <= REG15; ++reg) writer.writeU8(registers[reg]);
    writer.writeU16(t1Counter);
    writer.writeU16(t1Latch);
    writer.writeBool(t1Running);
    writer.writeU16(t2Counter);
    writer.writeU16(t2Latch);
    for (bool flag : {t2Running, t1WriteDelay, t1ReloadPending, t1OneShot, t2WriteDelay, t2Fired}) writer.writeBool(flag);
    writer.writeU8(t2LatchLow);
    for (bool flag : {busSpare, inputsSeen, lastAtn, lastClk, lastData, atnAckPending, atnAckPull, ackDisabled, serialSpare})
        writer.writeBool(flag);
    writer.writeU8(serialSpareByte);
    writer.writeU8(shiftBuffer);
    writer.writeU8(shiftCount);
    writer.writeI32(spareValue);
    for (bool flag : {shiftSpare, led, syncSeen}) writer.writeBool(flag);
    writer.writeU8(diskLatch);
    for (bool flag : {byteReady, controlLines.ca1, controlLines.ca2, controlLines.cb1, controlLines.cb2}) writer.writeBool(flag);
}

bool D1541VIA::readPayload(StateReader& reader) {
    uint32_t version = 0;
    uint8_t savedRole = 0;
    if (!reader.readU32(version) || version != kPayloadVersion || !reader.readU8(savedRole)) return false;
    // A payload of the other role would turn a serial port into a disk controller.
    if (int32_t(savedRole) != role) return reader.refuse("VIA's role", "is the other VIA's");
    // Fields go straight into this object, so a short payload leaves it half filled; loadState()
    // therefore calls this on a copy.
    for (uint8_t* value : {&portBPins, &registers[ORB], &registers[ORA], &registers[DDRA], &registers[DDRB]}) {
        if (!reader.readU8(*value)) return false;
    }
    for (int reg = T1CL; reg <= REG15; ++reg) {
        if (!reader.readU8(registers[reg])) return false;
    }
    if (!reader.readU16(t1Counter) || !reader.readU16(t1Latch) || !reader.readBool(t1Running) ||
        !reader.readU16(t2Counter) || !reader.readU16(t2Latch))
        return false;
    for (bool* flag : {&t2Running, &t1WriteDelay, &t1ReloadPending, &t1OneShot, &t2WriteDelay, &t2Fired}) {
        if (!reader.readBool(*flag)) return false;
    }
    if (!reader.readU8(t2LatchLow)) return false;
    for (bool* flag : {&busSpare, &inputsSeen, &lastAtn, &lastClk, &lastData, &atnAckPending, &atnAckPull, &ackDisabled,
                       &serialSpare}) {
        if (!reader.readBool(*flag)) return false;
    }
    if (!reader.readU8(serialSpareByte) || !reader.readU8(shiftBuffer) || !reader.readU8(shiftCount) ||
        !reader.readI32(spareValue))
        return false;
    for (bool* flag : {&shiftSpare, &led, &syncSeen}) {
        if (!reader.readBool(*flag)) return false;
    }
    if (!reader.readU8(diskLatch)) return false;
    for (bool* flag : {&byteReady, &controlLines.ca1, &controlLines.ca2, &controlLines.cb1, &controlLines.cb2}) {
        if (!reader.readBool(*flag)) return false;
    }
    // shiftInBit() completes a byte only when the count reaches exactly 8, so a loaded count of 8
    // would step to 9 and miss it.
    return shiftCount < 8 || reader.refuse("serial VIA's shift count", shiftCount);
}

bool D1541VIA::loadState(StateReader& reader) {
    // The copy also carries the drive, owner and role, which the payload does not replace.
    D1541VIA loaded = *this;
    if (!loaded.readPayload(reader)) return false;
    *this = loaded;
    // The bus must be given the restored DATA and CLK outputs, since loading the registers alone
    // does not drive it.
    if (role == 1) updateSerialOutputs();
    refreshIfr();
    return true;
}
